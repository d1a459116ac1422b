// Stock reply records: order results with their change history, batches, fills and the quota
// gauges - decoding in both forms, derived fields, reply readers and text forms.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <stdlib.h>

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
#include "models/futopt/order_input.hpp"
#include "models/stock/batch_result.hpp"
#include "models/stock/filled.hpp"
#include "models/stock/margin_loan_quota.hpp"
#include "models/stock/modify.hpp"
#include "models/stock/order_result.hpp"
#include "schema/text_form.hpp"

namespace stock_records_test {
namespace {

using namespace sdk_core::models::stock;
using namespace sdk_core::domain;
using sdk_core::Json;
using sdk_core::domain::SdkError;

// The smallest order result the service may send; a merge patch adds, replaces or (with null)
// removes keys.
OrderResult decode_result(const char* patch = "{}") {
    // The seven keys form the base record that the patches start from. DecodeFailures shows that
    // dropping "domn" or "comp" from it fails with a missing-field message, so a patch must leave
    // them in place unless the failure is the point of the case.
    Json j = Json::parse(R"({"domn":1,"date":"20231016","lino":0,"sess":0,"txse":"1","comp":6460,"sett":"26"})");
    // JSON Merge Patch semantics: object members merge recursively, a null member deletes the key,
    // and any other value replaces the old one. So {"sess":null} removes the session, and
    // {"txem":1} adds the money field.
    j.merge_patch(Json::parse(patch));
    // A failed decode is recorded through EXPECT_TRUE rather than ASSERT, so the test keeps
    // running. It then checks its fields against a default-constructed OrderResult, and the patch
    // shows in the message.
    auto r = OrderResult::deserialize(j);
    EXPECT_TRUE(r) << patch << ": " << r.error().message;
    return r ? *r : OrderResult{};
}

// Success is reported as "ok" so that a case can compare one string, whichever way the decode
// goes.
std::string decode_failure(const Json& j) {
    auto r = OrderResult::deserialize(j);
    return r ? "ok" : r.error().message;
}

// Every declared key is present here, plus "unknown", which the decoder skips. The derived text
// below traces through it: txem 1234.5 rounds to filled_money 1235, tttm wins over txtm for
// last_time, and txec wins over ttec for error_message. In the one history entry (tttp 50),
// before_price is 132000/2000 = 66, after_price is 66000/1000 = 66, and filled_money is ttra,
// 66000.
const char* kFullResult = R"({
    "_oxtp":0,"domn":1,"date":"2023/10/16","lino":0,"sess":0,"txse":"00000000001","comp":6460,"sett":"26",
    "comm":"x0001","asty":1,"mark":"TAISEC","symb":"2330","losh":1,"txpt":0,"txpr":66,"txsh":2000,"txcn":0,
    "txst":10,"ttst":14,"txtr":0,"ttpt":0,"txvp":66.5,"txun":1000,"txvs":2000,"txex":0,"txem":1234.5,"ttov":2000,
    "ttor":66,"clor":"tag","tttm":"10:00:00","txtm":"09:00:00","ttec":"e2","txec":"e1","unknown":{"x":[1]},
    "XBFTXSTTS":{"XBFTXSTTS":[{"tttp":50,"tttm":"09:01","ttov":2000,"ttva":1000,"ttor":132000,"ttra":66000}]}})";

// This is the pretty text that both the object form and the array form must produce exactly. The
// numeric comp 6460 prints as the string "6460", the raw ttst 14 prints as status 4, and the keys
// that have no field here (lino, sess, domn, ttec, txtm) feed only derived fields such as
// market_type.
const char* kFullResultText = R"(OrderResult {
    function_type: 0,
    date: "2023/10/16",
    seq_no: "00000000001",
    branch_no: "6460",
    account: "26",
    order_no: "x0001",
    asset_type: 1,
    market: "TAISEC",
    market_type: Common,
    stock_no: "2330",
    buy_sell: Buy,
    price_type: Limit,
    price: 66,
    quantity: 2000,
    time_in_force: ROD,
    order_type: Stock,
    is_pre_order: false,
    status: 4,
    after_price_type: Limit,
    after_price: 66.5,
    unit: 1000,
    after_qty: 2000,
    filled_qty: 0,
    filled_money: 1235,
    before_qty: 2000,
    before_price: 66,
    user_def: "tag",
    last_time: "10:00:00",
    details: [
        OrderDetail {
            function_type: 50,
            modified_time: "09:01",
            before_qty: 2000,
            after_qty: 1000,
            before_price: 66,
            after_price: 66,
            filled_money: 66000,
        },
    ],
    error_message: "e1",
})";

// The keys of the array form, in order.
const char* kResultKeys[] = {"_oxtp", "domn", "date", "lino", "sess", "txse", "comp",     "sett", "comm",
                             "asty",  "mark", "symb", "losh", "txpt", "txpr", "txsh",     "txcn", "txst",
                             "ttst",  "txtr", "ttpt", "txvp", "txun", "txvs", "txex",     "txem", "ttov",
                             "ttor",  "clor", "tttm", "txtm", "ttec", "txec", "XBFTXSTTS"};

TEST(OrderResultRecord, ObjectAndArrayFormsGiveTheSameRecord) {
    const Json object = Json::parse(kFullResult);
    auto from_object = OrderResult::deserialize(object);
    ASSERT_TRUE(from_object) << from_object.error().message;
    EXPECT_EQ(sdk_core::schema::pretty(*from_object), kFullResultText);

    // The array form is positional. The values are taken in kResultKeys order, so any change to
    // that list's order breaks this equivalence.
    Json array = Json::array();
    for (const char* key : kResultKeys) array.push_back(object[key]);
    auto from_array = OrderResult::deserialize(array);
    ASSERT_TRUE(from_array) << from_array.error().message;
    EXPECT_EQ(sdk_core::schema::pretty(*from_array), kFullResultText);

    // Without the trailing history element the array still decodes, and details is then absent
    // rather than an empty list.
    array.erase(array.size() - 1);  // 33 elements: no history
    auto short_form = OrderResult::deserialize(array);
    ASSERT_TRUE(short_form) << short_form.error().message;
    EXPECT_FALSE(short_form->details);

    Json too_long = Json::parse(kFullResult);
    Json long_array = Json::array();
    for (const char* key : kResultKeys) long_array.push_back(too_long[key]);
    // One element past the 34 declared ones is refused, with the long-array message.
    long_array.push_back(1);
    EXPECT_EQ(decode_failure(long_array), "invalid length 35, expected fewer elements in array");
    // A short array is measured against the full 34-element struct, and its message names the
    // hidden record type, not OrderResult.
    Json few = Json::array({nullptr, 1, "d"});
    EXPECT_EQ(decode_failure(few), "invalid length 3, expected struct OrderResultHidden with 34 elements");
}

TEST(OrderResultRecord, DecodeFailures) {
    struct Case {
        const char* patch;
        const char* message;
    };
    // Missing fields are reported in field order, so domn is named before txse. In the last row,
    // date is of the wrong type but the error names comp, the key that sorts first. Integer fields
    // refuse floating-point values even when the value is whole, and i32 fields refuse 2147483648.
    const Case cases[] = {
        {R"({"comp":"6460"})", "invalid type: string \"6460\", expected f64"},
        {R"({"comp":null})", "missing field `comp`"},
        {R"({"domn":null,"txse":null})", "missing field `domn`"},  // required keys in field order
        {R"({"txsh":1.0})", "invalid type: floating point `1`, expected i64"},
        {R"({"txem":"1234"})", "invalid type: string \"1234\", expected f64"},
        {R"({"txvs":2147483648})", "invalid value: integer `2147483648`, expected i32"},
        {R"({"losh":"1"})", "invalid type: string \"1\", expected i64"},
        {R"({"date":5,"comp":"x"})", "invalid type: string \"x\", expected f64"},  // smaller key first
    };
    for (const auto& c : cases) {
        Json j = Json::parse(R"({"domn":1,"date":"20231016","lino":0,"sess":0,"txse":"1","comp":6460,"sett":"26"})");
        j.merge_patch(Json::parse(c.patch));
        EXPECT_EQ(decode_failure(j), c.message) << c.patch;
    }
    // A bare string is neither of the two accepted forms, object or array.
    EXPECT_EQ(decode_failure(Json("x")), "invalid type: string \"x\", expected struct OrderResultHidden");
    // a key the record does not declare is never looked at
    EXPECT_EQ(decode_result(R"({"zzzz":{"bad":[]},"txpr":100})").price, 100.0);
}

// From the rows, the mark "TAIEMG" matched exactly, case and trailing space included, overrides
// the numbers: it gives EmgOdd when lino is 20 and Emg otherwise, even with domn 5. Without it,
// domn 1 with lino/sess of 0/0, 30/0, 20/0 and 20/1 gives Common, Fixing, IntradayOdd and Odd. An
// absent lino or sess yields UnSupported, even with TAIEMG. Other combinations split between
// UnDefined and UnSupported.
TEST(OrderResultRecord, MarketTypeRule) {
    struct Case {
        std::int32_t domn;
        std::optional<std::int32_t> lino, sess;
        std::optional<std::string> mark;
        MarketType expected;
    };
    const Case cases[] = {
        {1, 0, 0, {}, MarketType::Common},
        {1, 30, 0, {}, MarketType::Fixing},
        {1, 20, 0, {}, MarketType::IntradayOdd},
        {1, 20, 1, {}, MarketType::Odd},
        {1, 0, 1, {}, MarketType::UnDefined},
        {1, 10, 0, {}, MarketType::UnSupported},
        {1, 80, 1, {}, MarketType::UnSupported},
        {1, 15, 0, {}, MarketType::UnDefined},
        {1, 40, 7, {}, MarketType::UnSupported},
        {1, 0, 7, {}, MarketType::UnDefined},
        {3, 0, 60, {}, MarketType::UnSupported},
        {1, 0, 61, {}, MarketType::UnSupported},
        {2, 12, 0, {}, MarketType::UnSupported},
        {2, 0, 0, {}, MarketType::UnDefined},
        {1, 20, 0, "TAIEMG", MarketType::EmgOdd},
        {1, 0, 0, "TAIEMG", MarketType::Emg},
        {5, 0, 0, "TAIEMG", MarketType::Emg},  // the numbers alone name nothing
        {1, 0, 0, "taiemg", MarketType::Common},
        {1, 0, 0, "TAIEMG ", MarketType::Common},
        {1, 0, {}, "TAIEMG", MarketType::UnSupported},
        {1, {}, 0, {}, MarketType::UnSupported},
        {1, {}, {}, {}, MarketType::UnSupported},
    };
    // Absent values print as -1 and "-" in the failure message, so they cannot be confused with a
    // real 0.
    for (const auto& c : cases) {
        EXPECT_EQ(market_type_of(c.domn, c.lino, c.sess, c.mark), c.expected)
            << c.domn << " " << c.lino.value_or(-1) << " " << c.sess.value_or(-1) << " " << c.mark.value_or("-");
    }
    // A null sess in a decoded record reaches the same UnSupported result as a direct call with an
    // absent session.
    EXPECT_EQ(decode_result(R"({"sess":null})").market_type, MarketType::UnSupported);
}

// The market-type lines as the program log keeps them.
class MarketTypeLog : public ::testing::Test {
protected:
    // Each test gets a fresh logging state and its own temporary working directory, so the
    // relative path log/program.log.20240502 that lines() reads points into that directory. The
    // fake clock is fixed on 2 May 2024, which is the date in that file name. setup_logging
    // returns nullopt when it succeeds.
    void SetUp() override {
        sdk_core::logging::reset_logging_for_testing();
        old_cwd_ = std::filesystem::current_path();
        std::string pattern = (std::filesystem::temp_directory_path() / "stock_records_XXXXXX").string();
        // mkdtemp fills in the XXXXXX suffix of pattern in place and returns null on failure. That
        // is why the writable data() buffer is passed and then reused as the directory path.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        std::filesystem::current_path(dir_);
        clock_.emplace(sdk_core::clock::TimePoint{std::chrono::sys_days{std::chrono::year{2024} / 5 / 2}});
        ASSERT_EQ(sdk_core::logging::setup_logging(2), std::nullopt);
    }
    // Logging is reset before the directory is removed, and the old working directory is restored
    // first, because remove_all on the current directory would leave the process inside a deleted
    // path. Errors from the removal are ignored through ec.
    void TearDown() override {
        sdk_core::logging::reset_logging_for_testing();
        clock_.reset();
        std::filesystem::current_path(old_cwd_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    // Each log line is base64 text, which EVP_DecodeBlock turns back into the record. Only the
    // records that carry the INFO marker for the order_result module are kept, and only the text
    // after that marker.
    std::vector<std::string> lines() {
        std::vector<std::string> out;
        std::ifstream in("log/program.log.20240502");
        const std::string marker = " INFO sdk_core::dorvi::models::stock::order_result] ";
        for (std::string line; std::getline(in, line);) {
            // Decoded output is at most three quarters of the input length, so a buffer as long as
            // the line always has room.
            std::string record(line.size(), '\0');
            const int n =
                EVP_DecodeBlock(reinterpret_cast<unsigned char*>(record.data()),
                                reinterpret_cast<const unsigned char*>(line.data()), static_cast<int>(line.size()));
            // EVP_DecodeBlock returns -1 on malformed input, which clamps to an empty record here.
            // Its count includes the zero bytes it writes for '=' padding, and the loop below
            // strips them.
            record.resize(static_cast<std::size_t>(std::max(n, 0)));
            while (!record.empty() && record.back() == '\0') record.pop_back();
            const auto at = record.find(marker);
            if (at != std::string::npos) out.push_back(record.substr(at + marker.size()));
        }
        return out;
    }

    std::filesystem::path old_cwd_, dir_;
    std::optional<sdk_core::clock::ScopedFakeClock> clock_;
};

TEST_F(MarketTypeLog, UnmappedCodesAreLoggedOnce) {
    // Four of these five calls produce the four expected lines, in call order. The absent-session
    // call writes nothing. The absent-line call is logged with lino=0 and classed as undefined.
    market_type_of(1, 10, 0, std::nullopt);            // unsupported
    market_type_of(2, 0, 0, std::nullopt);             // undefined
    // The mark only settles the result, EmgOdd here. The line is still written from the numbers
    // alone, as undefined with domn=5.
    market_type_of(5, 20, 0, "TAIEMG");                // still written although TAIEMG decides
    market_type_of(1, 0, std::nullopt, std::nullopt);  // absent session: no line, Common by the numbers
    market_type_of(1, std::nullopt, 1, std::nullopt);  // absent line: the numbers' line, with 0
    sdk_core::logging::reset_logging_for_testing();
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "unsupported MarketType. domn=1, lino=10, sess=0",
                           "undefined MarketType. domn=2, lino=0, sess=0",
                           "undefined MarketType. domn=5, lino=20, sess=0",
                           "undefined MarketType. domn=1, lino=0, sess=1",
                       }));
}

TEST(OrderResultRecord, DerivedFields) {
    struct Case {
        const char* patch;
        std::optional<std::int32_t> status;
        bool pre_order;
    };
    // From these rows: ttst 14 and 104 both give status 4, while -14 and 30 are passed through
    // unchanged. Without ttst, txst supplies the status, and txst 0 also sets is_pre_order. With
    // neither key the status is absent and the record is not a pre-order.
    const Case status_cases[] = {
        {R"({"ttst":14})", 4, false},
        {R"({"ttst":104,"txst":0})", 4, true},
        {R"({"ttst":-14})", -14, false},
        {R"({"ttst":30})", 30, false},
        {R"({"txst":10})", 10, false},
        {R"({"txst":0})", 0, true},
        {R"({"ttst":null})", std::nullopt, false},
    };
    for (const auto& c : status_cases) {
        const auto r = decode_result(c.patch);
        EXPECT_EQ(r.status, c.status) << c.patch;
        EXPECT_EQ(r.is_pre_order, c.pre_order) << c.patch;
    }
    // last_time prefers tttm over txtm and falls back to the empty string when both are missing.
    // error_message prefers txec over ttec but stays absent when both are missing.
    EXPECT_EQ(decode_result(R"({"txtm":"09:00"})").last_time, "09:00");
    EXPECT_EQ(decode_result(R"({"txtm":"09:00","tttm":"10:00"})").last_time, "10:00");
    EXPECT_EQ(decode_result().last_time, "");
    EXPECT_EQ(decode_result(R"({"ttec":"b","txec":"a"})").error_message, "a");
    EXPECT_EQ(decode_result(R"({"ttec":"b"})").error_message, "b");
    EXPECT_FALSE(decode_result().error_message);
    // Unknown codes do not fail the decode: buy_sell becomes UnDefined, and price code 15 becomes
    // PriceType::UnSupported.
    EXPECT_EQ(decode_result(R"({"losh":7,"txpt":15,"txcn":3,"txtr":5})").buy_sell, BSAction::UnDefined);
    EXPECT_EQ(decode_result(R"({"txpt":15})").price_type, PriceType::UnSupported);
}

TEST(OrderResultRecord, MoneyIsRoundedAndSaturated) {
    struct Case {
        const char* txem;
        std::optional<std::int64_t> expected;
    };
    // Halves round away from zero: 1234.5 gives 1235 and -2.5 gives -3. Values beyond the int64
    // range saturate. 9223372036854775807 is read as the double 2^63, which is one past the
    // maximum, so it saturates too. A null txem leaves filled_money absent.
    const Case cases[] = {
        {"1234.5", 1235},
        {"-2.5", -3},
        {"2.4999", 2},
        {"100", 100},
        {"1e30", std::numeric_limits<std::int64_t>::max()},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-1e30", std::numeric_limits<std::int64_t>::min()},
        {"null", std::nullopt},
    };
    // The txem literal is spliced into the patch text as-is, which lets the "null" row delete the
    // key.
    for (const auto& c : cases)
        EXPECT_EQ(decode_result((std::string(R"({"txem":)") + c.txem + "}").c_str()).filled_money, c.expected)
            << c.txem;
}

TEST(OrderResultRecord, ChangeHistoryNeverFailsTheResult) {
    struct Case {
        const char* value;
        std::optional<std::size_t> entries;  // absent: no history
    };
    const char* entry = R"({"tttm":"t"})";
    const std::string one = std::string("[") + entry + "]";
    // The history may be an object holding an XBFTXSTTS list, or a one-element array wrapping such
    // a list. Its entries may be objects or 6-element arrays with the time second. Any bad entry
    // drops the whole history but never the record: a missing tttm, a fractional ttov, an array of
    // 5 or 7 elements, or an object where the list belongs.
    const Case cases[] = {
        {R"({"XBFTXSTTS":[]})", 0},
        {R"({"XBFTXSTTS":[{"tttm":"t","other":1},["t2",null,null,null,null,null,null]]})", std::nullopt},
        {R"({"XBFTXSTTS":[{"tttm":"t"},[null,"t2",null,null,null,null]]})", 2},
        {R"({"XBFTXSTTS":null})", std::nullopt},
        {R"({})", std::nullopt},
        {R"(null)", std::nullopt},
        {R"(5)", std::nullopt},
        {R"("text")", std::nullopt},
        {R"([[{"tttm":"t"}]])", 1},
        {R"([])", std::nullopt},
        {R"([[], []])", std::nullopt},
        {R"({"XBFTXSTTS":[{"tttm":"a"},{"tttp":1},{"tttm":"c"}]})", std::nullopt},
        {R"({"XBFTXSTTS":[{"tttm":"a","ttov":1.5}]})", std::nullopt},
        {R"({"XBFTXSTTS":[[1,"t",1,1,1.0]]})", std::nullopt},
        {R"({"XBFTXSTTS":{"tttm":"t"}})", std::nullopt},
    };
    for (const auto& c : cases) {
        Json j = Json::parse(R"({"domn":1,"date":"d","lino":0,"sess":0,"txse":"1","comp":6460,"sett":"26"})");
        j["XBFTXSTTS"] = Json::parse(c.value);
        auto r = OrderResult::deserialize(j);
        ASSERT_TRUE(r) << c.value << ": " << r.error().message;
        // 99 stands in for an absent history, so that the mismatch shows in the failure message.
        if (c.entries)
            EXPECT_EQ(r->details ? r->details->size() : 99u, *c.entries) << c.value;
        else
            EXPECT_FALSE(r->details) << c.value;
    }
}

TEST(OrderDetailRecord, FunctionType50TurnsAmountsIntoPrices) {
    struct Case {
        const char* entry;
        std::optional<double> before_price, after_price, filled_money;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // For tttp 50, before_price is ttor/ttov, after_price is ttra/ttva, and filled_money is ttra.
    // A missing divisor leaves the dividend unchanged (1000.0, 2000.0), and a missing dividend
    // leaves the price absent. For other types, or no type, ttor and ttra are copied as-is and
    // filled_money is absent. A ttva of 0 gives infinity, as double division does.
    const Case cases[] = {
        {R"({"tttp":50,"tttm":"t","ttov":2000,"ttor":132000,"ttva":1000,"ttra":66000})", 66.0, 66.0, 66000.0},
        {R"({"tttp":10,"tttm":"t","ttov":2000,"ttor":132000,"ttva":1000,"ttra":66000})", 132000.0, 66000.0, {}},
        {R"({"tttp":50,"tttm":"t","ttor":1000.0,"ttra":2000.0})", 1000.0, 2000.0, 2000.0},
        {R"({"tttp":50,"tttm":"t","ttov":10,"ttor":1000.0,"ttva":20})", 100.0, {}, {}},
        {R"({"tttm":"t","ttra":2000.0})", {}, 2000.0, {}},
        {R"({"tttp":50,"tttm":"t","ttva":0,"ttra":2000.0})", {}, inf, 2000.0},
    };
    for (const auto& c : cases) {
        Json j = Json::parse(R"({"domn":1,"date":"d","lino":0,"sess":0,"txse":"1","comp":6460,"sett":"26"})");
        j["XBFTXSTTS"] = {{"XBFTXSTTS", Json::array({Json::parse(c.entry)})}};
        auto r = OrderResult::deserialize(j);
        ASSERT_TRUE(r && r->details && r->details->size() == 1) << c.entry;
        const OrderDetail& d = r->details->front();
        EXPECT_EQ(d.before_price, c.before_price) << c.entry;
        EXPECT_EQ(d.after_price, c.after_price) << c.entry;
        EXPECT_EQ(d.filled_money, c.filled_money) << c.entry;
    }
    // With both amount and quantity at zero, the division gives NaN instead of failing.
    auto nan = OrderDetail::from_hidden_list({OrderDetailHidden{50, "t", 0, 0, 0.0, 0.0}});
    EXPECT_TRUE(std::isnan(*nan.front().before_price));
    EXPECT_TRUE(OrderDetail::from_hidden_list({}).empty());
}

TEST(OrderResultReply, Readers) {
    const Json element = Json::parse(R"({"domn":1,"date":"d","lino":0,"sess":0,"txse":"1","comp":6460,"sett":"26"})");
    // A single result sits directly under XBFTXORD, with no inner repeat of the key.
    auto one = parse_order_result(Json{{"XBFTXORD", element}});
    ASSERT_TRUE(one);
    EXPECT_EQ(one->seq_no, "1");

    struct Case {
        Json reply;
        const char* display;
    };
    // A missing block gives the fixed no-data display text. A block that does not decode gives the
    // decoder's message wrapped between a fixed prefix and suffix.
    const Case single[] = {
        {Json::object(), "查無資料"},
        {Json{{"XBFTXORD", nullptr}},
         "回傳格式解析失敗, 原因 invalid type: null, expected struct OrderResultHidden 請洽所屬營業員"},
    };
    for (const auto& c : single) {
        auto r = parse_order_result(c.reply);
        ASSERT_FALSE(r) << c.reply;
        EXPECT_EQ(r.error().display(), c.display);
    }
    // For lists, an empty XBFTXORDS object counts as no data. The inner XBFTXORDS must be a
    // sequence, and a single undecodable element fails the whole list rather than being skipped.
    const Case lists[] = {
        {Json{{"XBFTXORDS", Json::object()}}, "查無資料"},
        {Json{{"XBFTXORDS", {{"XBFTXORDS", Json::object()}}}},
         "回傳格式解析失敗, 原因 invalid type: map, expected a sequence 請洽所屬營業員"},
        {Json{{"XBFTXORDS", {{"XBFTXORDS", {element, {{"domn", 1}}}}}}},
         "回傳格式解析失敗, 原因 missing field `date` 請洽所屬營業員"},
    };
    for (const auto& c : lists) {
        auto r = parse_order_results(c.reply);
        ASSERT_FALSE(r) << c.reply;
        EXPECT_EQ(r.error().display(), c.display);
    }
    // An empty inner list is an empty success, not the no-data failure.
    auto empty = parse_order_results(Json{{"XBFTXORDS", {{"XBFTXORDS", Json::array()}}}});
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    auto two = parse_order_results(Json{{"XBFTXORDS", {{"XBFTXORDS", {element, element}}}}});
    ASSERT_TRUE(two);
    EXPECT_EQ(two->size(), 2u);
}

TEST(BatchResultRecord, Forms) {
    // The extra key "more" is ignored. The numeric comp prints as the string "6460", as in
    // OrderResult.
    const Json object = Json::parse(
        R"({"_oxtp":15,"date":"2023/10/16","comp":6460,"sett":"26","txse":"11EE6BC3E189F02A8000000C29304663","more":1})");
    auto r = BatchResult::from_value(object);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(sdk_core::schema::pretty(*r),
              "BatchResult {\n    function_type: 15,\n    date: \"2023/10/16\",\n    branch_no: \"6460\",\n"
              "    account: \"26\",\n    batch_seq_no: \"11EE6BC3E189F02A8000000C29304663\",\n}");
    auto from_array =
        BatchResult::from_value(Json::parse(R"([15,"2023/10/16",6460,"26","11EE6BC3E189F02A8000000C29304663"])"));
    ASSERT_TRUE(from_array);
    EXPECT_EQ(sdk_core::schema::pretty(*from_array), sdk_core::schema::pretty(*r));

    struct Case {
        const char* json;
        const char* message;
    };
    // Type checks are strict in both directions here. The string "6460" is refused where a number
    // is expected, the number 15.5 and the overflowing 2147483648 are refused for an i32, and an
    // array must hold exactly 5 elements.
    const Case cases[] = {
        {R"({"_oxtp":15,"date":"d","comp":"6460","sett":"26","txse":"x"})",
         "invalid type: string \"6460\", expected f64"},
        {R"({"_oxtp":15.5,"date":"d","comp":6460,"sett":"26","txse":"x"})",
         "invalid type: floating point `15.5`, expected i32"},
        {R"({"_oxtp":2147483648,"date":"d","comp":6460,"sett":"26","txse":"x"})",
         "invalid value: integer `2147483648`, expected i32"},
        {R"({"_oxtp":"15","date":"d","comp":6460,"sett":"26","txse":"x"})",
         "invalid type: string \"15\", expected i32"},
        {R"({"_oxtp":15,"date":"d","comp":6460,"sett":"26"})", "missing field `txse`"},
        {R"({"_oxtp":15,"comp":6460,"sett":"26"})", "missing field `date`"},
        {R"([15,"d",6460,"26"])", "invalid length 4, expected struct BatchResult with 5 elements"},
        {R"([15,"d",6460,"26","x","y"])", "invalid length 6, expected fewer elements in array"},
        {R"(null)", "invalid type: null, expected struct BatchResult"},
    };
    for (const auto& c : cases) {
        auto failed = BatchResult::from_value(Json::parse(c.json));
        ASSERT_FALSE(failed) << c.json;
        EXPECT_EQ(failed.error().message, c.message);
    }
}

TEST(BatchResultRecord, ListReadersGiveEmptyListsForNoBlock) {
    const Json batch = Json::parse(R"({"_oxtp":15,"date":"d","comp":6460,"sett":"26","txse":"x"})");
    // Unlike the order-result readers, the batch readers give an empty list when the block is
    // missing or empty.
    EXPECT_TRUE(parse_batch_results(Json::object())->empty());
    EXPECT_TRUE(parse_batch_order_results(Json{{"XBFTXORDS", Json::object()}})->empty());
    EXPECT_EQ(parse_batch_results(Json{{"XBFTXORDS", {{"XBFTXORDS", {batch, batch}}}}})->size(), 2u);
    // A null inner list is still a failure, of kind ResponseParseError.
    auto null_list = parse_batch_results(Json{{"XBFTXORDS", {{"XBFTXORDS", nullptr}}}});
    ASSERT_FALSE(null_list);
    EXPECT_EQ(null_list.error().kind(), SdkError::Kind::ResponseParseError);
    // A batch record lacks domn, so reading it as an order result fails on that first required
    // field.
    auto bad_element = parse_batch_order_results(Json{{"XBFTXORDS", {{"XBFTXORDS", {batch}}}}});
    ASSERT_FALSE(bad_element);
    EXPECT_EQ(bad_element.error().display(), "回傳格式解析失敗, 原因 missing field `domn` 請洽所屬營業員");
}

// The key "extra" is ignored. txse is null and clor is absent, and both come out as None. fxpr
// 1e16 checks how a large price is written in the text form.
const char* kFill = R"({"date":"20231016","comp":6460,"sett":"26","comm":"x01","symb":"2330","losh":2,"txtr":10,
    "txse":null,"fxse":"f1","agpr":66,"agsh":1000,"fxpr":1e16,"fxtm":"09:30:00","extra":"ignored"})";

// losh 2 decodes as Sell and txtr 10 as DayTrade. agpr 66 prints as 66.0 because filled_avg_price
// is a floating-point field.
TEST(FilledDataRecord, FormsAndText) {
    auto fill = FilledData::from_value(Json::parse(kFill));
    ASSERT_TRUE(fill) << fill.error().message;
    const char* text = R"(FilledData {
    date: "20231016",
    branch_no: "6460",
    account: "26",
    order_no: "x01",
    stock_no: "2330",
    buy_sell: Sell,
    order_type: DayTrade,
    seq_no: None,
    filled_no: "f1",
    filled_avg_price: 66.0,
    filled_qty: 1000,
    filled_price: 1e16,
    filled_time: "09:30:00",
    user_def: None,
})";
    EXPECT_EQ(sdk_core::schema::pretty(*fill), text);
    auto from_array = FilledData::from_value(
        Json::parse(R"(["20231016",6460,"26","x01","2330",2,10,null,"f1",66,1000,1e16,"09:30:00",null])"));
    ASSERT_TRUE(from_array) << from_array.error().message;
    EXPECT_EQ(sdk_core::schema::pretty(*from_array), text);

    struct Case {
        const char* patch;
        const char* message;
    };
    // agsh is an i32 and refuses 1.5, and fxtm is required. Unknown codes (losh 9, txtr 13) decode
    // to UnDefined and UnSupported, and the loop appends their member names to "ok" so that the
    // row can check them.
    const Case cases[] = {
        {R"({"comp":"6460"})", "invalid type: string \"6460\", expected f64"},
        {R"({"losh":"1"})", "invalid type: string \"1\", expected i64"},
        {R"({"agsh":1.5})", "invalid type: floating point `1.5`, expected i32"},
        {R"({"fxtm":null})", "missing field `fxtm`"},
        {R"({"losh":9,"txtr":13})", "ok UnDefined UnSupported"},
        {R"({"txse":"s","clor":"c"})", "ok"},
    };
    for (const auto& c : cases) {
        Json j = Json::parse(kFill);
        j.merge_patch(Json::parse(c.patch));
        auto r = FilledData::from_value(j);
        std::string got = r ? "ok" : r.error().message;
        if (r && r->buy_sell == BSAction::UnDefined)
            got += std::string(" ") + std::string(sdk_core::schema::member_name(r->buy_sell)) + " " +
                   std::string(sdk_core::schema::member_name(r->order_type));
        EXPECT_EQ(got, c.message) << c.patch;
    }
    // Arrays of 13 and 15 elements are both refused. Either length message is accepted for either
    // input, so the check does not pin which message belongs to which array.
    for (const char* json : {R"(["20231016",6460,"26","x01","2330",2,10,null,"f1",66,1000,1,"t"])",
                             R"(["20231016",6460,"26","x01","2330",2,10,null,"f1",66,1000,1,"t",null,1])"}) {
        auto r = FilledData::from_value(Json::parse(json));
        ASSERT_FALSE(r);
        EXPECT_TRUE(r.error().message == "invalid length 13, expected struct FilledData with 14 elements" ||
                    r.error().message == "invalid length 15, expected fewer elements in array")
            << r.error().message;
    }
}

TEST(FilledDataRecord, HistoryReply) {
    const Json fill = Json::parse(kFill);
    struct Case {
        Json reply;
        const char* outcome;  // "n items" or the display text
    };
    // Only a reply that is not an object fails outright, with the wrapped decoder text. A missing
    // block, a null block or an empty block object each give the no-data text.
    const Case cases[] = {
        {Json{{"XBFTXFILS", {{"XBFTXFILS", {fill, fill}}}}}, "2 items"},
        {Json{{"XBFTXFILS", {{"XBFTXFILS", Json::array()}}}}, "0 items"},
        {Json::array({1, 2}),
         "回傳格式解析失敗, 原因 invalid length 2, expected fewer elements in array 請洽所屬營業員"},  // not a
                                                                                                       // FilledResponse
                                                                                                       // at all: a
                                                                                                       // failure, never
                                                                                                       // an empty
                                                                                                       // success
        {Json::object(), "查無資料"},
        {Json{{"XBFTXFILS", nullptr}}, "查無資料"},
        {Json{{"XBFTXFILS", Json::object()}}, "查無資料"},
        {Json{{"XBFTXFILS", {{"XBFTXFILS", "x"}}}},
         "回傳格式解析失敗, 原因 invalid type: string \"x\", expected a sequence 請洽所屬營業員"},
        {Json{{"XBFTXFILS", {{"XBFTXFILS", {fill, {{"date", "d"}}}}}}},
         "回傳格式解析失敗, 原因 missing field `comp` 請洽所屬營業員"},
    };
    for (const auto& c : cases) {
        auto r = parse_filled_history(c.reply);
        const std::string got = r ? std::to_string(r->size()) + " items" : r.error().display();
        EXPECT_EQ(got, c.outcome) << c.reply;
    }
}

// The gauges sit four levels deep: an XBIFSINSS object holding an XBIFSINSS array whose one
// element holds an XPIGAUGES object with the XPIGAUGES list.
Json gauge_reply(const Json& gauges) {
    return Json{{"XBIFSINSS", {{"XBIFSINSS", Json::array({{{"XPIGAUGES", {{"XPIGAUGES", gauges}}}}})}}}};
}

TEST(QuotaRecords, GaugeSelectionAndMerge) {
    const Json margin = Json::parse(
        R"({"ggno":3,"symb":"2330","ggdd":"20231016","ggso":null,"ggsr":5,"gglo":6,"gglr":7,"gglx":60,"ggsx":90})");
    const Json first = Json::parse(R"({"ggno":1,"ggdd":"20231016","ggso":1000,"ggif":0})");
    const Json second =
        Json::parse(R"({"ggno":2,"symb":"2330","ggdd":"20231017","ggso":0,"ggsr":500,"gglo":1,"ggif":5})");
    const Json broken = Json::parse(R"({"ggno":4,"ggso":1})");

    // The margin reader takes gauge number 3. Its null ggso comes out as None, and ggsr, gglo,
    // gglr, gglx and ggsx fill the remaining fields in that order.
    auto quota = parse_margin_short_quota(gauge_reply({first, margin, second}));
    ASSERT_TRUE(quota) << quota.error().display();
    EXPECT_EQ(sdk_core::schema::pretty(*quota),
              "MarginShortQuota {\n    stock_no: \"2330\",\n    date: \"20231016\",\n    shortsell_orig_quota: None,\n"
              "    shortsell_tradable_quota: 5,\n    margin_orig_quota: 6,\n    margin_tradable_quota: 7,\n"
              "    margin_ratio: 60,\n    short_ratio: 90,\n}");

    // The day-trade reader merges gauges 1 and 2. Gauge 1 gives the date 20231016, ggso 1000 and
    // ggif 0. Gauge 2 gives ggsr 500 as the tradable quota and gglo 1 as precollect_single.
    // Neither its symb, its date nor its ggif 5 is used, so stock_no stays None.
    auto info = parse_daytrade_stock_info(gauge_reply({first, margin, second}));
    ASSERT_TRUE(info) << info.error().display();
    EXPECT_EQ(sdk_core::schema::pretty(*info),
              "DayTradeStockInfo {\n    stock_no: None,\n    date: \"20231016\",\n    daytrade_orig_quota: 1000,\n"
              "    daytrade_tradable_quota: 500,\n    precollect_single: 1,\n    precollect_accumulate: None,\n"
              "    status: 0,\n}");

    struct Case {
        Json reply;
        const char* margin;    // display text of the margin reader's failure, or "ok"
        const char* daytrade;  // the same for the day-trade reader
    };
    // A reply without any gauge that a reader needs gives a second fixed no-data text. A malformed
    // gauge fails only the reader that decodes it: gauge 4 without ggdd fails the day-trade
    // reader, and a second gauge 3 with an out-of-range gglx fails the margin reader. A missing or
    // non-integer ggno, a non-object gauge or a non-list gauge block fails both.
    const Case cases[] = {
        {Json::object(), "查無資料", "查無資料"},
        {Json{{"XBIFSINSS", {{"XBIFSINSS", Json::array()}}}}, "查無資料", "查無資料"},
        {gauge_reply(Json::array()), "無資料", "無資料"},
        {gauge_reply(Json::array({margin})), "ok", "無資料"},
        {gauge_reply(Json::array({first})), "無資料", "ok"},
        {gauge_reply({first, second, broken}), "無資料", "missing field `ggdd`"},
        {gauge_reply({margin, {{"ggno", 3}, {"ggdd", "d"}, {"gglx", 3000000000LL}}}),
         "invalid value: integer `3000000000`, expected i32", "無資料"},
        {gauge_reply({margin, Json::parse(R"({"ggno":3,"ggdd":"d","ggso":1.5})")}),
         "invalid type: floating point `1.5`, expected i64", "無資料"},
        {gauge_reply({margin, {{"symb", "x"}}}), "missing field `ggno`", "missing field `ggno`"},
        {gauge_reply({margin, {{"ggno", "3"}}}), "invalid type: string \"3\", expected i64",
         "invalid type: string \"3\", expected i64"},
        {gauge_reply({margin, 7}), "invalid type: integer `7`, expected a map",
         "invalid type: integer `7`, expected a map"},
        {gauge_reply(Json::object()), "invalid type: map, expected a sequence",
         "invalid type: map, expected a sequence"},
    };
    for (const auto& c : cases) {
        auto m = parse_margin_short_quota(c.reply);
        auto d = parse_daytrade_stock_info(c.reply);
        EXPECT_EQ(m ? std::string("ok") : m.error().display(), c.margin) << c.reply;
        EXPECT_EQ(d ? std::string("ok") : d.error().display(), c.daytrade) << c.reply;
    }
    // undecodable gauges are reported with the decoder's text alone
    auto failed = parse_daytrade_stock_info(gauge_reply({first, second, broken}));
    // This kind differs from the ResponseParseError that the list readers report for a bad block.
    EXPECT_EQ(failed.error().kind(), SdkError::Kind::OtherError);
}

TEST(ModificationRecords, Constructors) {
    struct Case {
        std::optional<std::string> price;
        std::optional<PriceType> type;
        std::optional<PriceType> expected_type;
    };
    // A price given without a type implies Limit. A type given is kept, even next to a price, and
    // with neither the new type stays absent. The separate price_type argument is stored
    // unchanged, and asty is always "1".
    const Case cases[] = {
        {"66", std::nullopt, PriceType::Limit},
        {std::nullopt, std::nullopt, std::nullopt},
        {std::nullopt, PriceType::Market, PriceType::Market},
        {"66", PriceType::LimitUp, PriceType::LimitUp},
    };
    for (const auto& c : cases) {
        const auto m = ModifyPrice::make("s1", "o1", "20231016", "2330", PriceType::Market, c.price, c.type);
        EXPECT_EQ(m.new_price, c.price);
        EXPECT_EQ(m.new_price_type, c.expected_type);
        EXPECT_EQ(m.asty, "1");
        EXPECT_EQ(m.price_type, PriceType::Market);
    }
    // An empty order number is accepted and kept. debug gives the single-line text form, where
    // pretty gives the multi-line one.
    const auto q = ModifyQuantity::make("s1", "", "20231016", MarketType::Odd, "2330", 999);
    EXPECT_EQ(sdk_core::schema::debug(q),
              R"(ModifyQuantity { txse: "s1", order_no: "", date: "20231016", asty: "1", market_type: Odd, )"
              R"(stock_no: "2330", new_quantity: 999 })");
}

TEST(FutOptOrderRecord, ConstructorStampsTheOrder) {
    using namespace std::chrono;
    using sdk_core::models::futopt::FutOptOrder;
    // 2024-01-31 23:30 UTC is already 1 February at +08:00
    sdk_core::clock::ScopedFakeClock clock(sys_days{2024y / January / 31} + 23h + 30min, 8h);
    // make stamps oxtp NewOrder, market TAIMEX for this option and the date of the clock's +08:00
    // day. The optional second leg and user_def print as None.
    const auto o =
        FutOptOrder::make(FutOptMarketType::Option, FutOptPriceType::Limit, TimeInForce::ROD, FutOptOrderType::Auto,
                          BSAction::Buy, "TXO20000E4", std::nullopt, std::nullopt, 1, "530", std::nullopt);
    EXPECT_EQ(sdk_core::schema::pretty(o), R"(FutOptOrder {
    oxtp: NewOrder,
    market_type: Option,
    date: "20240201",
    buy_sell: Buy,
    symbol: "TXO20000E4",
    market: "TAIMEX",
    price_type: Limit,
    price: "530",
    lot: 1,
    time_in_force: ROD,
    order_type: Auto,
    symbol2: None,
    buy_sell2: None,
    user_def: None,
})");
}

}  // namespace
}  // namespace stock_records_test
