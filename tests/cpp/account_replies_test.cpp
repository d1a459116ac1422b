// Stock account replies: inventories, gains, the realised summary, settlements, the bank balance
// and maintenance - the decode rules each reply singles out, their failures and text forms, and
// how decoding failures of these records show the value met.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "clock/clock.hpp"
#include "models/stock/bank_remain.hpp"
#include "models/stock/batch_result.hpp"
#include "models/stock/filled.hpp"
#include "models/stock/gains.hpp"
#include "models/stock/inventory.hpp"
#include "models/stock/maintenance.hpp"
#include "models/stock/margin_loan_quota.hpp"
#include "models/stock/order_result.hpp"
#include "models/stock/settlement.hpp"
#include "schema/text_form.hpp"

namespace account_replies_test {
namespace {

using namespace sdk_core::models::stock;
using sdk_core::Json;
using sdk_core::domain::BSAction;
using sdk_core::domain::OrderType;
using sdk_core::domain::SdkError;

constexpr const char* kParse = "回傳格式解析失敗, 原因 ";
constexpr const char* kParseEnd = " 請洽所屬營業員";

// Builds the full display expected for a reply parse failure, decoder text in the middle, for
// example parse_error("missing field `fsde`") for a position whose odd-lot key was removed.
std::string parse_error(const std::string& text) { return kParse + text + kParseEnd; }

// Collapses a result into one comparable string, so every expectation can compare text and gtest
// prints the reason when a result is unexpectedly an error.
template <class R>
std::string failure(const R& result) {
    // "ok" stands for success; on failure the error's display is used, which for these replies
    // already carries any parse prefix and suffix.
    return result ? std::string("ok") : result.error().display();
}

// ---- inventories ----

Json position(const char* patch = "{}") {
    // Every quantity key gets its own number, so each decoded field can be traced back to its key:
    // fsda 1 becomes lastday_qty, fscm 9 becomes sell_value, and fsde 11 to fscn 19 fill the
    // odd-lot block, as the text form test shows field by field.
    Json j = Json::parse(R"({"date":"20240102","ptid":"26","comp":6460,"symb":"2330","fsno":0,
        "fsda":1,"fsdo":2,"fsdr":3,"fsdm":4,"fsdz":5,"fsca":6,"fsco":7,"fscr":8,"fscm":9,
        "fsde":11,"fsdb":12,"fsdv":13,"fsdn":14,"fsdw":15,"fsce":16,"fscb":17,"fscv":18,"fscn":19})");
    j.merge_patch(Json::parse(patch));
    return j;
}

// Sets the key directly, so a null value stays in the object instead of deleting the key as
// merge_patch would.
Json with(Json j, const char* key, const Json& value) {
    j[key] = value;
    return j;
}

// Wraps a position list in the XBFTXACC / XBBACCFSS / XBBACCFSS nesting that parse_inventories
// reads the list from.
Json inventory_reply(const Json& list) { return {{"XBFTXACC", {{"XBBACCFSS", {{"XBBACCFSS", list}}}}}}; }

// fsno picks the order type: 0 Stock, 3 Margin, 10 DayTrade, 13 UnSupported, anything unknown
// UnDefined; only Stock keeps the odd-lot figures, every other type gets a zeroed odd block while
// the round-lot figures stay.
TEST(Inventories, OddLotsAreKeptForStockHoldingsOnly) {
    struct Case {
        int fsno;
        OrderType type;
        std::int32_t odd_lastday;
    } cases[] = {{0, OrderType::Stock, 11},
                 {3, OrderType::Margin, 0},
                 {10, OrderType::DayTrade, 0},
                 {13, OrderType::UnSupported, 0},
                 {99, OrderType::UnDefined, 0}};
    // Each case patches only fsno, so the numeric comp 6460 must come back as the text branch_no
    // "6460" and ptid as the account.
    for (const auto& c : cases) {
        auto list = parse_inventories(
            inventory_reply(Json::array({position(("{\"fsno\":" + std::to_string(c.fsno) + "}").c_str())})));
        ASSERT_TRUE(list) << failure(list);
        ASSERT_EQ(list->size(), 1u);
        const Inventory& inv = list->front();
        EXPECT_EQ(inv.order_type, c.type) << c.fsno;
        EXPECT_EQ(inv.odd.lastday_qty, c.odd_lastday) << c.fsno;
        // When odd lots are kept, odd.sell_value comes from fscn, which position sets to 19.
        EXPECT_EQ(inv.odd.sell_value, c.odd_lastday ? 19 : 0) << c.fsno;
        EXPECT_EQ(inv.lastday_qty, 1);
        EXPECT_EQ(inv.sell_value, 9);
        EXPECT_EQ(inv.branch_no, "6460");
        EXPECT_EQ(inv.account, "26");
    }
}

TEST(Inventories, AbsentListsAreEmptyAndBadElementsFailTheWholeList) {
    // A missing wrapper, a null or empty wrapper, an array where the middle object is expected,
    // and an empty inner list all decode to an empty list rather than an error.
    for (const char* reply : {R"({})", R"({"XBFTXACC":null})", R"({"XBFTXACC":{}})", R"({"XBFTXACC":{"XBBACCFSS":[]}})",
                              R"({"XBFTXACC":{"XBBACCFSS":{"XBBACCFSS":[]}}})"}) {
        auto list = parse_inventories(Json::parse(reply));
        ASSERT_TRUE(list) << reply << ": " << failure(list);
        EXPECT_TRUE(list->empty()) << reply;
    }
    // Each case puts one or more bad elements in an otherwise good list; the whole call fails with
    // the decoder text of the first problem met, so the third element's bad ptid is never reported
    // and, with several keys missing, only `date` is named.
    struct Case {
        Json list;
        std::string message;
    } cases[] = {
        {Json::array({position(R"({"comp":"6460"})")}), parse_error(R"(invalid type: string "6460", expected f64)")},
        {Json::array({position(R"({"fsda":5.5})")}), parse_error("invalid type: floating point `5.5`, expected i32")},
        {Json::array({position(R"({"fsda":"5"})")}), parse_error(R"(invalid type: string "5", expected i32)")},
        {Json::array({with(position(), "fsda", nullptr)}), parse_error("invalid type: null, expected i32")},
        {Json::array({position(R"({"fsda":2147483648})")}),
         parse_error("invalid value: integer `2147483648`, expected i32")},
        {Json::array({position(R"({"fsde":null})")}), parse_error("missing field `fsde`")},
        {Json::array({position(R"({"date":null,"fsde":null,"fscn":null})")}), parse_error("missing field `date`")},
        {Json::array({position(R"({"fsde":"x"})")}), parse_error(R"(invalid type: string "x", expected i32)")},
        {Json::array({Json::array({"20240102", "26", 6460, "2330", 0})}),
         parse_error("invalid type: sequence, expected struct InventoryInner")},
        {Json::array({position(), position(R"({"symb":1})"), position(R"({"ptid":2})")}),
         parse_error("invalid type: integer `1`, expected a string")},
        {Json::parse(R"({"a":1})"), parse_error("invalid type: map, expected a sequence")},
    };
    // Every bad list goes through the same wrapper, so failures come out with the parse prefix and
    // suffix.
    for (const auto& c : cases) EXPECT_EQ(failure(parse_inventories(inventory_reply(c.list))), c.message) << c.list;
    // A reply that is not the wrapper record fails with the decoder's text alone.
    EXPECT_EQ(failure(parse_inventories(Json::array())),
              "invalid length 0, expected struct InventoryResponse with 1 element");
}

// A negative quantity and the i32 maximum are accepted as they are, and an unknown key with
// arbitrary nested content is ignored.
TEST(Inventories, ExtremesOfTheQuantitiesAndExtraKeysDecode) {
    auto list = parse_inventories(
        inventory_reply(Json::array({position(R"({"fsda":-1,"fscm":2147483647,"zzzz":{"bad":[1,"x"]}})")})));
    ASSERT_TRUE(list) << failure(list);
    EXPECT_EQ(list->front().lastday_qty, -1);
    EXPECT_EQ(list->front().sell_value, 2147483647);
}

// The odd-lot record is printed nested one level deeper, with its own type name and trailing
// commas after every field.
TEST(Inventories, TextFormShowsTheOddLotsNested) {
    auto list = parse_inventories(inventory_reply(Json::array({position()})));
    ASSERT_TRUE(list) << failure(list);
    EXPECT_EQ(sdk_core::schema::pretty(list->front()), R"(Inventory {
    date: "20240102",
    account: "26",
    branch_no: "6460",
    stock_no: "2330",
    order_type: Stock,
    lastday_qty: 1,
    buy_qty: 2,
    buy_filled_qty: 3,
    buy_value: 4,
    today_qty: 5,
    tradable_qty: 6,
    sell_qty: 7,
    sell_filled_qty: 8,
    sell_value: 9,
    odd: InventoryOdd {
        lastday_qty: 11,
        buy_qty: 12,
        buy_filled_qty: 13,
        buy_value: 14,
        today_qty: 15,
        tradable_qty: 16,
        sell_qty: 17,
        sell_filled_qty: 18,
        sell_value: 19,
    },
})");
}

// ---- unrealised gains ----

Json unrealized_reply(const Json& list) {
    // Unrealised records sit under XBBASLDRS / XBBASLDRS, an array whose first entry holds
    // XBBASSETS / XBBASSETS with the record list.
    return {{"XBBASLDRS", {{"XBBASLDRS", Json::array({{{"XBBASSETS", {{"XBBASSETS", list}}}}})}}}};
}

// The positional form lists the values in the object form's key order; tradable_qty holds
// 2147483648, which is beyond i32, so that field is wider than the profit and loss fields.
TEST(Unrealized, ObjectAndArrayFormsGiveTheSameRecord) {
    const Json object = Json::parse(R"({"date":"20240102","sett":"26","comp":6460,"symb":"2330","losh":1,"astr":0,
        "aspr":10,"asvs":2147483648,"assh":5,"jodo30060":100,"joco30060":0})");
    const Json array = Json::parse(R"(["20240102","26",6460,"2330",1,0,10,2147483648,5,100,0])");
    auto list = parse_unrealized(unrealized_reply(Json::array({object, array})));
    ASSERT_TRUE(list) << failure(list);
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ(sdk_core::schema::pretty((*list)[0]), sdk_core::schema::pretty((*list)[1]));
    // losh 1 reads as Buy, astr 0 as Stock, and the integer aspr 10 becomes the float cost_price
    // printed as 10.0.
    EXPECT_EQ(sdk_core::schema::pretty((*list)[0]), R"(UnrealizedData {
    date: "20240102",
    branch_no: "6460",
    account: "26",
    stock_no: "2330",
    buy_sell: Buy,
    order_type: Stock,
    cost_price: 10.0,
    tradable_qty: 2147483648,
    today_qty: 5,
    unrealized_profit: 100,
    unrealized_loss: 0,
})");
    // The positional form must have exactly eleven elements, the profit must fit an i32, and a
    // price given as text is refused.
    struct Case {
        const char* element;
        std::string message;
    } cases[] = {
        {R"(["20240102","26",6460,"2330",1,0,10,1,5,100])",
         "invalid length 10, expected struct Unrealized with 11 elements"},
        {R"(["20240102","26",6460,"2330",1,0,10,1,5,2147483648,0])",
         "invalid value: integer `2147483648`, expected i32"},
        {R"(["20240102","26",6460,"2330",1,0,"10",1,5,1,0])", R"(invalid type: string "10", expected f64)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failure(parse_unrealized(unrealized_reply(Json::array({Json::parse(c.element)})))),
                  parse_error(c.message));
    // Only the first entry of the inner list is looked at.
    Json two = unrealized_reply(Json::array({object}));
    // The appended second outer entry holds two more records, yet the result still has one record:
    // only the first outer entry is read.
    two["XBBASLDRS"]["XBBASLDRS"].push_back({{"XBBASSETS", {{"XBBASSETS", Json::array({object, object})}}}});
    auto first = parse_unrealized(two);
    ASSERT_TRUE(first) << failure(first);
    EXPECT_EQ(first->size(), 1u);
    // An empty outer list is success, not the no-data error.
    EXPECT_EQ(failure(parse_unrealized(Json::parse(R"({"XBBASLDRS":{"XBBASLDRS":[]}})"))), "ok");
}

// ---- realised gains and their summary ----

Json trade(const char* symbol, int side, int type, int qty, double price, const Json& details,
           const char* account = "26") {
    // One realised trade: losh is the side, opsh the quantity, oppr the price, astr the order
    // type, and XBBOPAST the detail list carrying profit and loss.
    return {{"date", "20240102"}, {"comp", 6460},  {"sett", account}, {"symb", symbol},     {"losh", side},
            {"opsh", qty},        {"oppr", price}, {"astr", type},    {"XBBOPAST", details}};
}

Json realized_member(const Json& list) {
    // Wraps a trade list as the member the realised parsers take: XBBOPACCS is an array whose
    // first entry holds XBBOPRNSS / XBBOPRNSS.
    return {{"XBBOPACCS", Json::array({{{"XBBOPRNSS", {{"XBBOPRNSS", list}}}}})}};
}

// Profit comes from jodo10060 and loss from joco10060 of the first detail; a null or missing key
// gives 0, the positional form is [profit, loss], later details are ignored, and an empty detail
// list gives 0 and 0.
TEST(Realized, ProfitAndLossComeFromTheFirstDetailOnly) {
    struct Case {
        const char* details;
        std::int32_t profit, loss;
    } cases[] = {
        {R"([{"jodo10060":1200}])", 1200, 0},
        {R"([{"jodo10060":null,"joco10060":300}])", 0, 300},
        {R"([{"jodo10060":1,"joco10060":2},{"jodo10060":50,"joco10060":60}])", 1, 2},
        {R"([[null,50]])", 0, 50},
        {R"([])", 0, 0},
    };
    for (const auto& c : cases) {
        Json reply = {
            {"XBBOPACCS", realized_member(Json::array({trade("2330", 1, 0, 1000, 10, Json::parse(c.details))}))}};
        auto list = parse_realized(reply);
        ASSERT_TRUE(list) << c.details << ": " << failure(list);
        EXPECT_EQ(list->front().realized_profit, c.profit) << c.details;
        EXPECT_EQ(list->front().realized_loss, c.loss) << c.details;
    }
    // A one-element positional detail, a null detail list and a fractional profit each fail the
    // reply with a parse error.
    for (const char* bad : {R"([[50]])", "null", R"([{"jodo10060":1.5}])"}) {
        Json reply = {{"XBBOPACCS", realized_member(Json::array({trade("2330", 1, 0, 1, 10, Json::parse(bad))}))}};
        EXPECT_NE(failure(parse_realized(reply)).find(kParse), std::string::npos) << bad;
    }
}

// Rows follow the first appearance of each stock, side and order type. Trades one and three merge
// despite different accounts: filled_qty 1000+2000 = 3000, the quantity-weighted price (1000*10 +
// 2000*13)/3000 = 12.0, and profit minus loss (500-0) + (0-200) = 300.
TEST(RealizedSummary, GroupsByStockSideAndOrderType) {
    const Json list = Json::array({
        trade("2330", 1, 0, 1000, 10.0, Json::parse(R"([{"jodo10060":500,"joco10060":0}])")),
        trade("2330", 2, 0, 500, 11.0, Json::parse(R"([{"joco10060":500}])")),
        trade("2330", 1, 0, 2000, 13.0, Json::parse(R"([{"jodo10060":0,"joco10060":200}])"), "other"),
        trade("2330", 1, 10, 100, 10.0, Json::parse(R"([])")),
        trade("2317", 7, 99, 1, 1.0, Json::parse(R"([])")),
    });
    // The dates given are copied into every row rather than taken from the trades.
    auto rows = parse_realized_summary(realized_member(list), "20240102", "20240103");
    ASSERT_TRUE(rows) << failure(rows);
    ASSERT_EQ(rows->size(), 4u);
    const RealizedSummary& bought = (*rows)[0];
    EXPECT_EQ(bought.filled_qty, 3000);
    EXPECT_DOUBLE_EQ(bought.filled_avg_price, 12.0);
    EXPECT_EQ(bought.realized_profit_and_loss, 300);
    EXPECT_EQ(bought.account, "26");  // the group's first record
    EXPECT_EQ((*rows)[1].buy_sell, BSAction::Sell);
    // The sell group has only a loss of 500, so its net is -500.
    EXPECT_EQ((*rows)[1].realized_profit_and_loss, -500);
    EXPECT_EQ((*rows)[2].order_type, OrderType::DayTrade);
    // Side 7 is not a known side and falls to UnDefined, still forming its own row.
    EXPECT_EQ((*rows)[3].buy_sell, BSAction::UnDefined);
    for (const auto& row : *rows) {
        EXPECT_EQ(row.start_date, "20240102");
        EXPECT_EQ(row.end_date, "20240103");
    }
    EXPECT_EQ(sdk_core::schema::pretty(bought), R"(RealizedSummary {
    start_date: "20240102",
    end_date: "20240103",
    branch_no: "6460",
    account: "26",
    stock_no: "2330",
    buy_sell: Buy,
    order_type: Stock,
    filled_qty: 3000,
    filled_avg_price: 12.0,
    realized_profit_and_loss: 300,
})");
}

TEST(RealizedSummary, QuantitiesThatCancelOutOrOverflow) {
    // A single zero-quantity trade makes the average 0/0, which is NaN rather than an error.
    auto zero =
        parse_realized_summary(realized_member(Json::array({trade("2330", 1, 0, 0, 10, Json::array())})), "d", "d");
    ASSERT_TRUE(zero) << failure(zero);
    EXPECT_TRUE(std::isnan(zero->front().filled_avg_price));
    // Quantities 5 and -5 sum to zero while the weighted sum is 5*10 - 5*20 = -50, so the average
    // is -50/0, an infinity.
    auto opposite = parse_realized_summary(realized_member(Json::array({trade("2330", 1, 0, 5, 10, Json::array()),
                                                                        trade("2330", 1, 0, -5, 20, Json::array())})),
                                           "d", "d");
    ASSERT_TRUE(opposite) << failure(opposite);
    EXPECT_TRUE(std::isinf(opposite->front().filled_avg_price));
    // A 32-bit quantity sum that would wrap fails instead of giving a wrong figure.
    const int max = std::numeric_limits<std::int32_t>::max();
    // The i32 maximum plus one cannot be held; the failure is a ResponseParseError and its text
    // names the stock of the group.
    auto overflow = parse_realized_summary(realized_member(Json::array({trade("2330", 1, 0, max, 1, Json::array()),
                                                                        trade("2330", 1, 0, 1, 1, Json::array())})),
                                           "d", "d");
    ASSERT_FALSE(overflow);
    EXPECT_EQ(overflow.error().kind(), SdkError::Kind::ResponseParseError);
    EXPECT_NE(overflow.error().display().find("2330"), std::string::npos);
}

TEST(RealizedSummary, NoTradeListIsEmptyTarget) {
    // No XBBOPACCS, an empty XBBOPACCS array, or an entry without XBBOPRNSS count as an empty
    // target, a different error kind from a parse failure.
    for (const char* member : {R"({})", R"({"XBBOPACCS":[]})", R"({"XBBOPACCS":[{}]})"}) {
        auto rows = parse_realized_summary(Json::parse(member), "d", "d");
        ASSERT_FALSE(rows) << member;
        EXPECT_EQ(rows.error().kind(), SdkError::Kind::EmptyTargetResponseError) << member;
    }
    EXPECT_EQ(failure(parse_realized_summary(std::nullopt, "d", "d")), "查無資料");
    // A present but empty trade list is success with no rows, unlike a missing member.
    auto empty = parse_realized_summary(realized_member(Json::array()), "d", "d");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    EXPECT_EQ(failure(parse_realized_summary(realized_member(Json::object()), "d", "d")),
              parse_error("invalid type: map, expected a sequence"));
}

// ---- settlements ----

Json settlement_member(const Json& days, const Json& comp = 6460) {
    // A settlement member: ptid is the account text, comp the numeric branch, XBBOPACCS the list
    // of days.
    return {{"ptid", "26"}, {"comp", comp}, {"XBBOPACCS", days}};
}

Json day_with(const char* line) {
    // A day whose XBBOPLDRS / XBBOPLDRS list holds the single line given.
    return {{"date", "20240102"}, {"XBBOPLDRS", {{"XBBOPLDRS", Json::array({Json::parse(line)})}}}};
}

TEST(Settlements, AmountsAndTotals) {
    using Amounts = std::vector<std::optional<std::int64_t>>;
    // Fixes the order in which the amounts are compared, buy side, sell side, then the four
    // totals.
    auto amounts = [](const Settlement& s) {
        return Amounts{s.buy_value,      s.buy_fee,   s.buy_settlement,  s.buy_tax,
                       s.sell_value,     s.sell_fee,  s.sell_settlement, s.sell_tax,
                       s.total_bs_value, s.total_fee, s.total_tax,       s.total_settlement_amount};
    };
    const auto none = std::nullopt;
    // Settlement amounts such as cror1000 are negated, so 100 becomes -100. Absent pieces stay
    // None, but totals count them as 0: in the third case total_bs_value 735500+770500 = 1506000,
    // total_fee 313+320 = 633, total_tax 0+2309 = 2309, and total_settlement_amount -1429513+0.
    struct Case {
        const char* line;
        Amounts expected;
    } cases[] = {
        {R"({"setd":"20240104","cror1":100,"cror1000":100})",
         {100, none, -100, none, none, none, none, none, 100, 0, 0, -100}},
        {R"({"setd":"20240104","cror1000":500,"dbor1000":800})",
         {none, none, -500, none, none, none, 800, none, 0, 0, 0, 300}},
        {R"({"setd":"20240104","cror1":735500,"crtx10":313,"cror1000":1429513,"crtx20":0,"dbor1":770500,
            "crmx10":320,"dbor1000":0,"crmx20":2309,"curr":"TWD"})",
         {735500, 313, -1429513, 0, 770500, 320, 0, 2309, 1506000, 633, 2309, -1429513}},
    };
    for (const auto& c : cases) {
        auto data = parse_settlement(settlement_member(Json::array({day_with(c.line)})));
        ASSERT_TRUE(data) << c.line << ": " << failure(data);
        ASSERT_EQ(data->details->size(), 1u);
        EXPECT_EQ(amounts(data->details->front()), c.expected) << c.line;
        EXPECT_EQ(data->details->front().settlement_date, "20240104");
    }
}

TEST(Settlements, DaysWithoutAUsableFirstLineCarryTheirDateOnly) {
    // The first line is valid, but the second has a text amount.
    Json bad_second = day_with(R"({"setd":"1","cror1":1})");
    bad_second["XBBOPLDRS"]["XBBOPLDRS"].push_back(Json::parse(R"({"setd":"2","cror1":"100"})"));
    // Each day is kept with only its date when its line list is missing, null, empty or not an
    // object, when the day is in positional form, or when any line, even one after a good first
    // line, fails to decode.
    const Json days = Json::array({
        Json::parse(R"({"date":"20240102"})"),
        Json::parse(R"({"date":"20240102","XBBOPLDRS":null})"),
        Json::parse(R"({"date":"20240102","XBBOPLDRS":{"XBBOPLDRS":[]}})"),
        Json::parse(R"({"date":"20240102","XBBOPLDRS":"junk"})"),
        Json::parse(R"(["20240102"])"),
        bad_second,
    });
    auto data = parse_settlement(settlement_member(days));
    ASSERT_TRUE(data) << failure(data);
    // No day is dropped, so the detail count equals the day count.
    ASSERT_EQ(data->details->size(), days.size());
    for (const Settlement& day : *data->details) {
        EXPECT_EQ(day.date, "20240102");
        EXPECT_FALSE(day.settlement_date || day.total_bs_value || day.total_settlement_amount || day.currency);
    }
    EXPECT_EQ(sdk_core::schema::pretty(data->details->front()), R"(Settlement {
    date: "20240102",
    settlement_date: None,
    buy_value: None,
    buy_fee: None,
    buy_settlement: None,
    buy_tax: None,
    sell_value: None,
    sell_fee: None,
    sell_settlement: None,
    sell_tax: None,
    total_bs_value: None,
    total_fee: None,
    total_tax: None,
    total_settlement_amount: None,
    currency: None,
})");
}

TEST(Settlements, AccountAndFailures) {
    // A negative comp is still taken as a number and shown as "-5"; an empty day list gives empty
    // details, not an error.
    auto negative = parse_settlement(settlement_member(Json::array(), -5));
    ASSERT_TRUE(negative) << failure(negative);
    EXPECT_EQ(negative->account.branch_no, "-5");
    EXPECT_EQ(negative->account.account, "26");
    EXPECT_TRUE(negative->details->empty());
    const auto min = std::to_string(std::numeric_limits<std::int64_t>::min());
    const auto max = std::to_string(std::numeric_limits<std::int64_t>::max());
    // No member, a non-object, or a member lacking XBBOPACCS or ptid give the no-data text. Wrong
    // top-level types name their field before the decoder text. Negating the i64 minimum, or
    // summing the i64 maximum with 1, fails with a message naming the amount and the day.
    struct Case {
        std::optional<Json> member;
        std::string message;
    } cases[] = {
        {std::nullopt, "查無資料"},
        {Json("text"), "查無資料"},
        {Json::parse(R"({"ptid":"26","comp":6460})"), "查無資料"},
        {Json::parse(R"({"comp":6460,"XBBOPACCS":[]})"), "查無資料"},
        {Json::parse(R"({"ptid":26,"comp":6460,"XBBOPACCS":[]})"),
         parse_error("ptid: invalid type: integer `26`, expected a string")},
        {Json::parse(R"({"ptid":"26","comp":"6460","XBBOPACCS":[]})"),
         parse_error(R"(comp: invalid type: string "6460", expected i64)")},
        {Json::parse(R"({"ptid":"26","comp":6460,"XBBOPACCS":{}})"),
         parse_error("invalid type: map, expected a sequence")},
        {settlement_member(Json::parse(R"([{"XBBOPLDRS":null}])")), parse_error("missing field `date`")},
        {settlement_member(Json::array({day_with(("{\"setd\":\"1\",\"cror1000\":" + min + "}").c_str())})),
         parse_error(R"(buy_settlement of the settlement day "20240102" is out of the i64 range)")},
        {settlement_member(Json::array({day_with(("{\"setd\":\"1\",\"cror1\":" + max + ",\"dbor1\":1}").c_str())})),
         parse_error(R"(total_bs_value of the settlement day "20240102" is out of the i64 range)")},
    };
    for (const auto& c : cases) EXPECT_EQ(failure(parse_settlement(c.member)), c.message);
    // Decoding the whole reply wrapper fails with the decoder's text alone, without the parse
    // prefix.
    EXPECT_EQ(failure(parse_settlement_reply(Json::parse("[1,2]"))),
              "invalid length 2, expected fewer elements in array");
}

// ---- bank balance ----

Json bank_reply(const Json& list) {
    // Bank records sit under XBBASLDRS / XBBASLDRS, an array whose first entry again holds
    // XBBASLDRS / XBBASLDRS with the currency list.
    return {{"XBBASLDRS", {{"XBBASLDRS", Json::array({{{"XBBASLDRS", {{"XBBASLDRS", list}}}}})}}}};
}

// The first record whose curr is exactly "TWD" gives the balance from dbor. Other currencies are
// skipped undecoded, case and spacing matter, yet a later TWD record still has to decode, and a
// non-text curr anywhere fails. These failures appear without the parse prefix.
TEST(BankRemain, TheFirstTwdRecord) {
    struct Case {
        const char* list;
        std::string result;  // balance of the record chosen, or the failure
    } cases[] = {
        {R"([{"curr":"USD"},{"comp":6460,"sett":"26","curr":"TWD","dbor":10,"dbpr":9}])", "10"},
        {R"([{"comp":6460.0,"sett":"26","curr":"TWD","dbor":10,"dbpr":9},[6460,"26","TWD",20,19]])", "10"},
        {R"([{"comp":6460,"sett":"26","curr":"TWD","dbor":10,"dbpr":9},{"curr":"TWD","sett":"26"}])",
         "missing field `comp`"},
        {R"([{"comp":"6460","sett":"26","curr":"TWD","dbor":10,"dbpr":9}])",
         R"(invalid type: string "6460", expected f64)"},
        {R"([{"comp":6460,"sett":"26","curr":"TWD","dbor":1.5,"dbpr":9}])",
         "invalid type: floating point `1.5`, expected i64"},
        {R"([{"curr":"twd"},{"curr":"TWD "}])", "查無資料"},
        {R"([])", "查無資料"},
        {R"([{"curr":5}])", "invalid type: integer `5`, expected a string"},
        {R"({"curr":"TWD"})", "invalid type: map, expected a sequence"},
    };
    for (const auto& c : cases) {
        auto remain = parse_bank_remain(bank_reply(Json::parse(c.list)));
        EXPECT_EQ(remain ? std::to_string(remain->balance) : remain.error().display(), c.result) << c.list;
    }
    // An empty outer list gives the no-data text.
    EXPECT_EQ(failure(parse_bank_remain(Json::parse(R"({"XBBASLDRS":{"XBBASLDRS":[]}})"))), "查無資料");
    auto remain = parse_bank_remain(
        bank_reply(Json::parse(R"([{"comp":6460,"sett":"26","curr":"TWD","dbor":1000,"dbpr":900}])")));
    ASSERT_TRUE(remain);
    // comp is shown as the branch text, dbor as balance and dbpr as available_balance.
    EXPECT_EQ(sdk_core::schema::pretty(*remain), R"(BankRemain {
    branch_no: "6460",
    account: "26",
    currency: "TWD",
    balance: 1000,
    available_balance: 900,
})");
}

// ---- maintenance ----

TEST(Maintenance, DefaultsAndTheAllZeroSummary) {
    // The fake clock fixes the day that a missing date falls back to.
    const sdk_core::clock::ScopedFakeClock clock(
        sdk_core::clock::TimePoint{std::chrono::seconds{1704196800}});  // 2024-01-02 12:00 UTC
    // A non-object member still succeeds: the date is today in YYYYMMDD form, account and branch
    // come from the arguments, the detail list is empty and the summary is all zeros, with its two
    // optional figures None.
    auto bare = parse_maintenance(Json("not an object"), "26", "6460");
    ASSERT_TRUE(bare) << failure(bare);
    EXPECT_EQ(bare->date, "20240102");
    EXPECT_EQ(bare->account, "26");
    EXPECT_EQ(bare->branch_no, "6460");
    EXPECT_TRUE(bare->maintenance_detail.empty());
    EXPECT_EQ(sdk_core::schema::pretty(*bare), R"(MaintenanceData {
    date: "20240102",
    branch_no: "6460",
    account: "26",
    maintenance_summary: MaintenanceSummary {
        margin_value: 0,
        shortsell_value: 0,
        shortsell_margin: None,
        collateral: None,
        margin_loan_amt: 0,
        maintenance_ratio: 0.0,
    },
    maintenance_detail: [],
})");
    // scvd is kept verbatim as the date, ptid and comp override the arguments, and comp -7 becomes
    // "-7". Details decode from both forms: a null txtr leaves order_type empty, m2mp 105 is the
    // price 105.0, and txtr 13 in the positional form reads as UnSupported.
    auto named = parse_maintenance(Json::parse(R"({"scvd":"2024/01/05","ptid":"99","comp":-7,"dbor":1,"cror":2,
        "crpr":3,"scrn":"166","XPXFSINSS":{"XPXFSINSS":[
        {"symb":"2317","cixx":"A1","txtr":null,"txsh":2,"m2mp":105,"dbba":1.5},
        ["2330","A2",13,null,null,null,null,null,null,null,null,null,null]]}})"),
                                   "26", "6460");
    ASSERT_TRUE(named) << failure(named);
    EXPECT_EQ(named->date, "2024/01/05");
    EXPECT_EQ(named->account, "99");
    EXPECT_EQ(named->branch_no, "-7");
    EXPECT_EQ(named->maintenance_summary.margin_value, 0);  // "scrn" as a text: the all-zero summary
    ASSERT_EQ(named->maintenance_detail.size(), 2u);
    EXPECT_FALSE(named->maintenance_detail[0].order_type);
    EXPECT_EQ(named->maintenance_detail[0].price, 105.0);
    EXPECT_EQ(named->maintenance_detail[1].order_type, OrderType::UnSupported);
}

// A null detail list, a detail missing symb or txtr, or a fractional txsh fail; wrong top-level
// types name their key, and a comp above the i64 range is refused.
TEST(Maintenance, Failures) {
    struct Case {
        std::optional<Json> member;
        std::string message;
    } cases[] = {
        {std::nullopt, "查無資料"},
        {Json::parse(R"({"XPXFSINSS":{"XPXFSINSS":null}})"), parse_error("invalid type: null, expected a sequence")},
        {Json::parse(R"({"XPXFSINSS":{"XPXFSINSS":[{"cixx":"A1","txtr":0}]}})"), parse_error("missing field `symb`")},
        {Json::parse(R"({"XPXFSINSS":{"XPXFSINSS":[{"symb":"1","cixx":"A1"}]}})"), parse_error("missing field `txtr`")},
        {Json::parse(R"({"XPXFSINSS":{"XPXFSINSS":[{"symb":"1","cixx":"A1","txtr":0,"txsh":1.5}]}})"),
         parse_error("invalid type: floating point `1.5`, expected i64")},
        {Json::parse(R"({"scvd":20240102})"), parse_error("scvd: invalid type: integer `20240102`, expected a string")},
        {Json::parse(R"({"ptid":null})"), parse_error("ptid: invalid type: null, expected a string")},
        {Json::parse(R"({"comp":"6460"})"), parse_error(R"(comp: invalid type: string "6460", expected i64)")},
        {Json::parse(R"({"comp":18446744073709551615})"),
         parse_error("comp: invalid value: integer `18446744073709551615`, expected i64")},
    };
    for (const auto& c : cases) EXPECT_EQ(failure(parse_maintenance(c.member, "26", "6460")), c.message);
}

// ---- the value met, as decoding failures show it ----

// The stock account records, and the fill and order-detail records read by the same decoder,
// show the value met as it would be written back: a float keeps a decimal point or an exponent,
// a string escapes only quotes, backslashes and control characters. Every other record escapes
// every invisible character and writes floats as plain numbers.
TEST(FoundParts, AccountRecordsAndTheOthers) {
    using sdk_core::schema::decode;
    // One record and field to feed the met value into, the failure template with a {} placeholder,
    // and which rendering of the value applies.
    struct Reader {
        const char* label;
        std::string (*message)(const Json& met);  // the failure of reading `met`
        std::string expected;                     // that failure, "{}" standing for the found part
        bool account;
    };
    // Each reader puts the met value where a number or a sequence is expected, so every read fails
    // and only the rendering of the met value differs.
    const Reader readers[] = {
        {"BankRemain",
         [](const Json& v) {
             return decode<BankRemain>(Json{{"dbor", v}}).error().message;
         },
         "invalid type: {}, expected i64", true},
        {"InventoryInner, flattened block",
         [](const Json& v) { return decode<InventoryInner>(with(position(), "fsda", v)).error().message; },
         "invalid type: {}, expected i32", true},
        {"RealizedInner, nested DetailInner",
         [](const Json& v) {
             return decode<RealizedInner>(Json{{"XBBOPAST", Json::array({Json{{"jodo10060", v}}})}}).error().message;
         },
         "invalid type: {}, expected i32", true},
        {"SettlementValue",
         [](const Json& v) {
             return decode<SettlementValue>(Json{{"cror1", v}}).error().message;
         },
         "invalid type: {}, expected i64", true},
        {"MarginShortQuota",
         [](const Json& v) {
             return decode<MarginShortQuota>(Json{{"ggso", v}}).error().message;
         },
         "invalid type: {}, expected i64", true},
        {"FilledData",
         [](const Json& v) {
             return decode<FilledData>(Json{{"agsh", v}}).error().message;
         },
         "invalid type: {}, expected i32", true},
        {"OrderDetailHidden",
         [](const Json& v) {
             return decode<OrderDetailHidden>(Json{{"tttp", v}}).error().message;
         },
         "invalid type: {}, expected i32", true},
        {"InventoryResponse met as the value",
         [](const Json& v) { return decode<InventoryResponse>(v).error().message; },
         "invalid type: {}, expected struct InventoryResponse", true},
        {"inventory list", [](const Json& v) { return failure(parse_inventories(inventory_reply(v))); },
         parse_error("invalid type: {}, expected a sequence"), true},
        {"settlement branch",
         [](const Json& v) {
             return failure(parse_settlement(Json{{"ptid", "26"}, {"comp", v}}));
         },
         parse_error("comp: invalid type: {}, expected i64"), true},
        {"bank balance list",
         [](const Json& v) {
             const Json record = {{"XBBASLDRS", {{"XBBASLDRS", v}}}};
             return failure(parse_bank_remain({{"XBBASLDRS", {{"XBBASLDRS", Json::array({record})}}}}));
         },
         "invalid type: {}, expected a sequence", true},
        {"OrderResultHidden",
         [](const Json& v) {
             return decode<OrderResultHidden>(Json{{"txsh", v}}).error().message;
         },
         "invalid type: {}, expected i64", false},
        {"BatchResult",
         [](const Json& v) {
             return decode<BatchResult>(Json{{"_oxtp", v}}).error().message;
         },
         "invalid type: {}, expected i32", false},
        {"a value outside any record", [](const Json& v) { return decode<std::int64_t>(v).error().message; },
         "invalid type: {}, expected i64", false},
    };
    struct Case {
        const char* met;  // JSON
        const char* account_found;
        const char* common_found;
    } cases[] = {
        {"5.0", "floating point `5.0`", "floating point `5`"},
        {"100.0", "floating point `100.0`", "floating point `100`"},
        {"1e16", "floating point `1e16`", "floating point `10000000000000000`"},
        {"-1.5e-7", "floating point `-1.5e-7`", "floating point `-0.00000015`"},
        {"0.00001", "floating point `0.00001`", "floating point `0.00001`"},
        {R"("六合\u3000彩")", "string \"六合\u3000彩\"", "string \"六合\\u{3000}彩\""},
        {R"("e\u0301\u200b\ue000\u00a0'")", "string \"e\u0301\u200b\ue000\u00a0'\"",
         "string \"e\\u{301}\\u{200b}\\u{e000}\\u{a0}'\""},
        {R"("q\"b\\t\tn\n0\u0000c\u0001d\u007fe\u0085")", R"(string "q\"b\\t\tn\n0\0c\u{1}d\u{7f}e\u{85}")",
         R"(string "q\"b\\t\tn\n0\0c\u{1}d\u{7f}e\u{85}")"},
    };
    for (const auto& c : cases) {
        const Json met = Json::parse(c.met);
        for (const auto& r : readers) {
            std::string want = r.expected;
            // Fills the placeholder with the rendering for this reader; every template holds
            // exactly one {}.
            want.replace(want.find("{}"), 2, r.account ? c.account_found : c.common_found);
            EXPECT_EQ(r.message(met), want) << r.label << ", met " << c.met;
        }
    }
}

}  // namespace
}  // namespace account_replies_test
