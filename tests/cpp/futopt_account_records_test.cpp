// Futures/options account replies: margin equity, single and hybrid positions, close-position
// records and the margin estimate. Decoding from objects and arrays, the derived figures, the
// failures of malformed replies, the request bodies and the text forms.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "domain/command.hpp"
#include "models/futopt/close_record.hpp"
#include "models/futopt/equity.hpp"
#include "models/futopt/estimate_margin.hpp"
#include "models/futopt/hybrid_position.hpp"
#include "models/futopt/position.hpp"
#include "schema/float_text.hpp"
#include "schema/json_text.hpp"
#include "schema/text_form.hpp"

namespace futopt_account_records_test {
namespace {

using namespace sdk_core::models::futopt;
using sdk_core::Json;
using sdk_core::domain::BSAction;
using sdk_core::domain::CallPut;
using sdk_core::domain::FutOptOrderType;

// Returns a copy of `base` with `changes` applied. A key that starts with '-' and holds null
// removes the key without the dash, so {"-curr": null} drops "curr". Any other entry sets or
// overwrites that key, so {"comp": "15901"} replaces the number with a string, and {"capu": null}
// stores an explicit null rather than removing the key.
Json with(Json base, const Json& changes) {
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        // The null check comes first, so a dashed key with a non-null value is stored literally
        // under its dashed name and removes nothing.
        if (it.value().is_null() && it.key().front() == '-')
            base.erase(it.key().substr(1));
        else
            base[it.key()] = it.value();
    }
    return base;
}

// A reply holding `rows` at "/<block>/<block>".
Json reply_with(const char* block, const Json& rows) { return Json{{block, Json{{block, rows}}}}; }

// Unwraps a decode result. On failure it records a non-fatal test failure carrying the error's
// display text and returns a default-constructed T. The test then keeps running, and the
// expectations that follow fail on default values instead of crashing.
template <class T, class E>
T value_of(const boost::system::result<T, E>& r) {
    if (!r) {
        ADD_FAILURE() << r.error().display();
        return T{};
    }
    return *r;
}

// Yields the error's display text. A result that decoded yields the fixed marker "<decoded>", so a
// case expected to fail shows up as a readable string mismatch.
template <class T, class E>
std::string failure_of(const boost::system::result<T, E>& r) {
    return r ? "<decoded>" : r.error().display();
}

// Close-record failures come back wrapped between this prefix and the suffix below. Equity,
// position, hybrid and estimate failures are compared bare, without the wrapping.
const std::string parse_failure_prefix = "回傳格式解析失敗, 原因 ";
const std::string parse_failure_suffix = " 請洽所屬營業員";

// ---- margin equity ----

const Json equity_base = Json::parse(R"({"date": "2024/04/10", "comp": 15901, "sett": 1234567, "curr": "TWD"})");

// Decodes one row made from `equity_base` plus `changes`, nested at "/CAFMAFUNS/CAFMAFUNS". A list
// that does not hold exactly one row yields a default Equity, so a wrong count surfaces as field
// mismatches.
Equity one_equity(const Json& changes) {
    auto list = value_of(parse_equity_list(reply_with("CAFMAFUNS", Json::array({with(equity_base, changes)}))));
    return list.size() == 1 ? list[0] : Equity{};
}

// Each figure subtracts one amount from its partner in a fixed direction. Balances are debit minus
// credit (100 - 30 = 70, 5 - 8 = -3), while margins, fee and tax are credit minus debit (50 - 20 =
// 30). Deposit, withdrawal, the two premiums, the option long and short values and the two lot
// counts each take a single side. excess_margin is today_equity minus initial_margin: (1000 - 100)
// - (300 - 0) = 600.
TEST(EquityRecord, FiguresTakeEachDifferenceInItsOwnDirection) {
    struct Case {
        const char* amounts;
        std::function<double(const Equity&)> field;
        double expected;
    };
    // The fee pairs cror10 with dbor14, so 5 - 2 = 3. disgorgement reads cror1006 alone and
    // ignores dbvl1006. In the last case a null dbor0 counts as zero: 0 - 30 = -30.
    const Case cases[] = {
        {R"({"dbor0": 100, "cror0": 30})", &Equity::yesterday_balance, 70.0},
        {R"({"dbor90": 5, "cror90": 8})", &Equity::today_balance, -3.0},
        {R"({"cror500": 50, "dbor500": 20})", &Equity::initial_margin, 30.0},
        {R"({"crpr500": 9, "dbpr500": 4})", &Equity::maintenance_margin, 5.0},
        {R"({"crvl500": 9, "dbvl500": 1})", &Equity::clearing_margin, 8.0},
        {R"({"cror10": 5, "dbor14": 2})", &Equity::today_trading_fee, 3.0},
        {R"({"cror20": 7, "dbor20": 1})", &Equity::today_trading_tax, 6.0},
        {R"({"dbor1": 11, "cror1": 12})", &Equity::today_deposit, 11.0},
        {R"({"dbor1": 11, "cror1": 12})", &Equity::today_withdrawal, 12.0},
        {R"({"dbor70": 3, "cror70": 4})", &Equity::receivable_premium, 3.0},
        {R"({"dbor70": 3, "cror70": 4})", &Equity::payable_premium, 4.0},
        {R"({"dbor900": 1000, "cror900": 100, "cror500": 300, "dbor500": 0})", &Equity::today_equity, 900.0},
        {R"({"dbor900": 1000, "cror900": 100, "cror500": 300, "dbor500": 0})", &Equity::excess_margin, 600.0},
        {R"({"dbor1000": 10, "cror1000": 4})", &Equity::available_margin, 6.0},
        {R"({"cror1006": 42, "dbvl1006": 7})", &Equity::disgorgement, 42.0},
        {R"({"dbor1060": 1, "cror1060": 3})", &Equity::opt_pnl, -2.0},
        {R"({"dbor1070": 8, "cror1070": 3})", &Equity::opt_value, 5.0},
        {R"({"dbor1070": 8, "cror1070": 3})", &Equity::opt_long_value, 8.0},
        {R"({"dbor1070": 8, "cror1070": 3})", &Equity::opt_short_value, 3.0},
        {R"({"dbor60": 9, "cror60": 2})", &Equity::fut_realized_pnl, 7.0},
        {R"({"dbor360": 2, "cror360": 9})", &Equity::fut_unrealized_pnl, -7.0},
        {R"({"cror60001": 22, "dbor60001": 7})", &Equity::buy_lot, 22.0},
        {R"({"cror60001": 22, "dbor60001": 7})", &Equity::sell_lot, 7.0},
        {R"({"dbor0": null, "cror0": 30})", &Equity::yesterday_balance, -30.0},
    };
    // The amounts text is streamed into each failure message so the failing row can be identified.
    for (const auto& c : cases) EXPECT_EQ(c.field(one_equity(Json::parse(c.amounts))), c.expected) << c.amounts;
}

// With no amounts, the numeric "comp" and "sett" become the strings "15901" and "1234567". Adding
// dbvl1006, dbif500 and crif500 leaves the compact text unchanged, so none of them reaches an
// output field.
TEST(EquityRecord, TextsAndUnusedKeys) {
    const Equity plain = one_equity(Json::object());
    EXPECT_EQ(plain.branch_no, "15901");
    EXPECT_EQ(plain.account, "1234567");
    EXPECT_EQ(plain.currency, "TWD");
    EXPECT_EQ(sdk_core::schema::json_text(plain, sdk_core::schema::JsonLayout::Compact),
              sdk_core::schema::json_text(one_equity(Json::parse(R"({"dbvl1006": 5, "dbif500": 6, "crif500": 7})")),
                                          sdk_core::schema::JsonLayout::Compact));
}

// The array form is positional: four header values, then the 38 amounts in the key order listed
// below, for 42 elements in all. Each key gets the same value in both forms, and the two compact
// texts must match.
TEST(EquityRecord, ArrayFormDecodesLikeTheObject) {
    Json object = equity_base;
    Json array = Json::array({"2024/04/10", 15901, 1234567, "TWD"});
    const auto& keys = {"dbor0",    "cror0",    "dbor1",    "cror1",    "dbor10",    "cror10",   "dbor14",   "cror14",
                        "dbor20",   "cror20",   "dbor60",   "cror60",   "dbor70",    "cror70",   "dbor90",   "cror90",
                        "dbor360",  "cror360",  "dbor500",  "cror500",  "dbpr500",   "crpr500",  "dbvl500",  "crvl500",
                        "dbif500",  "crif500",  "dbor900",  "cror900",  "dbor1000",  "cror1000", "dbvl1006", "cror1006",
                        "dbor1060", "cror1060", "dbor1070", "cror1070", "dbor60001", "cror60001"};
    // Stepping by 1.5 (1, 2.5, 4, ...) gives every amount a distinct value, so two swapped
    // positions would change the text.
    double n = 1;
    for (const char* key : keys) {
        object[key] = n;
        array.push_back(n);
        n += 1.5;
    }
    const auto from_array = value_of(parse_equity_list(reply_with("CAFMAFUNS", Json::array({array}))));
    const auto from_object = value_of(parse_equity_list(reply_with("CAFMAFUNS", Json::array({object}))));
    ASSERT_EQ(from_array.size(), 1u);
    ASSERT_EQ(from_object.size(), 1u);
    EXPECT_EQ(sdk_core::schema::json_text(from_array[0], sdk_core::schema::JsonLayout::Compact),
              sdk_core::schema::json_text(from_object[0], sdk_core::schema::JsonLayout::Compact));
    // Guards against both forms agreeing only because every figure stayed at its zero default.
    EXPECT_NE(from_array[0].yesterday_balance, 0.0);
}

// Covers failures of the reply structure, of a row, of a field type and of the array length.
TEST(EquityReply, Failures) {
    Json short_array = Json::array({"2024/04/10", 15901, 1234567, "TWD"});
    // 4 header values plus 37 nulls make 41 elements, one short of 42. Two more nulls make 43, one
    // too many.
    for (int i = 0; i < 37; ++i) short_array.push_back(nullptr);
    Json long_array = short_array;
    long_array.push_back(nullptr);
    long_array.push_back(nullptr);
    struct Case {
        Json reply;
        std::string failure;
    };
    // A missing outer or inner block yields the fixed no-data text. An inner block of the wrong
    // type yields a type error instead. A single bad row fails the whole list, even when it
    // follows a good one.
    const Case cases[] = {
        {Json::object(), "查無資料"},
        {Json{{"CAFMAFUNS", Json::object()}}, "查無資料"},
        {reply_with("CAFMAFUNS", "rows"), "invalid type: string \"rows\", expected a sequence"},
        {reply_with("CAFMAFUNS", nullptr), "invalid type: null, expected a sequence"},
        {reply_with("CAFMAFUNS", Json::array({equity_base, with(equity_base, {{"-curr", nullptr}})})),
         "missing field `curr`"},
        {reply_with("CAFMAFUNS", Json::array({Json::object()})), "missing field `date`"},
        {reply_with("CAFMAFUNS", Json::array({with(equity_base, {{"comp", "15901"}})})),
         "invalid type: string \"15901\", expected f64"},
        {reply_with("CAFMAFUNS", Json::array({with(equity_base, {{"dbor0", "100"}})})),
         "invalid type: string \"100\", expected f64"},
        {reply_with("CAFMAFUNS", Json::array({7})), "invalid type: integer `7`, expected struct EquityInner"},
        {reply_with("CAFMAFUNS", Json::array({short_array})),
         "invalid length 41, expected struct EquityInner with 42 elements"},
        {reply_with("CAFMAFUNS", Json::array({long_array})), "invalid length 43, expected fewer elements in array"},
    };
    // Each failing reply is dumped into the message so the failing case can be identified.
    for (const auto& c : cases) EXPECT_EQ(failure_of(parse_equity_list(c.reply)), c.failure) << c.reply.dump();
    // An empty row list decodes successfully to an empty vector, unlike a missing block.
    EXPECT_TRUE(value_of(parse_equity_list(reply_with("CAFMAFUNS", Json::array()))).empty());
}

// The compact form keeps declaration order (date, branch_no, account, currency, then the figures
// down to sell_lot), prints every figure with a ".0" and contains no spaces.
TEST(EquityText, CompactAndIndentedJson) {
    Equity e = one_equity(Json::object());
    const std::string compact = sdk_core::schema::json_text(e, sdk_core::schema::JsonLayout::Compact);
    EXPECT_TRUE(compact.starts_with(R"({"date":"2024/04/10","branch_no":"15901","account":"1234567","currency":"TWD",)"
                                    R"("yesterday_balance":0.0,)"))
        << compact;
    EXPECT_TRUE(compact.ends_with(R"(,"buy_lot":0.0,"sell_lot":0.0})")) << compact;
    EXPECT_EQ(compact.find(' '), std::string::npos);

    e.date = "a\"b\nc\x01";
    e.currency = "新台幣";
    e.buy_lot = 2;
    // The indented form uses two-space indentation and ": " separators, and its last field has no
    // trailing comma.
    const std::string indented = sdk_core::schema::json_text(e, sdk_core::schema::JsonLayout::Indented);
    EXPECT_TRUE(indented.starts_with("{\n  \"date\": \"a\\\"b\\nc\\u0001\",\n  \"branch_no\": \"15901\",\n"))
        << indented;
    EXPECT_NE(indented.find("\n  \"currency\": \"新台幣\",\n"), std::string::npos);
    EXPECT_TRUE(indented.ends_with("\n  \"buy_lot\": 2.0,\n  \"sell_lot\": 0.0\n}")) << indented;
}

// Floats are written in their shortest form. Integral values gain ".0" (100 → "100.0"). Exponent
// form is used below 1e-5 (0.000001 → "1e-6") and from 1e16 up (1e16 → "1e16", while
// 9999999999999998 stays decimal), with no '+' sign and no zero padding. The sign of -0.0 is kept.
// NaN and both infinities become null.
TEST(JsonFloat, ShortestFormsAndNonFiniteValues) {
    const std::pair<double, const char*> cases[] = {
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {100, "100.0"},
        {-248600, "-248600.0"},
        {22434910.4, "22434910.4"},
        {0.00001, "0.00001"},
        {0.000001, "1e-6"},
        {1.5e-7, "1.5e-7"},
        {1e16, "1e16"},
        {9999999999999998, "9999999999999998.0"},
        {1.234e20, "1.234e20"},
        {std::nan(""), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
        {-std::numeric_limits<double>::infinity(), "null"},
    };
    for (const auto& [value, text] : cases) {
        // The function appends, so each case starts from an empty string.
        std::string out;
        sdk_core::schema::append_json_float(out, value);
        EXPECT_EQ(out, text) << value;
    }
}

// ---- single positions ----

const Json position_base = Json::parse(R"({"date": "2024/04/10", "comp": 6460, "sett": 1234567, "coli": 0,
    "comm": "F0001", "symb": "FITX", "exdt": 202404, "losh": 1, "lots": 2, "polt": 1})");

// Same pattern as one_equity, with the rows under "/OBBPOSITS/OBBPOSITS".
Position one_position(const Json& changes) {
    auto list = value_of(parse_single_positions(reply_with("OBBPOSITS", Json::array({with(position_base, changes)}))));
    return list.size() == 1 ? list[0] : Position{};
}

// Decodes one modified row and returns its failure text, or "<decoded>" if it decodes.
std::string position_failure(const Json& changes) {
    return failure_of(parse_single_positions(reply_with("OBBPOSITS", Json::array({with(position_base, changes)}))));
}

// profit_or_loss uses the 360 pair only when both of its amounts are present (10 - 4 = 6).
// Otherwise it uses the 1060 pair (8 - 3 = 5), and it is 0 when neither pair is complete. premium
// and initial_margin treat a missing side as zero: 0 - 5 = -5, and 0 - 2 = -2.
TEST(PositionRecord, DerivedFigures) {
    struct Case {
        const char* amounts;
        std::function<double(const Position&)> field;
        double expected;
    };
    const Case cases[] = {
        {R"({"jodo360": 10, "joco360": 4, "jodo1060": 8, "joco1060": 3})", &Position::profit_or_loss, 6.0},
        {R"({"jodo360": 10, "jodo1060": 8, "joco1060": 3})", &Position::profit_or_loss, 5.0},
        {R"({"jodo360": 10, "joco1060": 3})", &Position::profit_or_loss, 0.0},
        {R"({"joco70": 5})", &Position::premium, -5.0},
        {R"({"jodo500": 2})", &Position::initial_margin, -2.0},
        {R"({"joco500": 9, "jodo500": 2})", &Position::initial_margin, 7.0},
        {R"({"jocr500": 9, "jodr500": 1})", &Position::maintenance_margin, 8.0},
        {R"({"jocv500": 3})", &Position::clearing_margin, 3.0},
    };
    for (const auto& c : cases) EXPECT_EQ(c.field(one_position(Json::parse(c.amounts))), c.expected) << c.amounts;

    // market_price defaults to "0.0". It takes jocd360 when present, and jocd1060 takes precedence
    // over jocd360 when both are present.
    EXPECT_EQ(one_position(Json::object()).market_price, "0.0");
    EXPECT_EQ(one_position({{"jocd360", "20351"}}).market_price, "20351");
    EXPECT_EQ(one_position({{"jocd360", "20351"}, {"jocd1060", "140"}}).market_price, "140");
}

// The strike is stored in tenths, so 185000 becomes 18500.0. capu 2 maps to Put and ortr 4 to
// FdayTrade. Unknown codes do not fail: losh 3 gives UnSupported, losh 7 gives UnDefined and ortr
// 9 gives UnSupported.
TEST(PositionRecord, CodesAndNumbers) {
    const Position p = one_position({{"stpr", 185000}, {"capu", 2}, {"ortr", 4}, {"losh", 3}, {"curr500", "TWD"}});
    EXPECT_EQ(p.strike_price, 18500.0);
    EXPECT_EQ(p.call_put, CallPut::Put);
    EXPECT_EQ(p.order_type, FutOptOrderType::FdayTrade);
    EXPECT_EQ(p.buy_sell, BSAction::UnSupported);
    EXPECT_EQ(p.branch_no, "6460");
    EXPECT_EQ(p.expiry_date, "202404");
    EXPECT_EQ(p.currency, "TWD");
    EXPECT_EQ(one_position({{"losh", 7}}).buy_sell, BSAction::UnDefined);
    EXPECT_EQ(one_position({{"ortr", 9}}).order_type, FutOptOrderType::UnSupported);
    // A null or absent capu, stpr or ortr leaves its field empty, and an unrecognised key such as
    // "unknown" is ignored.
    const Position bare = one_position({{"capu", nullptr}, {"stpr", nullptr}, {"unknown", "x"}});
    EXPECT_EQ(bare.call_put, std::nullopt);
    EXPECT_EQ(bare.strike_price, std::nullopt);
    EXPECT_EQ(bare.order_type, std::nullopt);
}

TEST(PositionReply, Failures) {
    // Unlike losh and ortr, an unknown capu rejects the row, with a message that names the value.
    EXPECT_EQ(position_failure({{"capu", 3}}), "3 parse CallPut to Enum error");
    EXPECT_EQ(position_failure({{"comp", "6460"}}), "invalid type: string \"6460\", expected f64");
    // lots must be an integer and coli must fit in 32 bits, so 1.5 and 3000000000 are both
    // rejected.
    EXPECT_EQ(position_failure({{"lots", 1.5}}), "invalid type: floating point `1.5`, expected i64");
    EXPECT_EQ(position_failure({{"coli", 3000000000}}), "invalid value: integer `3000000000`, expected i32");
    // A bad row in the middle of the list fails the whole reply.
    EXPECT_EQ(
        failure_of(parse_single_positions(reply_with(
            "OBBPOSITS", Json::array({position_base, with(position_base, {{"-losh", nullptr}}), position_base})))),
        "missing field `losh`");
    // A missing inner block yields the no-data text, an inner object yields a type error, and an
    // empty array yields an empty list.
    EXPECT_EQ(failure_of(parse_single_positions(Json{{"OBBPOSITS", Json::object()}})), "查無資料");
    EXPECT_EQ(failure_of(parse_single_positions(reply_with("OBBPOSITS", Json::object()))),
              "invalid type: map, expected a sequence");
    EXPECT_TRUE(value_of(parse_single_positions(reply_with("OBBPOSITS", Json::array()))).empty());
}

// The 29-element array must decode to the same record as the object form with the matching keys
// set. The remaining header values come from position_base.
TEST(PositionRecord, ArrayForm) {
    Json array = Json::array({"2024/04/10", 6460, 1234567, 0, "F0001", "FITX",  202404,  185000,  1,  1,
                              20310.5,      2,    1,       0, "TWD",   "20380", 14000,   0,       0,  368000,
                              282000,       0,    272000,  0, nullptr, nullptr, nullptr, nullptr, 100});
    ASSERT_EQ(array.size(), 29u);
    const Position from_array = value_of(parse_single_positions(reply_with("OBBPOSITS", Json::array({array}))))[0];
    const Position from_object = one_position({{"stpr", 185000},
                                               {"capu", 1},
                                               {"pric", 20310.5},
                                               {"ortr", 0},
                                               {"curr500", "TWD"},
                                               {"jocd360", "20380"},
                                               {"jodo360", 14000},
                                               {"joco360", 0},
                                               {"jodo500", 0},
                                               {"joco500", 368000},
                                               {"jocr500", 282000},
                                               {"jodr500", 0},
                                               {"jocv500", 272000},
                                               {"jodv500", 0},
                                               {"joco70", 100}});
    // The pretty forms are compared, so every field, including the derived figures, has to match.
    EXPECT_EQ(sdk_core::schema::pretty(from_array), sdk_core::schema::pretty(from_object));

    Json short_array = array;
    // Dropping the last element gives 28 and appending one gives 30, and each is rejected with its
    // own message.
    short_array.erase(short_array.end() - 1);
    EXPECT_EQ(failure_of(parse_single_positions(reply_with("OBBPOSITS", Json::array({short_array})))),
              "invalid length 28, expected struct PositionInner with 29 elements");
    Json long_array = array;
    long_array.push_back(1);
    EXPECT_EQ(failure_of(parse_single_positions(reply_with("OBBPOSITS", Json::array({long_array})))),
              "invalid length 30, expected fewer elements in array");
}

// The pretty form lists fields in declaration order with four-space indentation and a trailing
// comma after every field, the last included. Empty optionals print as None and enums print by
// bare name.
TEST(PositionText, PrettyForm) {
    const Position p = one_position({{"stpr", 185000}, {"capu", 1}, {"pric", 17.5}, {"jodo360", 1500}});
    // coli gives position_kind 0, lots 2 gives orig_lots and polt 1 gives tradable_lot.
    // profit_or_loss is 0.0 because jodo360 alone is not a complete pair.
    EXPECT_EQ(sdk_core::schema::pretty(p),
              "Position {\n"
              "    date: \"2024/04/10\",\n"
              "    branch_no: \"6460\",\n"
              "    account: \"1234567\",\n"
              "    position_kind: 0,\n"
              "    order_no: \"F0001\",\n"
              "    symbol: \"FITX\",\n"
              "    expiry_date: \"202404\",\n"
              "    strike_price: 18500,\n"
              "    call_put: Call,\n"
              "    buy_sell: Buy,\n"
              "    price: 17.5,\n"
              "    orig_lots: 2,\n"
              "    tradable_lot: 1,\n"
              "    order_type: None,\n"
              "    currency: None,\n"
              "    profit_or_loss: 0.0,\n"
              "    market_price: \"0.0\",\n"
              "    initial_margin: 0.0,\n"
              "    maintenance_margin: 0.0,\n"
              "    clearing_margin: 0.0,\n"
              "    premium: 0.0,\n"
              "}");
}

// ---- hybrid positions ----

const Json hybrid_base = Json::parse(R"({"date": "2024/04/10", "comp": 15901, "sett": 1234567, "lino": 0,
    "coli": 0, "symb": "FITX", "exdt": 202404, "losh": 1, "lots": 1, "polt": 1})");

// Decodes the rows placed under "/OBBPOSITS/OBBPOSITS" with the hybrid parser, failing the test on
// error.
std::vector<HybridPosition> hybrid_list(const Json& rows) {
    return value_of(parse_hybrid_positions(reply_with("OBBPOSITS", rows)));
}

// Decodes one hybrid row built from `hybrid_base` plus `changes`. Any count other than one yields
// a default HybridPosition.
HybridPosition one_hybrid(const Json& changes) {
    auto list = hybrid_list(Json::array({with(hybrid_base, changes)}));
    return list.size() == 1 ? list[0] : HybridPosition{};
}

// lino 20 marks a spread and lino 21 does not. The "OBBPOSIT" legs are kept in their given order,
// so the second row lists B before A.
TEST(HybridPositionRecord, LegsAndSpreadFlag) {
    const Json leg_a = with(hybrid_base, {{"symb", "A"}});
    const Json leg_b = with(hybrid_base, {{"symb", "B"}, {"lino", 20}});
    const auto list = hybrid_list(Json::array({
        with(hybrid_base, {{"lino", 20}, {"OBBPOSIT", Json::array({leg_a, leg_b})}}),
        with(hybrid_base, {{"lino", 21}, {"OBBPOSIT", Json::array({leg_b, leg_a})}}),
        with(hybrid_base, {{"lino", 20}}),
        with(hybrid_base, {{"OBBPOSIT", Json::array()}}),
    }));
    // A row without "OBBPOSIT" has no spreads at all (nullopt). A row with an empty list has an
    // empty vector, so the two cases stay distinct.
    ASSERT_EQ(list.size(), 4u);
    EXPECT_TRUE(list[0].is_spread);
    ASSERT_TRUE(list[0].spreads);
    ASSERT_EQ(list[0].spreads->size(), 2u);
    EXPECT_EQ((*list[0].spreads)[0].symbol, "A");
    EXPECT_EQ((*list[0].spreads)[1].symbol, "B");
    EXPECT_FALSE(list[1].is_spread);
    EXPECT_EQ((*list[1].spreads)[0].symbol, "B");
    EXPECT_TRUE(list[2].is_spread);
    EXPECT_EQ(list[2].spreads, std::nullopt);
    ASSERT_TRUE(list[3].spreads);
    EXPECT_TRUE(list[3].spreads->empty());
}

// profit_or_loss follows the single-position rule with 1360 in place of 360: 120 - 20 = 100 when
// the pair is complete, otherwise 8 - 3 = 5, otherwise 0. Here clearing_margin is jocv500 -
// jodv500 = -2, and initial_margin reads "joco" alone, ignoring joco500.
TEST(HybridPositionRecord, DerivedFigures) {
    struct Case {
        const char* amounts;
        std::function<double(const HybridPosition&)> field;
        double expected;
    };
    // opt_value is jodo1070 - joco1070 = 5, with the long value taking the debit side (8) and the
    // short value the credit side (3). premium is jodo70 - joco70 = 8 - 10 = -2.
    const Case cases[] = {
        {R"({"jodo1360": 120, "joco1360": 20, "jodo1060": 8, "joco1060": 3})", &HybridPosition::profit_or_loss, 100.0},
        {R"({"jodo1360": 120, "jodo1060": 8, "joco1060": 3})", &HybridPosition::profit_or_loss, 5.0},
        {R"({"joco1360": 120, "jodo1060": 8})", &HybridPosition::profit_or_loss, 0.0},
        {R"({"jocr500": 5000})", &HybridPosition::maintenance_margin, 5000.0},
        {R"({"jocv500": 4, "jodv500": 6})", &HybridPosition::clearing_margin, -2.0},
        {R"({"joci500": 9, "jodi500": 1})", &HybridPosition::initial_margin_all_single, 8.0},
        {R"({"joco": 46000, "joco500": 1})", &HybridPosition::initial_margin, 46000.0},
        {R"({"jodo1070": 8, "joco1070": 3})", &HybridPosition::opt_value, 5.0},
        {R"({"jodo1070": 8, "joco1070": 3})", &HybridPosition::opt_long_value, 8.0},
        {R"({"jodo1070": 8, "joco1070": 3})", &HybridPosition::opt_short_value, 3.0},
        {R"({"jodo70": 8, "joco70": 10})", &HybridPosition::premium, -2.0},
    };
    for (const auto& c : cases) EXPECT_EQ(c.field(one_hybrid(Json::parse(c.amounts))), c.expected) << c.amounts;
    // A null jocd1060 falls back to jocd360, and a non-null one wins over it.
    EXPECT_EQ(one_hybrid({{"jocd1060", nullptr}, {"jocd360", "20351"}}).market_price, "20351");
    EXPECT_EQ(one_hybrid({{"jocd1060", "92"}, {"jocd360", "20351"}}).market_price, "92");
    EXPECT_EQ(one_hybrid(Json::object()).market_price, "0.0");
    // The strike is again stored in tenths (180000 → 18000.0). Currency comes from "curr" here,
    // where single positions read "curr500".
    EXPECT_EQ(one_hybrid({{"stpr", 180000}}).strike_price, 18000.0);
    EXPECT_EQ(one_hybrid({{"curr", "TWD"}}).currency, "TWD");
    // branch_no comes from "comp", so a "branch_no" key in the reply has no effect.
    EXPECT_EQ(one_hybrid({{"branch_no", 1}}).branch_no, "15901");
}

// Legs are decoded before their parent's fields. When both are broken, the leg's error is the one
// reported, as the first case shows.
TEST(HybridPositionReply, FailuresWithLegsBeforeTheirPosition) {
    // A well-formed position that stops one element short.
    Json array31 =
        Json::array({"2024/04/10", 15901, 1234567, 20, 0, "FITX", 202404, nullptr, nullptr, 1, nullptr, 1, 1});
    while (array31.size() < 31) array31.push_back(nullptr);
    // Each case gives the rows placed under the inner block and the failure text expected for
    // them.
    struct Case {
        Json rows;
        std::string failure;
    };
    // Failures at the leg level, the leg-list type, the parent's fields, the array length (31
    // against the 32 needed), the row type and the whole row-list type.
    const Case cases[] = {
        // both broken: the leg is read first
        {Json::array(
             {with(hybrid_base, {{"-date", nullptr}, {"OBBPOSIT", Json::array({with(hybrid_base, {{"capu", 0}})})}})}),
         "0 parse CallPut to Enum error"},
        {Json::array({with(hybrid_base, {{"OBBPOSIT", Json::array({with(hybrid_base, {{"-date", nullptr}})})}})}),
         "missing field `date`"},
        {Json::array({with(hybrid_base, {{"OBBPOSIT", "legs"}})}),
         "invalid type: string \"legs\", expected a sequence"},
        {Json::array({with(hybrid_base, {{"OBBPOSIT", nullptr}})}), "invalid type: null, expected a sequence"},
        {Json::array({with(hybrid_base, {{"capu", 0}})}), "0 parse CallPut to Enum error"},
        {Json::array({with(hybrid_base, {{"comp", "15901"}})}), "invalid type: string \"15901\", expected f64"},
        {Json::array({array31}), "invalid length 31, expected struct PositionInner with 32 elements"},
        {Json::array({"row"}), "invalid type: string \"row\", expected struct PositionInner"},
        {Json("rows"), "invalid type: string \"rows\", expected a sequence"},
    };
    // Each case's rows are dumped into the message so the failing case can be identified.
    for (const auto& c : cases)
        EXPECT_EQ(failure_of(parse_hybrid_positions(reply_with("OBBPOSITS", c.rows))), c.failure) << c.rows.dump();
    // A reply without the block yields the no-data text, and an empty row list yields an empty
    // vector.
    EXPECT_EQ(failure_of(parse_hybrid_positions(Json::object())), "查無資料");
    EXPECT_TRUE(hybrid_list(Json::array()).empty());
}

// The 32-element array form has no element for legs, so `spreads` is always nullopt for it. Index
// 3 carries lino 20, so the row still counts as a spread.
TEST(HybridPositionRecord, ArrayFormHasNoLegs) {
    Json array = Json::array({"2024/04/10", 15901, 1234567, 20, 0, "FITX", 202404});
    for (int i = 7; i < 32; ++i) array.push_back(nullptr);
    // Index 9 holds the buy/sell code, where 2 decodes to Sell. Indices 11 and 12 fill two integer
    // positions with 1.
    array[9] = 2;
    array[11] = 1;
    array[12] = 1;
    const auto list = hybrid_list(Json::array({array}));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_TRUE(list[0].is_spread);
    EXPECT_EQ(list[0].buy_sell, BSAction::Sell);
    EXPECT_EQ(list[0].spreads, std::nullopt);
}

// Legs print as nested SpreadPosition records, eight spaces deep for the record and twelve for its
// fields. A record without legs prints "spreads: None" as its last field.
TEST(HybridPositionText, LegsNestOneLevelDeeper) {
    const auto p = one_hybrid({{"lino", 20}, {"OBBPOSIT", Json::array({with(hybrid_base, {{"pric", 17.5}})})}});
    const std::string text = sdk_core::schema::pretty(p);
    EXPECT_TRUE(
        text.starts_with("HybridPosition {\n    date: \"2024/04/10\",\n    branch_no: \"15901\",\n"
                         "    account: \"1234567\",\n    is_spread: true,\n"))
        << text;
    EXPECT_NE(
        text.find("    premium: 0.0,\n    spreads: [\n        SpreadPosition {\n            date: \"2024/04/10\",\n"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("            price: 17.5,\n"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("            premium: 0.0,\n        },\n    ],\n}")) << text;
    EXPECT_NE(sdk_core::schema::pretty(one_hybrid(Json::object())).find("    spreads: None,\n}"), std::string::npos);
}

// ---- close-position records ----

const Json close_base = Json::parse(R"({"date": "20240408", "comp": 646, "sett": 1234567, "coli": 0, "comm": "F0003",
    "ortr": 1, "mark": "TAIMEX", "symb": "FITX", "exdt": 202404, "losh": 2, "pric": 20, "lots": 1})");

// Builds one journal cell with every field its decoder requires. jono selects what the cell feeds,
// joco and jodo carry the amounts, and the other amounts are zero.
Json cell(int jono, double joco, double jodo) {
    return {{"jono", jono}, {"curr", "TWD"}, {"acco", ""}, {"joco", joco}, {"jocr", 0}, {"jocv", 0},
            {"joci", 0},    {"jodo", jodo},  {"jodr", 0},  {"jodv", 0},    {"jodi", 0}};
}

// Decodes one close record built from `close_base` plus `changes`, nested at
// "/OBBINVOIS/OBBINVOIS".
boost::system::result<std::vector<CloseRecord>, sdk_core::domain::SdkError> close_records(const Json& changes) {
    return parse_close_records(reply_with("OBBINVOIS", Json::array({with(close_base, changes)})));
}

// The journal is a nested object whose "CAFJOURNS" key holds the cells. A jono 10 cell sets the
// fee and a jono 20 cell sets the tax, each as joco - jodo (50 - 0 = 50, 0 - 12 = -12). A null
// journal or an empty list leaves both fields unset.
TEST(CloseRecordJournal, FeeAndTaxFromTheCells) {
    struct Case {
        Json journal;
        std::optional<double> fee;
        std::optional<double> tax;
    };
    const Case cases[] = {
        {nullptr, std::nullopt, std::nullopt},
        {Json{{"CAFJOURNS", Json::array()}}, std::nullopt, std::nullopt},
        {Json{{"CAFJOURNS", Json::array({cell(10, 50, 0), cell(20, 0, 12)})}}, 50.0, -12.0},
        {Json{{"CAFJOURNS", Json::array({cell(10, 30, 0), cell(10, 20, 0)})}}, 20.0, std::nullopt},
        {Json{{"CAFJOURNS", Json::array({cell(30, 5, 0)})}}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto list = value_of(close_records({{"CAFJOURNS", c.journal}}));
        ASSERT_EQ(list.size(), 1u) << c.journal.dump();
        EXPECT_EQ(list[0].transaction_fee, c.fee) << c.journal.dump();
        EXPECT_EQ(list[0].tax, c.tax) << c.journal.dump();
    }
    // Removing the journal key entirely also leaves the fee unset.
    const auto without = value_of(close_records({{"-CAFJOURNS", nullptr}}));
    EXPECT_EQ(without.at(0).transaction_fee, std::nullopt);
}

// A journal without its inner list fails with a reason that names the order number from "comm".
// Every reason is wrapped in the prefix and suffix.
TEST(CloseRecordReply, Failures) {
    // Each journal cell must carry all eleven fields, so dropping "jodi" fails the record.
    Json incomplete_cell = cell(10, 1, 0);
    incomplete_cell.erase("jodi");
    struct Case {
        Json changes;
        std::string reason;
    };
    const Case cases[] = {
        {{{"CAFJOURNS", Json::object()}}, "CAFJOURNS of order F0003 holds no CAFJOURNS list"},
        {{{"CAFJOURNS", Json{{"CAFJOURNS", Json::object()}}}}, "CAFJOURNS of order F0003 holds no CAFJOURNS list"},
        {{{"CAFJOURNS", Json::array()}}, "CAFJOURNS of order F0003 holds no CAFJOURNS list"},
        {{{"CAFJOURNS", Json{{"CAFJOURNS", Json::array({incomplete_cell})}}}}, "missing field `jodi`"},
        {{{"comp", "646"}}, "invalid type: string \"646\", expected f64"},
        {{{"stpr", "185"}}, "invalid type: string \"185\", expected f64"},
        {{{"capu", "1"}}, "invalid type: string \"1\", expected i64"},
        {{{"coli", 1.5}}, "invalid type: floating point `1.5`, expected i32"},
        {{{"-pric", nullptr}}, "missing field `pric`"},
    };
    // Each case's changes are dumped into the message so the failing case can be identified.
    for (const auto& c : cases)
        EXPECT_EQ(failure_of(close_records(c.changes)), parse_failure_prefix + c.reason + parse_failure_suffix)
            << c.changes.dump();
    // Only a missing inner block gives the bare no-data text without the wrapping. A non-array
    // block gives a wrapped type error, and an empty array gives an empty list.
    EXPECT_EQ(failure_of(parse_close_records(Json{{"OBBINVOIS", Json::object()}})), "查無資料");
    EXPECT_EQ(failure_of(parse_close_records(reply_with("OBBINVOIS", "x"))),
              parse_failure_prefix + "invalid type: string \"x\", expected a sequence" + parse_failure_suffix);
    EXPECT_TRUE(value_of(parse_close_records(reply_with("OBBINVOIS", Json::array()))).empty());
}

// Close records store the strike in tenths (185 → 18.5). Here capu 3 decodes to UnDefined rather
// than failing as it does for single positions. ortr 3 and losh 101 give UnSupported, and a
// negative lot count is kept.
TEST(CloseRecord, CodesAndArrayForm) {
    const auto r = value_of(close_records({{"stpr", 185}, {"capu", 3}, {"ortr", 3}, {"losh", 101}, {"lots", -1}}));
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].strike_price, 18.5);
    EXPECT_EQ(r[0].call_put, CallPut::UnDefined);
    EXPECT_EQ(r[0].order_type, FutOptOrderType::UnSupported);
    EXPECT_EQ(r[0].buy_sell, BSAction::UnSupported);
    EXPECT_EQ(r[0].orig_lots, -1);
    EXPECT_EQ(r[0].branch_no, "646");

    // The array form has 15 elements, with the journal object last. It must print the same as the
    // object form with the same strike, call/put and journal.
    const Json array = Json::array({"20240408", 646, 1234567, 0, "F0003", 1, "TAIMEX", "FITX", 202404, 185, 1, 2, 20, 1,
                                    Json{{"CAFJOURNS", Json::array({cell(10, 50, 0)})}}});
    const auto from_array = value_of(parse_close_records(reply_with("OBBINVOIS", Json::array({array}))));
    const auto from_object = value_of(close_records(
        {{"stpr", 185}, {"capu", 1}, {"CAFJOURNS", Json{{"CAFJOURNS", Json::array({cell(10, 50, 0)})}}}}));
    EXPECT_EQ(sdk_core::schema::pretty(from_array.at(0)), sdk_core::schema::pretty(from_object.at(0)));

    Json nine = array;
    nine.erase(nine.begin() + 9, nine.end());
    EXPECT_EQ(failure_of(parse_close_records(reply_with("OBBINVOIS", Json::array({nine})))),
              parse_failure_prefix + "invalid length 11, expected struct InventoryInner with 15 elements" +
                  parse_failure_suffix);
    Json sixteen = array;
    // Sixteen elements exceed the 15 expected and are rejected as too long.
    sixteen.push_back(nullptr);
    EXPECT_EQ(failure_of(parse_close_records(reply_with("OBBINVOIS", Json::array({sixteen})))),
              parse_failure_prefix + "invalid length 16, expected fewer elements in array" + parse_failure_suffix);
}

// The fields are derived from `close_base`: ortr 1 prints as Close, losh 2 as Sell, the integer
// pric as 20.0, and the numeric exdt as a string. The jono 20 cell fills tax while transaction_fee
// stays None.
TEST(CloseRecordText, PrettyForm) {
    const auto r = value_of(close_records({{"CAFJOURNS", Json{{"CAFJOURNS", Json::array({cell(20, 12.5, 0)})}}}}));
    EXPECT_EQ(sdk_core::schema::pretty(r.at(0)),
              "CloseRecord {\n"
              "    date: \"20240408\",\n"
              "    branch_no: \"646\",\n"
              "    account: \"1234567\",\n"
              "    position_kind: 0,\n"
              "    order_no: \"F0003\",\n"
              "    order_type: Close,\n"
              "    market: \"TAIMEX\",\n"
              "    symbol: \"FITX\",\n"
              "    expiry_date: \"202404\",\n"
              "    strike_price: None,\n"
              "    call_put: None,\n"
              "    buy_sell: Sell,\n"
              "    price: 20.0,\n"
              "    orig_lots: 1,\n"
              "    transaction_fee: None,\n"
              "    tax: 12.5,\n"
              "}");
}

// ---- margin estimate ----

TEST(EstimateMarginReply, FiguresFailuresAndText) {
    // The block sits directly under "XBFTXACC", one level less nested than the list replies.
    const Json base = Json::parse(R"({"date": "2024/04/10", "curr": "TWD"})");
    struct Case {
        Json changes;
        double margin;
    };
    // estimate_margin is joco500 - jodo500, with a missing or null amount counting as zero: 0 -
    // 0.5 = -0.5.
    const Case cases[] = {{{{"joco500", 179000}}, 179000.0},
                          {{{"jodo500", 100}}, -100.0},
                          {Json::object(), 0.0},
                          {{{"joco500", nullptr}, {"jodo500", 0.5}}, -0.5}};
    for (const auto& c : cases)
        EXPECT_EQ(value_of(parse_estimate_margin(Json{{"XBFTXACC", with(base, c.changes)}})).estimate_margin, c.margin)
            << c.changes.dump();

    // The array form is date, currency, joco500, jodo500, so 179000 - 1000 = 178000.
    const auto from_array =
        value_of(parse_estimate_margin(Json{{"XBFTXACC", Json::array({"2024/04/10", "TWD", 179000, 1000})}}));
    EXPECT_EQ(from_array.estimate_margin, 178000.0);
    EXPECT_EQ(from_array.currency, "TWD");

    struct Failure {
        Json reply;
        std::string text;
    };
    // date is checked before curr, so an empty object reports "date". The array form needs exactly
    // 4 elements, and a bare number is rejected as the wrong type.
    const Failure failures[] = {
        {Json::object(), "查無資料"},
        {Json{{"XBFTXACC", Json{{"date", "2024/04/10"}}}}, "missing field `curr`"},
        {Json{{"XBFTXACC", Json::object()}}, "missing field `date`"},
        {Json{{"XBFTXACC", with(base, {{"joco500", "1"}})}}, "invalid type: string \"1\", expected f64"},
        {Json{{"XBFTXACC", Json::array({"2024/04/10", "TWD", 1})}},
         "invalid length 3, expected struct EstimateMarginInner with 4 elements"},
        {Json{{"XBFTXACC", Json::array({"2024/04/10", "TWD", 1, 2, 3})}},
         "invalid length 5, expected fewer elements in array"},
        {Json{{"XBFTXACC", 5}}, "invalid type: integer `5`, expected struct EstimateMarginInner"},
    };
    // Each failing reply is dumped into the message so the failing case can be identified.
    for (const auto& f : failures) EXPECT_EQ(failure_of(parse_estimate_margin(f.reply)), f.text) << f.reply.dump();

    EXPECT_EQ(sdk_core::schema::pretty(
                  value_of(parse_estimate_margin(Json{{"XBFTXACC", with(base, {{"joco500", 179000}})}}))),
              "EstimateMargin {\n    date: \"2024/04/10\",\n    currency: \"TWD\",\n    estimate_margin: 179000.0,\n}");
}

// ---- request bodies ----

template <class D>
std::string body_of(D data) {
    // The account's first two values appear as "comp" and "sett" and the block's strings as
    // "clerk", "domn" and "sbdm". A serialization error is returned as its text in place of a
    // body.
    sdk_core::domain::Account account{"6460", "1234567", "futopt", "name"};
    sdk_core::domain::StockCommon block{std::nullopt, "32800", "2", "0", std::nullopt};
    auto body = sdk_core::domain::serialize(sdk_core::domain::Command<D>{account, block, std::move(data), 1});
    return body ? body->dump() : body.error();
}

// Each request adds its own constants to the shared fields. The expected bodies list keys in
// sorted order, and some constants are numbers (dwel, lino, polt, and the single-position qlookup)
// while others are strings.
TEST(AccountQueryRequests, Bodies) {
    EXPECT_EQ(body_of(EquityRequest{}),
              R"({"_json":1,"bkma":"0","clerk":"32800","comp":"6460","domn":"2","qcategory":"200","qlookup":"1",)"
              R"("sbdm":"0","sett":"1234567"})");
    EXPECT_EQ(body_of(SinglePositionRequest{}),
              R"({"_json":1,"clerk":"32800","comp":"6460","domn":"2","dwel":4,"lino":0,"polt":1,"polt1":99999,)"
              R"("qcategory":"100","qlookup":31,"sbdm":"0","sett":"1234567"})");
    EXPECT_EQ(body_of(HybridPositionRequest{}),
              R"({"_json":1,"clerk":"32800","comp":"6460","domn":"2","qcategory":"800","sbdm":"0","sett":"1234567"})");
    // "date" is always sent, even when empty, while "date1" appears only when the second argument
    // is given.
    EXPECT_EQ(body_of(InventoryRequest::make("2024/04/01", std::nullopt)),
              R"({"_json":1,"clerk":"32800","comp":"6460","date":"2024/04/01","domn":"2","dwel":3,"qcategory":"9",)"
              R"("qlookup":"31","sbdm":"0","sett":"1234567"})");
    EXPECT_EQ(body_of(InventoryRequest::make("", "20240410")),
              R"({"_json":1,"clerk":"32800","comp":"6460","date":"","date1":"20240410","domn":"2","dwel":3,)"
              R"("qcategory":"9","qlookup":"31","sbdm":"0","sett":"1234567"})");
}

// The estimate sends an order's legs only, a night market as its day one, and its own "_oxtp"
// over one the common block may carry.
TEST(AccountQueryRequests, EstimateMarginBodyFromAnOrder) {
    namespace domain = sdk_core::domain;
    // Only the order's legs reach the body. user_def, price and order_type do not appear in it.
    FutOptOrderRecord order;
    order.market_type = domain::FutOptMarketType::OptionNight;
    order.buy_sell = BSAction::Sell;
    order.symbol = "TXO";
    order.market = "TAIMEX";
    order.expired_date = "202405";
    order.price = "530";
    order.user_def = "mine";
    order.order_type = FutOptOrderType::Close;
    order.call_put = CallPut::Call;
    order.exercise_price = "20000";
    order.second_symbol = "TXO";
    order.second_call_put = CallPut::Put;
    order.second_exercise_price = "19000";
    order.second_expired_date = "202405";
    order.second_buy_sell = BSAction::Buy;
    domain::Account account{"6460", "1234567", "futopt", "name"};
    // The block's Oxtp::NewOrder is replaced by the estimate's own "_oxtp" of "600". The unset
    // clerk is left out, and the block's last value appears as "_asyn": 2.
    domain::StockCommon block{domain::Oxtp::NewOrder, std::nullopt, "2", "0", 2};
    auto body = domain::serialize(
        domain::Command<EstimateMarginRequest>{account, block, EstimateMarginRequest::from_order(order), 1});
    ASSERT_TRUE(body);
    // Call appears as capu "1", Put as secp "2", Sell as losh "2" and Buy as sels "1". The second
    // leg's symbol, strike and expiry fill sesy, sesp and seed.
    EXPECT_EQ(body->dump(),
              R"({"_asyn":2,"_json":1,"_oxtp":"600","capu":"1","comp":"6460","domn":"2","exdt":"202405","lino":"2",)"
              R"("losh":"2","mark":"TAIMEX","sbdm":"0","secp":"2","seed":"202405","sels":"1","sesp":"19000",)"
              R"("sesy":"TXO","sett":"1234567","stpr":"20000","symb":"TXO","txsh":null})");

    // A night market is sent as its day market, so FutureNight becomes Future.
    order.market_type = domain::FutOptMarketType::FutureNight;
    EXPECT_EQ(EstimateMarginRequest::from_order(order).market_type, domain::FutOptMarketType::Future);
}

}  // namespace
}  // namespace futopt_account_records_test
