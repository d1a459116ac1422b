// Futures/options order results, their change lists and fills: decoding from the service's
// objects and arrays, the fields derived from several wire fields, and the text forms.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "clock/clock.hpp"
#include "logging/logging.hpp"
#include "models/futopt/filled_data.hpp"
#include "models/futopt/order_result.hpp"
#include "schema/text_form.hpp"
#include "support/log_capture.hpp"

namespace futopt_records_test {
namespace {

using namespace sdk_core::models::futopt;
using namespace sdk_core::domain;
using sdk_core::Json;
using sdk_core::domain::SdkError;
namespace fs = std::filesystem;

// The six keys an order result cannot do without.
Json minimal_order() {
    return Json::parse(R"({"domn": 2, "date": "2024/03/25", "lino": 1, "txse": "00230177010",
                           "comp": 6460, "sett": "1234567"})");
}

// Returns a copy of `base` with `changes` applied. A key that starts with '-' and is paired with
// null removes the key without the dash, so {"-sett": null} drops "sett". Any other pair sets or
// overwrites the key, including plain nulls such as {"date": null}, which keeps the key with a
// null value. `base` is taken by value, so the caller's object is left untouched.
Json with(Json base, const Json& changes) {
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        // The null test comes first, so a dashed key with a non-null value is stored under its
        // literal dashed name instead of removing anything.
        if (it.value().is_null() && it.key().front() == '-')
            base.erase(it.key().substr(1));
        else
            base[it.key()] = it.value();
    }
    return base;
}

// On a decode failure this records a non-fatal test failure showing the input and the message. It
// then returns a default-constructed result, so the calling test keeps running and reports its own
// mismatches as well.
FutOptOrderResult decode_order(const Json& value) {
    auto r = FutOptOrderResult::from_value(value);
    if (!r) ADD_FAILURE() << value.dump() << ": " << r.error().message;
    return r ? *r : FutOptOrderResult{};
}

// Returns the decode error message. A decode that succeeds yields the marker "<decoded>", so
// comparing it with an expected message still fails and shows what happened.
std::string order_failure(const Json& value) {
    auto r = FutOptOrderResult::from_value(value);
    return r ? "<decoded>" : r.error().message;
}

// A change-list entry whose tttp is 50, the one type for which prices are divided per lot. Its
// before_price is ttor 200.0 / ttov 2 = 100 and its after_price is ttra 201 / ttva 2 = 100.5. Its
// filled_money is ttra, 201. A ttck of exactly "9090" sets error_message to the stabilisation
// notice.
const Json detail50 = Json::parse(
    R"({"tttp": 50, "tttm": "09:30:01", "ttov": 2, "ttva": 2, "ttor": 200.0, "ttra": 201, "ttck": "9090"})");

// With only the six required keys, the optional fields stay absent. last_time is an empty string,
// not absent, and is_pre_order is false. domn 2 with lino 1 and no sess gives Future.
TEST(FutOptOrderResult, OnlyRequiredKeys) {
    const auto r = decode_order(minimal_order());
    EXPECT_EQ(r.market_type, FutOptMarketType::Future);
    EXPECT_EQ(r.branch_no, "6460");
    EXPECT_EQ(r.status, std::nullopt);
    EXPECT_FALSE(r.is_pre_order);
    EXPECT_EQ(r.last_time, "");
    EXPECT_EQ(r.details, std::nullopt);
    EXPECT_EQ(r.error_message, std::nullopt);
    EXPECT_EQ(r.function_type, std::nullopt);
    EXPECT_EQ(r.symbol, std::nullopt);
}

// The expected text shows the derived fields. lino 2 gives Option. stpr 185000 and sesp 185005 are
// shown as a tenth of their value: 18500 and 18500.5. capu 1 / secp 2 give Call / Put, and losh 2
// / sels 1 give Sell / Buy. txst 0 with ttst 14 gives status 4 and is_pre_order true. txec wins
// over ttec for error_message. tttm wins over txtm for last_time. The unrecognised "unknown" key
// does not fail the decode.
TEST(FutOptOrderResult, EveryFieldAndItsTextForm) {
    const Json full = Json::parse(R"({
        "_oxtp": 0, "domn": 2, "date": "2024/03/25", "lino": 2, "sess": 0, "txse": "00230177010",
        "comp": 6460, "sett": "1234567", "comm": "C0002", "asty": 1, "mark": "TAIMEX", "symb": "TXO",
        "txun": 1, "curr": "TWD", "exdt": 202404, "stpr": 185000, "capu": 1, "losh": 2, "sesy": "TXO2",
        "seed": 202405, "sesp": 185005, "secp": 2, "sels": 1, "txpt": 0, "txpr": 101.5, "txvp": 100,
        "txsh": 3, "txvs": 2, "txcn": 10, "txtr": 4, "txst": 0, "ttst": 14, "txex": 1, "txem": 101.5,
        "txtm": "09:00:00.000", "ttov": 3, "ttor": 101, "ttpt": 10, "clor": "note \"x\"",
        "tttm": "09:30:01.500", "ttec": "ec", "txec": "xc", "ttck": "0000", "unknown": [1, 2],
        "XBFTXSTTS": {"XBFTXSTTS": [
            {"tttp": 50, "tttm": "09:30:01", "ttov": 2, "ttva": 2, "ttor": 200.0, "ttra": 201, "ttck": "9090"}]}
    })");
    const auto r = decode_order(full);
    // exdt and seed are integers on the wire but are printed as quoted strings. The numeric comp
    // becomes the string branch_no. Enum members print by name, and the change list nests one
    // level deeper with trailing commas.
    EXPECT_EQ(sdk_core::schema::pretty(r), R"(FutOptOrderResult {
    function_type: 0,
    date: "2024/03/25",
    seq_no: "00230177010",
    branch_no: "6460",
    account: "1234567",
    order_no: "C0002",
    asset_type: 1,
    market: "TAIMEX",
    market_type: Option,
    symbol: "TXO",
    unit: 1,
    currency: "TWD",
    expiry_date: "202404",
    strike_price: 18500,
    call_put: Call,
    buy_sell: Sell,
    symbol_leg2: "TXO2",
    expiry_date_leg2: "202405",
    strike_price_leg2: 18500.5,
    call_put_leg2: Put,
    buy_sell_leg2: Buy,
    price_type: Limit,
    price: 101.5,
    after_price: 100,
    lot: 3,
    after_lot: 2,
    time_in_force: FOK,
    order_type: FdayTrade,
    status: 4,
    is_pre_order: true,
    after_price_type: Market,
    filled_lot: 1,
    filled_money: 101.5,
    before_lot: 3,
    before_price: 101,
    user_def: "note \"x\"",
    last_time: "09:30:01.500",
    details: [
        FutOptOrderDetail {
            function_type: 50,
            modified_time: "09:30:01",
            before_lot: 2,
            after_lot: 2,
            before_price: 100,
            after_price: 100.5,
            filled_money: 201,
            error_message: "交易所穩定價格機制啟動，剩餘口數已取消",
        },
    ],
    error_message: "xc",
})");
}

// An absent optional prints None. A present but empty change list prints [], and an empty
// last_time prints as "".
TEST(FutOptOrderResult, TextFormOfAbsentAndEmptyValues) {
    const auto r = decode_order(with(minimal_order(), {{"XBFTXSTTS", {{"XBFTXSTTS", Json::array()}}}}));
    const std::string text = sdk_core::schema::pretty(r);
    EXPECT_NE(text.find("\n    price: None,\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n    is_pre_order: false,\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n    last_time: \"\",\n    details: [],\n    error_message: None,\n}"), std::string::npos)
        << text;
}

// Log lines print the record on one line, but a change list keeps its own multi-line layout.
TEST(FutOptOrderResult, OneLineFormKeepsTheChangeList) {
    // The compact form joins fields with ", " on one line, but the details list keeps the indented
    // multi-line layout shown in `tail`.
    auto r = decode_order(with(minimal_order(), {{"XBFTXSTTS", {{"XBFTXSTTS", {detail50}}}}}));
    const std::string text = sdk_core::schema::compact(r);
    const std::string head =
        R"(FutOptOrderResult { function_type: None, date: "2024/03/25", seq_no: "00230177010", branch_no: "6460", )";
    // function_type prints None because _oxtp is absent from the minimal order.
    EXPECT_EQ(text.substr(0, head.size()), head);
    const std::string tail = R"(last_time: "", details: [
    FutOptOrderDetail {
        function_type: 50,
        modified_time: "09:30:01",
        before_lot: 2,
        after_lot: 2,
        before_price: 100,
        after_price: 100.5,
        filled_money: 201,
        error_message: "交易所穩定價格機制啟動，剩餘口數已取消",
    },
], error_message: None })";
    // Guards the substr below, which would throw if the text were shorter than the expected tail.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);

    // With the list cleared, details prints as None inline, unlike the [] of an empty list.
    r.details.reset();
    EXPECT_NE(sdk_core::schema::compact(r).find(R"(last_time: "", details: None, error_message: None })"),
              std::string::npos);
}

// Any failure rejects the whole record. When several required keys are missing, the message names
// the first in declared order, so domn is reported before sett. comp must be a number even though
// it becomes the string branch_no. txvs at 2147483648, one past the i32 maximum, is an invalid
// value, not an invalid type. CallPut codes outside 1 and 2 fail the decode, unlike the unknown
// codes of other enums. A value that is neither object nor array names FutOptOrderResultHidden.
TEST(FutOptOrderResult, DecodeFailures) {
    struct Case {
        Json value;
        std::string message;
    };
    const Case cases[] = {
        {with(minimal_order(), {{"-domn", nullptr}}), "missing field `domn`"},
        {with(minimal_order(), {{"-date", nullptr}}), "missing field `date`"},
        {with(minimal_order(), {{"-lino", nullptr}}), "missing field `lino`"},
        {with(minimal_order(), {{"-txse", nullptr}}), "missing field `txse`"},
        {with(minimal_order(), {{"-comp", nullptr}}), "missing field `comp`"},
        {with(minimal_order(), {{"-sett", nullptr}}), "missing field `sett`"},
        {with(minimal_order(), {{"-sett", nullptr}, {"-domn", nullptr}}), "missing field `domn`"},  // first declared
        {with(minimal_order(), {{"comp", "6460"}}), R"(invalid type: string "6460", expected f64)"},
        {with(minimal_order(), {{"domn", "2"}}), R"(invalid type: string "2", expected i32)"},
        {with(minimal_order(), {{"lino", 1.5}}), "invalid type: floating point `1.5`, expected i32"},
        {with(minimal_order(), {{"date", nullptr}}), "invalid type: null, expected a string"},
        {with(minimal_order(), {{"symb", 5}}), "invalid type: integer `5`, expected a string"},
        {with(minimal_order(), {{"txvs", 2147483648LL}}), "invalid value: integer `2147483648`, expected i32"},
        {with(minimal_order(), {{"txsh", 2.5}}), "invalid type: floating point `2.5`, expected i64"},
        {with(minimal_order(), {{"exdt", "202404"}}), R"(invalid type: string "202404", expected i64)"},
        {with(minimal_order(), {{"stpr", "1850"}}), R"(invalid type: string "1850", expected f64)"},
        {with(minimal_order(), {{"txpr", "101.5"}}), R"(invalid type: string "101.5", expected f64)"},
        {with(minimal_order(), {{"capu", 3}}), "3 parse CallPut to Enum error"},
        {with(minimal_order(), {{"secp", 0}}), "0 parse CallPut to Enum error"},
        {with(minimal_order(), {{"losh", "1"}}), R"(invalid type: string "1", expected i64)"},
        {Json("order"), R"(invalid type: string "order", expected struct FutOptOrderResultHidden)"},
        {Json(nullptr), "invalid type: null, expected struct FutOptOrderResultHidden"},
    };
    // The dumped input identifies which case failed.
    for (const auto& c : cases) EXPECT_EQ(order_failure(c.value), c.message) << c.value.dump();
}

// Unknown codes decode to members instead of errors, but the member differs by field. losh 3, txpt
// 40, txcn 100 and txtr 9 give UnSupported, while sels 7 and ttpt 99 give UnDefined. An explicit
// null capu leaves call_put absent.
TEST(FutOptOrderResult, UnknownCodesGiveMembersNotFailures) {
    const auto r = decode_order(
        with(minimal_order(),
             {{"losh", 3}, {"sels", 7}, {"txpt", 40}, {"ttpt", 99}, {"txcn", 100}, {"txtr", 9}, {"capu", nullptr}}));
    EXPECT_EQ(r.buy_sell, BSAction::UnSupported);
    EXPECT_EQ(r.buy_sell_leg2, BSAction::UnDefined);
    EXPECT_EQ(r.price_type, FutOptPriceType::UnSupported);
    EXPECT_EQ(r.after_price_type, FutOptPriceType::UnDefined);
    EXPECT_EQ(r.time_in_force, TimeInForce::UnSupported);
    EXPECT_EQ(r.order_type, FutOptOrderType::UnSupported);
    EXPECT_EQ(r.call_put, std::nullopt);
}

// The array form is read by position and must have exactly 44 elements. Index 1 is domn, 2 date, 3
// lino, 5 txse, 6 comp, 7 sett, 16 capu and 43 the change-list wrapper. Null elements leave
// optional fields absent. lino 32 maps to OptionNight and capu 2 to Put.
TEST(FutOptOrderResult, ArrayForm) {
    Json array = Json::array();
    // Starts from 44 nulls so that only the required and tested positions need values.
    for (int i = 0; i < 44; ++i) array.push_back(nullptr);
    array[1] = 2;
    array[2] = "2024/03/25";
    array[3] = 32;
    array[5] = "0023";
    array[6] = 6460;
    array[7] = "1234567";
    array[16] = 2;                                       // capu
    array[43] = Json::array({Json::array({detail50})});  // the change list, wrapped in a one-element array
    const auto r = decode_order(array);
    EXPECT_EQ(r.market_type, FutOptMarketType::OptionNight);
    EXPECT_EQ(r.seq_no, "0023");
    EXPECT_EQ(r.call_put, CallPut::Put);
    ASSERT_TRUE(r.details.has_value());
    EXPECT_EQ(r.details->size(), 1u);

    // Removing index 43, the last element, leaves 43 elements. That is reported differently from
    // the 45-element array below.
    Json shorter = array;
    shorter.erase(43);
    EXPECT_EQ(order_failure(shorter), "invalid length 43, expected struct FutOptOrderResultHidden with 44 elements");
    Json longer = array;
    longer.push_back(nullptr);
    EXPECT_EQ(order_failure(longer), "invalid length 45, expected fewer elements in array");
    Json bad = array;
    bad[1] = nullptr;  // domn is required in the array form as well
    EXPECT_EQ(order_failure(bad), "invalid type: null, expected i32");
}

// As the cases show, a present ttst decides status. A ttst above 10 is reduced to ttst % 10, so
// 14, 24 and 104 all give 4. A ttst of 10, 0 or a negative value passes through unchanged. Without
// ttst, status is txst as is. is_pre_order is true only when txst is 0, whatever ttst holds.
TEST(FutOptOrderResult, StatusAndPreOrder) {
    struct Case {
        std::optional<int> txst, ttst;
        std::optional<int> status;
        bool pre_order;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, false},
        {0, 14, 4, true},
        {30, std::nullopt, 30, false},
        {0, std::nullopt, 0, true},
        {14, std::nullopt, 14, false},  // txst is never folded
        {std::nullopt, 24, 4, false},
        {std::nullopt, 104, 4, false},
        {std::nullopt, 10, 10, false},
        {std::nullopt, -4, -4, false},  // the remainder keeps the sign
        {std::nullopt, -14, -14, false},
        {1, 0, 0, false},
    };
    // Keys are added only for the values a case sets, so absence is tested separately from zero.
    for (const auto& c : cases) {
        Json v = minimal_order();
        if (c.txst) v["txst"] = *c.txst;
        if (c.ttst) v["ttst"] = *c.ttst;
        const auto r = decode_order(v);
        EXPECT_EQ(r.status, c.status) << v.dump();
        EXPECT_EQ(r.is_pre_order, c.pre_order) << v.dump();
    }
}

// last_time takes tttm, falls back to txtm, and is otherwise "". error_message becomes the notice
// when ttck is exactly "9090", overriding txec and ttec. Near matches such as "09090" or "909"
// fall through to txec, then ttec, and otherwise leave it absent.
TEST(FutOptOrderResult, LastTimeAndErrorMessage) {
    const std::string notice(stabilisation_notice);
    // 57 bytes is the UTF-8 length of the notice: 19 characters of three bytes each.
    EXPECT_EQ(notice.size(), 57u);
    struct Case {
        Json changes;
        std::string last_time;
        std::optional<std::string> error_message;
    };
    const Case cases[] = {
        {Json::object(), "", std::nullopt},
        {{{"tttm", "T1"}, {"txtm", "T2"}}, "T1", std::nullopt},
        {{{"txtm", "T2"}}, "T2", std::nullopt},
        {{{"tttm", "T1"}}, "T1", std::nullopt},
        {{{"txec", "xc"}, {"ttec", "ec"}}, "", "xc"},
        {{{"ttec", "ec"}}, "", "ec"},
        {{{"txec", "xc"}, {"ttck", "9090"}}, "", notice},
        {{{"ttck", "9090"}}, "", notice},
        {{{"txec", "xc"}, {"ttck", "09090"}}, "", "xc"},
        {{{"ttec", "ec"}, {"ttck", "909"}}, "", "ec"},
        {{{"ttck", "9091"}}, "", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto r = decode_order(with(minimal_order(), c.changes));
        EXPECT_EQ(r.last_time, c.last_time) << c.changes.dump();
        EXPECT_EQ(r.error_message, c.error_message) << c.changes.dump();
    }
}

// The change list never fails the order result: whatever does not read leaves it absent.
TEST(FutOptOrderResult, ChangeListWrapper) {
    const Json d = detail50;
    const Json no_time = with(detail50, {{"-tttm", nullptr}});
    // A change-list entry in array form needs exactly seven elements. `six` lacks ttck, and
    // `eight` has one element too many, so both fail.
    Json six = Json::array({50, "09:30:01", 2, 2, 200.0, 201});
    Json seven = six;
    seven.push_back("9090");
    Json eight = seven;
    eight.push_back(nullptr);
    struct Case {
        std::optional<Json> wrapper;  // value of "XBFTXSTTS"; none: key left out
        std::optional<std::size_t> count;
    };
    // The list is read from an object's "XBFTXSTTS" array, ignoring other keys, or from an array
    // holding the list as its single element. A bare list, a non-container or a missing key leaves
    // details absent. One unreadable entry, such as one missing tttm, a string ttor, an oversized
    // tttp, a fractional ttov or a numeric ttck, drops the whole list. The order itself still
    // decodes.
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {Json::object({{"XBFTXSTTS", Json::array()}}), 0},
        {Json::object({{"XBFTXSTTS", {d, d}}, {"other", 1}}), 2},
        {Json::object(), std::nullopt},
        {Json::object({{"XBFTXSTTS", nullptr}}), std::nullopt},
        {Json::object({{"XBFTXSTTS", "x"}}), std::nullopt},
        {Json(nullptr), std::nullopt},
        {Json("x"), std::nullopt},
        {Json(5), std::nullopt},
        {Json(true), std::nullopt},
        {Json::array({Json::array()}), 0},
        {Json::array({Json::array({d})}), 1},
        {Json::array({d}), std::nullopt},  // the list itself, not wrapped
        {Json::array({d, d}), std::nullopt},
        {Json::array(), std::nullopt},
        {Json::array({nullptr}), std::nullopt},
        {Json::object({{"XBFTXSTTS", {d, no_time, d}}}), std::nullopt},
        {Json::object({{"XBFTXSTTS", {seven}}}), 1},
        {Json::object({{"XBFTXSTTS", {six}}}), std::nullopt},
        {Json::object({{"XBFTXSTTS", {eight}}}), std::nullopt},
        {Json::object({{"XBFTXSTTS", {with(d, {{"ttor", "200"}})}}}), std::nullopt},
        {Json::object({{"XBFTXSTTS", {with(d, {{"tttp", 2147483648LL}})}}}), std::nullopt},
        {Json::object({{"XBFTXSTTS", {with(d, {{"ttov", 1.5}})}}}), std::nullopt},
        {Json::object({{"XBFTXSTTS", {with(d, {{"ttck", 9090}})}}}), std::nullopt},
    };
    // from_value is expected to succeed in every case. The seq_no check confirms that the rest of
    // the record was read.
    for (const auto& c : cases) {
        Json v = minimal_order();
        if (c.wrapper) v["XBFTXSTTS"] = *c.wrapper;
        const auto r = FutOptOrderResult::from_value(v);
        ASSERT_TRUE(r) << v.dump() << ": " << r.error().message;
        EXPECT_EQ(r->seq_no, "00230177010");
        // Presence is compared before size, so a missing list never reaches the dereference below.
        ASSERT_EQ(r->details.has_value(), c.count.has_value()) << v.dump();
        if (c.count) {
            EXPECT_EQ(r->details->size(), *c.count) << v.dump();
        }
    }
}

// Under tttp 50, before_price = ttor / ttov and after_price = ttra / ttva, with a missing lot
// count acting as 1. filled_money is ttra. Under any other or absent tttp, the prices are ttor and
// ttra unchanged, and filled_money is absent. Division by zero lots is not trapped: 200/0 gives
// infinity, while ttva 4 gives 201/4 = 50.25. error_message comes only from ttck equal to "9090".
TEST(FutOptOrderDetail, PricesPerLotUnderFunctionType50) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::string notice(stabilisation_notice);
    struct Case {
        Json hidden;
        std::optional<double> before, after, filled;
        std::optional<std::string> error_message;
    };
    const Case cases[] = {
        {{{"tttp", 50}, {"ttov", 2}, {"ttva", 2}, {"ttor", 200.0}, {"ttra", 201}}, 100.0, 100.5, 201.0, std::nullopt},
        {{{"tttp", 50}, {"ttov", 2}, {"ttva", 2}, {"ttor", 200.0}, {"ttra", 300.0}}, 100.0, 150.0, 300.0, std::nullopt},
        {{{"tttp", 30}, {"ttov", 2}, {"ttva", 2}, {"ttor", 200.0}, {"ttra", 201}},
         200.0,
         201.0,
         std::nullopt,
         std::nullopt},
        {{{"ttov", 2}, {"ttva", 2}, {"ttor", 200.0}, {"ttra", 201}}, 200.0, 201.0, std::nullopt, std::nullopt},
        {{{"tttp", 50}, {"ttor", 200.0}, {"ttra", 201}}, 200.0, 201.0, 201.0, std::nullopt},  // divisor 1
        {{{"tttp", 50}, {"ttov", 2}, {"ttva", 2}}, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {{{"tttp", 50}, {"ttov", 0}, {"ttva", 4}, {"ttor", 200.0}, {"ttra", 201}}, inf, 50.25, 201.0, std::nullopt},
        {{{"ttck", "9090"}}, std::nullopt, std::nullopt, std::nullopt, notice},
        {{{"ttck", "9091"}}, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {{{"ttck", "90900"}}, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        Json h = c.hidden;
        // tttm is required for a detail, so every case gets one.
        h["tttm"] = "09:30:01";
        // Decodes the wire-shaped detail first, then derives the presented detail in a separate
        // step. This lets the derivation be checked on exact inputs.
        auto hidden = sdk_core::schema::decode<FutOptOrderDetailHidden>(h);
        ASSERT_TRUE(hidden) << h.dump();
        const auto d = FutOptOrderDetail::from_hidden(*hidden);
        EXPECT_EQ(d.modified_time, "09:30:01");
        EXPECT_EQ(d.function_type, hidden->tttp);
        EXPECT_EQ(d.before_lot, hidden->ttov);
        EXPECT_EQ(d.after_lot, hidden->ttva);
        EXPECT_EQ(d.before_price, c.before) << h.dump();
        EXPECT_EQ(d.after_price, c.after) << h.dump();
        EXPECT_EQ(d.filled_money, c.filled) << h.dump();
        EXPECT_EQ(d.error_message, c.error_message) << h.dump();
    }
    // No amount over no lots: not a number, and no failure.
    const auto d = FutOptOrderDetail::from_hidden({50, "t", 0, 0, 0.0, 0.0, std::nullopt});
    ASSERT_TRUE(d.after_price.has_value());
    // NaN never compares equal, so isnan is used instead of EXPECT_EQ.
    EXPECT_TRUE(std::isnan(*d.after_price));
}

// from_order_reply reads the single result under "XBFTXORD". A reply with no such key, or an array
// reply, is EmptyTargetResponseError. A key that is present but undecodable, even null, is
// ResponseParseError. Its display wraps the decode message between a fixed prefix and suffix.
TEST(FutOptOrderResult, RepliesOfOrderCalls) {
    const Json good = minimal_order();
    const Json bad = with(minimal_order(), {{"-sett", nullptr}});

    auto one = FutOptOrderResult::from_order_reply({{"XBFTXORD", good}, {"TAStatus", {{"code", 0}}}});
    ASSERT_TRUE(one);
    EXPECT_EQ(one->account, "1234567");
    struct Failure {
        Json reply;
        SdkError::Kind kind;
        std::string display;
    };
    const Failure single[] = {
        {Json::object(), SdkError::Kind::EmptyTargetResponseError, "查無資料"},
        {Json::array({good}), SdkError::Kind::EmptyTargetResponseError, "查無資料"},
        {{{"XBFTXORD", nullptr}},
         SdkError::Kind::ResponseParseError,
         "回傳格式解析失敗, 原因 invalid type: null, expected struct FutOptOrderResultHidden 請洽所屬營業員"},
        {{{"XBFTXORD", bad}},
         SdkError::Kind::ResponseParseError,
         "回傳格式解析失敗, 原因 missing field `sett` 請洽所屬營業員"},
    };
    for (const auto& f : single) {
        auto r = FutOptOrderResult::from_order_reply(f.reply);
        ASSERT_FALSE(r) << f.reply.dump();
        EXPECT_EQ(r.error().kind(), f.kind);
        EXPECT_EQ(r.error().display(), f.display);
    }

    // A batch nests the list twice, as "XBFTXORDS" inside "XBFTXORDS". Entries keep their order,
    // so index 1 is the one given txse "2".
    auto list = parse_futopt_order_results({{"XBFTXORDS", {{"XBFTXORDS", {good, with(good, {{"txse", "2"}})}}}}});
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[1].seq_no, "2");
    auto empty = parse_futopt_order_results({{"XBFTXORDS", {{"XBFTXORDS", Json::array()}}}});
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());

    // The outer key must hold an object. A list placed one level too high counts as no data.
    // Inside, one bad entry fails the whole batch. A map or null where the list belongs is a parse
    // error.
    const Failure batch[] = {
        {Json::object(), SdkError::Kind::EmptyTargetResponseError, "查無資料"},
        {{{"XBFTXORDS", {good}}}, SdkError::Kind::EmptyTargetResponseError, "查無資料"},
        {{{"XBFTXORDS", {{"XBFTXORDS", {good, good, good, bad}}}}},
         SdkError::Kind::ResponseParseError,
         "回傳格式解析失敗, 原因 missing field `sett` 請洽所屬營業員"},
        {{{"XBFTXORDS", {{"XBFTXORDS", good}}}},
         SdkError::Kind::ResponseParseError,
         "回傳格式解析失敗, 原因 invalid type: map, expected a sequence 請洽所屬營業員"},
        {{{"XBFTXORDS", {{"XBFTXORDS", nullptr}}}},
         SdkError::Kind::ResponseParseError,
         "回傳格式解析失敗, 原因 invalid type: null, expected a sequence 請洽所屬營業員"},
    };
    for (const auto& f : batch) {
        auto r = parse_futopt_order_results(f.reply);
        ASSERT_FALSE(r) << f.reply.dump();
        EXPECT_EQ(r.error().kind(), f.kind);
        EXPECT_EQ(r.error().display(), f.display);
    }
}

// ---- the market from "domn", "lino" and "sess", with the INFO lines it writes ----

class FutOptMarketTypeLog : public ::testing::Test {
protected:
    // The log file is opened relative to the working directory, so each test runs in a fresh
    // temporary directory made by mkdtemp. mkdtemp replaces the XXXXXX in place, hence the mutable
    // buffer. The fake clock fixes the day, and so the dated file name that messages() reads.
    // setup_logging returns nullopt when it succeeds.
    void SetUp() override {
        sdk_core::logging::reset_logging_for_testing();
        old_cwd_ = fs::current_path();
        std::string pattern = (fs::temp_directory_path() / "futopt_records_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        fs::current_path(dir_);
        clock_.emplace(sdk_core::clock::TimePoint{std::chrono::sys_days{std::chrono::year{2024} / 5 / 2}});
        ASSERT_EQ(sdk_core::logging::setup_logging(2), std::nullopt);
    }
    // Logging is reset and the clock released before the old directory is restored and the
    // temporary one removed. The error_code overload keeps a failed removal from throwing out of
    // TearDown.
    void TearDown() override {
        sdk_core::logging::reset_logging_for_testing();
        clock_.reset();
        fs::current_path(old_cwd_);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // The messages of the program log's lines of one target.
    std::vector<std::string> messages(const std::string& target) {
        std::vector<std::string> out;
        std::ifstream in("log/program.log.20240502");
        const std::string marker = " INFO " + target + "] ";
        for (std::string line; std::getline(in, line);) {
            const std::string record = qev_test::base64_decode(line).value_or("<invalid base64: " + line + ">");
            const auto at = record.find(marker);
            if (at != std::string::npos) out.push_back(record.substr(at + marker.size()));
        }
        return out;
    }

    fs::path old_cwd_, dir_;
    // Kept optional so the fake clock can be installed in SetUp and dropped in TearDown.
    std::optional<sdk_core::clock::ScopedFakeClock> clock_;
};

// domn 2 with lino 1, 2, 31 or 32 and sess absent, 0 or 1 maps to the four markets without
// logging. The unmatched cases shown give UnSupported or UnDefined and each write one INFO line.
// An absent sess is logged as 0.
TEST_F(FutOptMarketTypeLog, FromDomainLineAndSession) {
    struct Case {
        int domn, lino;
        std::optional<int> sess;
        FutOptMarketType expected;
        const char* log;  // nullptr: no line
    };
    const Case cases[] = {
        {2, 1, std::nullopt, FutOptMarketType::Future, nullptr},
        {2, 2, 0, FutOptMarketType::Option, nullptr},
        {2, 31, std::nullopt, FutOptMarketType::FutureNight, nullptr},
        {2, 32, 1, FutOptMarketType::OptionNight, nullptr},
        {2, 1, 61, FutOptMarketType::UnSupported, "unsupported MarketType. domn=2, lino=1, sess=61"},
        {1, 1, 50, FutOptMarketType::UnSupported, "unsupported MarketType. domn=1, lino=1, sess=50"},
        {2, 99, 62, FutOptMarketType::UnSupported, "unsupported MarketType. domn=2, lino=99, sess=62"},
        {1, 1, std::nullopt, FutOptMarketType::UnDefined, "undefined FutOptMarketType. domn=1, lino=1, sess=0"},
        {2, 11, std::nullopt, FutOptMarketType::UnSupported, "unsupported MarketType. domn=2, lino=11, sess=0"},
        {2, 12, 1, FutOptMarketType::UnSupported, "unsupported MarketType. domn=2, lino=12, sess=1"},
        {2, 3, std::nullopt, FutOptMarketType::UnDefined, "undefined FutOptMarketType. domn=2, lino=3, sess=0"},
        {-2, -1, -5, FutOptMarketType::UnDefined, "undefined FutOptMarketType. domn=-2, lino=-1, sess=-5"},
    };
    std::vector<std::string> expected_lines;
    for (const auto& c : cases) {
        // sess is added only when the case sets it, so the absent-key path is exercised.
        Json v = with(minimal_order(), {{"domn", c.domn}, {"lino", c.lino}});
        if (c.sess) v["sess"] = *c.sess;
        EXPECT_EQ(decode_order(v).market_type, c.expected) << v.dump();
        if (c.log) expected_lines.push_back(c.log);
    }
    // The whole list is compared in order, so a missing, extra or reordered line fails the test.
    EXPECT_EQ(messages("sdk_core::dorvi::models::futopt::order_result"), expected_lines);
}

// ---- fills ----

Json full_fill() {
    // comp is numeric, as in orders. agpr 20890 prints as 20890.0. stpr 160000 and sesp 160005
    // print as 16000 and 16000.5. capu 2 / secp 1 give Put / Call, and losh 1 / sels 2 give Buy /
    // Sell. txtr 0 gives New, and the "other" key is ignored.
    return Json::parse(R"({
        "date": "2024/03/25", "comp": 6460, "sett": "1234567", "comm": "C0002", "symb": "TXO", "losh": 1,
        "txtr": 0, "txse": "00230177010", "clor": "mine", "fxse": "F001", "agpr": 20890, "agsh": 2,
        "fxpr": 20890.5, "fxtm": "09:30:01.500", "exdt": 202404, "stpr": 160000, "capu": 2,
        "sesy": "TXO2", "seed": 202405, "sesp": 160005, "secp": 1, "sels": 2, "other": {}
    })");
}

// Strips the optional and unrecognised keys. The remaining keys include those the failure cases
// below show to be required.
Json minimal_fill() {
    Json v = full_fill();
    for (const char* key : {"txse", "clor", "exdt", "stpr", "capu", "sesy", "seed", "sesp", "secp", "sels", "other"})
        v.erase(key);
    return v;
}

// As with orders, a decode that succeeds shows up as "<decoded>" instead of a message.
std::string fill_failure(const Json& value) {
    auto r = FutOptFilledData::from_value(value);
    return r ? "<decoded>" : r.error().message;
}

TEST(FutOptFilledData, EveryFieldAndItsTextForm) {
    auto r = FutOptFilledData::from_value(full_fill());
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(sdk_core::schema::pretty(*r), R"(FutOptFilledData {
    date: "2024/03/25",
    branch_no: "6460",
    account: "1234567",
    order_no: "C0002",
    symbol: "TXO",
    buy_sell: Buy,
    order_type: New,
    seq_no: "00230177010",
    user_def: "mine",
    filled_no: "F001",
    filled_avg_price: 20890.0,
    filled_lot: 2,
    filled_price: 20890.5,
    filled_time: "09:30:01.500",
    expiry_date: "202404",
    strike_price: 16000,
    call_put: Put,
    symbol_leg2: "TXO2",
    expiry_date_leg2: "202405",
    strike_price_leg2: 16000.5,
    call_put_leg2: Call,
    buy_sell_leg2: Sell,
})");
}

// Very large and very small prices print in exponent form: 1e16 and 1e-5.
TEST(FutOptFilledData, OptionalKeysMayBeLeftOut) {
    auto r = FutOptFilledData::from_value(minimal_fill());
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->seq_no, std::nullopt);
    EXPECT_EQ(r->strike_price, std::nullopt);
    EXPECT_EQ(r->call_put, std::nullopt);
    EXPECT_EQ(r->buy_sell_leg2, std::nullopt);
    const std::string text = sdk_core::schema::pretty(*r);
    EXPECT_NE(text.find("\n    seq_no: None,\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n    buy_sell_leg2: None,\n}"), std::string::npos) << text;

    auto huge = FutOptFilledData::from_value(with(minimal_fill(), {{"agpr", 1e16}, {"fxpr", 0.00001}}));
    ASSERT_TRUE(huge);
    const std::string huge_text = sdk_core::schema::pretty(*huge);
    EXPECT_NE(huge_text.find("filled_avg_price: 1e16,"), std::string::npos) << huge_text;
    EXPECT_NE(huge_text.find("filled_price: 1e-5,"), std::string::npos) << huge_text;
}

// A null comp or agpr fails like a missing one, so these fields take no null. With date and fxtm
// both missing, date is reported first. Unknown codes do not fail here either. losh 3 gives
// UnSupported, but txtr 7 gives UnDefined.
TEST(FutOptFilledData, DecodeFailures) {
    struct Case {
        Json value;
        std::string message;
    };
    const Case cases[] = {
        {with(minimal_fill(), {{"-fxse", nullptr}}), "missing field `fxse`"},
        {with(minimal_fill(), {{"-date", nullptr}, {"-fxtm", nullptr}}), "missing field `date`"},
        {with(minimal_fill(), {{"-losh", nullptr}}), "missing field `losh`"},
        {with(minimal_fill(), {{"comp", "6460"}}), R"(invalid type: string "6460", expected f64)"},
        {with(minimal_fill(), {{"comp", nullptr}}), "invalid type: null, expected f64"},
        {with(minimal_fill(), {{"capu", 3}}), "3 parse CallPut to Enum error"},
        {with(minimal_fill(), {{"secp", 0}}), "0 parse CallPut to Enum error"},
        {with(minimal_fill(), {{"agsh", 1.5}}), "invalid type: floating point `1.5`, expected i32"},
        {with(minimal_fill(), {{"agsh", 2147483648LL}}), "invalid value: integer `2147483648`, expected i32"},
        {with(minimal_fill(), {{"agpr", nullptr}}), "invalid type: null, expected f64"},
        {with(minimal_fill(), {{"losh", nullptr}}), "invalid type: null, expected i64"},
        {with(minimal_fill(), {{"exdt", 202404.5}}), "invalid type: floating point `202404.5`, expected i64"},
        {Json(7), "invalid type: integer `7`, expected struct FutOptFilledData"},
    };
    for (const auto& c : cases) EXPECT_EQ(fill_failure(c.value), c.message) << c.value.dump();

    auto odd = FutOptFilledData::from_value(with(minimal_fill(), {{"losh", 3}, {"txtr", 7}}));
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->buy_sell, BSAction::UnSupported);
    EXPECT_EQ(odd->order_type, FutOptOrderType::UnDefined);
}

// The array form may end anywhere after "sesy"; the leg-2 fields after that end are absent.
TEST(FutOptFilledData, ArrayFormOf18To22Elements) {
    // The fill array is positional. Index 8 is clor and is null here, so user_def stays absent.
    // Index 17 is sesy, the last element that must be present.
    const Json full = Json::array(
        {"2024/03/25", 6460,       "1234567", "C0002", "TXO", 1,      0,      "00230177010", nullptr, "F001", 20890, 2,
         20890.5,      "09:30:01", 202404,    160000,  2,     "TXO2", 202405, 160005,        1,       2});
    ASSERT_EQ(full.size(), 22u);
    // Each length from 18 to 22 decodes. Every element past sesy adds one more leg-2 field, in the
    // order expiry date, strike price, call/put, buy/sell.
    for (std::size_t n = 18; n <= 22; ++n) {
        Json array = full;
        array.erase(array.begin() + static_cast<std::ptrdiff_t>(n), array.end());
        auto r = FutOptFilledData::from_value(array);
        ASSERT_TRUE(r) << n << ": " << r.error().message;
        EXPECT_EQ(r->symbol_leg2, "TXO2");
        EXPECT_EQ(r->user_def, std::nullopt);
        EXPECT_EQ(r->expiry_date_leg2.has_value(), n > 18) << n;
        EXPECT_EQ(r->strike_price_leg2.has_value(), n > 19) << n;
        EXPECT_EQ(r->call_put_leg2.has_value(), n > 20) << n;
        EXPECT_EQ(r->buy_sell_leg2.has_value(), n > 21) << n;
    }
    // Seventeen elements cut off sesy, so the length check fails.
    Json seventeen = full;
    seventeen.erase(seventeen.begin() + 17, seventeen.end());
    EXPECT_EQ(fill_failure(seventeen), "invalid length 17, expected struct FutOptFilledData with 22 elements");
    Json twenty_three = full;
    twenty_three.push_back(nullptr);
    EXPECT_EQ(fill_failure(twenty_three), "invalid length 23, expected fewer elements in array");
}

// parse_futopt_filled_history expects the list nested twice under "XBFTXFILS", or that wrapper in
// array form. A reply that cannot be a fill reply is a parse error naming FilledDataResponse. A
// wrapper without the inner list counts as no data. One bad fill, or a map where the list belongs,
// fails the whole history.
TEST(FutOptFilledData, HistoryReply) {
    const Json fill = minimal_fill();
    const Json bad = with(fill, {{"-fxse", nullptr}});
    struct Case {
        Json reply;
        std::optional<std::size_t> count;  // none: failure
        std::string display;
    };
    const Case cases[] = {
        {{{"XBFTXFILS", {{"XBFTXFILS", {fill, fill}}}}}, 2, ""},
        {{{"XBFTXFILS", {{"XBFTXFILS", Json::array()}}}}, 0, ""},
        {Json::array({{{"XBFTXFILS", {fill}}}}), 1, ""},  // the wrapper's array form
        // not a fill reply at all: a failure, never an empty history
        {Json("text"), std::nullopt,
         "回傳格式解析失敗, 原因 invalid type: string \"text\", expected struct FilledDataResponse 請洽所屬營業員"},
        {Json::array({1, 2}), std::nullopt,
         "回傳格式解析失敗, 原因 invalid length 2, expected fewer elements in array 請洽所屬營業員"},
        {Json::object(), std::nullopt, "查無資料"},
        {{{"XBFTXFILS", nullptr}}, std::nullopt, "查無資料"},
        {{{"XBFTXFILS", {fill}}}, std::nullopt, "查無資料"},  // the fills themselves, one level too high
        {{{"XBFTXFILS", {{"other", {fill}}}}}, std::nullopt, "查無資料"},
        {{{"XBFTXFILS", {{"XBFTXFILS", {fill, bad}}}}},
         std::nullopt,
         "回傳格式解析失敗, 原因 missing field `fxse` 請洽所屬營業員"},
        {{{"XBFTXFILS", {{"XBFTXFILS", {with(fill, {{"capu", 3}})}}}}},
         std::nullopt,
         "回傳格式解析失敗, 原因 3 parse CallPut to Enum error 請洽所屬營業員"},
        {{{"XBFTXFILS", {{"XBFTXFILS", fill}}}},
         std::nullopt,
         "回傳格式解析失敗, 原因 invalid type: map, expected a sequence 請洽所屬營業員"},
    };
    // Success cases check only the count, so their empty display strings are never compared.
    for (const auto& c : cases) {
        auto r = parse_futopt_filled_history(c.reply);
        ASSERT_EQ(r.has_value(), c.count.has_value()) << c.reply.dump();
        if (r) {
            EXPECT_EQ(r->size(), *c.count) << c.reply.dump();
        } else {
            EXPECT_EQ(r.error().display(), c.display) << c.reply.dump();
        }
    }
}

}  // namespace
}  // namespace futopt_records_test
