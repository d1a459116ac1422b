// Condition orders before they are sent: the input checks and date windows, the condition texts,
// the order items, split plans and parts as byte-exact JSON, and the text forms of the inputs.
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "clock/clock.hpp"
#include "operations/contract/condition_checks.hpp"
#include "operations/contract/condition_parts.hpp"
#include "schema/text_form.hpp"
#include "schema/writer.hpp"

namespace condition_parts_test {
namespace {

using namespace sdk_core::models::contract;
using namespace sdk_core::operations::contract;
using namespace sdk_core::domain;
using sdk_core::Json;
namespace schema = sdk_core::schema;
namespace clock = sdk_core::clock;

// The refusal's display text, or "passes" when there is no error, so optional-error checks compare
// as strings.
std::string refusal(const std::optional<ErrorBox>& error) { return error ? error->display() : "passes"; }
template <class T>
std::string refusal(const Checked<T>& result) {
    return result ? "passes" : result.error().display();
}

// A buy of 2000 shares of 1101 at 66.5, limit ROD stock, common market. With the defaults it
// passes every order check.
ConditionOrder limit_order(std::string price = "66.5", std::int64_t quantity = 2000,
                           ConditionMarketType market = ConditionMarketType::Common) {
    return ConditionOrder{BSAction::Buy,    "1101",
                          std::move(price), quantity,
                          market,           ConditionPriceType::Limit,
                          TimeInForce::ROD, ConditionOrderType::Stock};
}

// The branch and account number reappear as unit and acno in the item JSON, and the subscriber's
// two fields as ID and IPAddress.
const Account stock_account{"6460", "1234567", "stock", "name"};
const Subscriber subscriber{"A123456789", "10.0.0.1"};

// ---- checks ----

TEST(ConditionChecks, OrderRefusalsInTheirOrder) {
    // Applies one change to a fresh valid order and returns the check's text.
    auto with = [](auto change) {
        ConditionOrder order = limit_order();
        change(order);
        return refusal(check_condition_order(order));
    };
    struct Case {
        std::string got;
        std::string expected;
    };
    // The first refusal wins, so clearing symbol and quantity together reports only the symbol.
    // Common-market quantities must be whole lots of 1000, and odd markets need fewer than 1000. A
    // Market price type refuses any price, even an empty one, while Limit needs digits with at
    // most one dot. The 32-bit limit in hundredths is 2147483647, which is 21474836.47. 30000000
    // would be 3000000000 hundredths, so it is refused.
    const Case cases[] = {
        {with([](auto&) {}), "passes"},
        {with([](auto& o) { o.symbol = "", o.quantity = 0; }),
         "Symbol should not be null and empty. Please recheck the symbol input."},
        {with([](auto& o) { o.quantity = -5; }), "Quantity must >= 1, input is -5"},
        {with([](auto& o) { o.quantity = 1500; }), "Quantity must be multiply of 1000, input is 1500"},
        {with([](auto& o) { o.quantity = 500000, o.market_type = ConditionMarketType::Fixing; }),
         "Quantity must small or equal to 499000, input is 500000"},
        {with([](auto& o) { o.quantity = 499000; }), "passes"},
        {with([](auto& o) { o.quantity = 1000, o.market_type = ConditionMarketType::Odd; }),
         "Quantity must < 1000, input is 1000"},
        {with([](auto& o) { o.quantity = 999, o.market_type = ConditionMarketType::IntradayOdd; }), "passes"},
        {with([](auto& o) { o.price_type = ConditionPriceType::Market, o.price = ""; }), "Price should be empty"},
        {with([](auto& o) { o.price_type = ConditionPriceType::Market, o.price.reset(); }), "passes"},
        {with([](auto& o) { o.price.reset(); }), "Must Provide Price"},
        {with([](auto& o) { o.price = "1,000"; }), "Price should be numbers, input is 1,000"},
        {with([](auto& o) { o.price = "12a"; }), "Price should be numbers, input is 12a"},
        {with([](auto& o) { o.price = "."; }), "Price should be numbers, input is ."},
        {with([](auto& o) { o.price = ""; }), "Price should be numbers, input is "},
        {with([](auto& o) { o.price = "1.2.3"; }), "Price should be numbers, input is 1.2.3"},
        {with([](auto& o) { o.price = "12."; }), "passes"},
        {with([](auto& o) { o.price = ".5"; }), "passes"},
        // hundredths beyond 32 bits are refused rather than sent saturated
        {with([](auto& o) { o.price = "30000000"; }), "Price should be numbers, input is 30000000"},
        {with([](auto& o) { o.price = "21474836.47"; }), "passes"},
        {with([](auto& o) { o.time_in_force = TimeInForce::UnDefined; }), "No UnSupported or UnDefined type"},
        {with([](auto& o) { o.buy_sell = BSAction::UnSupported; }), "No UnSupported or UnDefined type"},
    };
    // Each result is computed when the array is built, so the loop only compares the stored texts.
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(ConditionChecks, AccountSplitTrailAndLegs) {
    // The account type must equal "stock" exactly. A capital letter or a trailing space is refused
    // with the same message.
    EXPECT_EQ(refusal(check_stock_account({"", "", "stock", ""})), "passes");
    EXPECT_EQ(refusal(check_stock_account({"", "", "Stock", ""})), "帳號類別錯誤");
    EXPECT_EQ(refusal(check_stock_account({"", "", "stock ", ""})), "帳號類別錯誤");

    using T = TimeSliceOrderType;
    // interval 1, single quantity 1000, start 090000. end_time, which is empty here, and a total
    // of 5000 are present only when asked for.
    auto split = [](T method, bool end_time, bool total) {
        return refusal(check_split_description(
            SplitDescription{method, 1, 1000, total ? std::optional<std::int64_t>(5000) : std::nullopt, "090000",
                             end_time ? std::optional<std::string>("") : std::nullopt}));
    };
    const std::string end_time = "Parameter end_time error, please check document";
    const std::string total = "Parameter total_quantity error, please check document";
    // As tested, Type1 refuses an end_time, and Type2 and Type7 need one. Type4 refuses a total,
    // and Type7 with an end time but no total asks for the total. Type3, Type5 and Type6 pass in
    // the cases shown.
    EXPECT_EQ(split(T::Type1, true, false), end_time);
    EXPECT_EQ(split(T::Type1, false, true), "passes");
    EXPECT_EQ(split(T::Type2, false, false), end_time);
    EXPECT_EQ(split(T::Type3, true, true), "passes");
    EXPECT_EQ(split(T::Type4, true, true), total);
    EXPECT_EQ(split(T::Type6, true, false), "passes");
    EXPECT_EQ(split(T::Type5, true, true), "passes");
    EXPECT_EQ(split(T::Type7, false, false), end_time);
    EXPECT_EQ(split(T::Type7, true, false), total);

    // Board-lot slices must be whole lots (Type5 and Type7 count shares).
    const std::string unit = "Quantity must be multiply of 1000, input is ";
    // The whole-lot rule covers both the single and the total quantity in the Common and Fixing
    // markets. Type5 and the Odd market accept 1500 and 150.
    EXPECT_EQ(refusal(check_split_quantities({T::Type2, 1, 1500, std::nullopt, "", ""}, ConditionMarketType::Common)),
              unit + "1500");
    EXPECT_EQ(refusal(check_split_quantities({T::Type2, 1, 1000, 2500, "", ""}, ConditionMarketType::Fixing)),
              unit + "2500");
    EXPECT_EQ(refusal(check_split_quantities({T::Type5, 1, 1500, 2500, "", ""}, ConditionMarketType::Common)),
              "passes");
    EXPECT_EQ(refusal(check_split_quantities({T::Type2, 1, 150, std::nullopt, "", ""}, ConditionMarketType::Odd)),
              "passes");

    // A trail order with the given price and quantity. It checks the price as order prices are
    // checked, then quantity in whole lots, then the side.
    auto trail = [](std::string price, std::int64_t quantity, BSAction side = BSAction::Buy) {
        return refusal(
            check_trail_order(TrailOrder{"2330", std::move(price), Direction::Up, 5, side, quantity,
                                         ConditionPriceType::Market, 0, TimeInForce::ROD, ConditionOrderType::Stock}));
    };
    EXPECT_EQ(trail("10.5", 1000), "passes");
    // A quantity of 0 passes the trail check, unlike the order check.
    EXPECT_EQ(trail("10.5", 0), "passes");
    EXPECT_EQ(trail("10,5", 1000), "Price should be numbers, input is 10,5");
    EXPECT_EQ(trail("", 1000), "Price should be numbers, input is ");
    EXPECT_EQ(trail("10", 1500), unit + "1500");
    EXPECT_EQ(trail("10", 1000, BSAction::UnDefined), "No UnSupported or UnDefined type");

    const std::string needs_price = "PriceType 是 Limit 的時候, price 要有值";
    // A wrapper with only an sl leg with target "80" and the given price. A Limit leg needs a
    // numeric price, so nullopt and "abc" are refused with the same text.
    auto legs = [](std::optional<std::string> tp_price, ConditionPriceType type = ConditionPriceType::Limit) {
        TPSLWrapper wrapper;
        wrapper.sl = TPSLOrder{TimeInForce::ROD, type, ConditionOrderType::Stock, "80", std::move(tp_price)};
        return refusal(check_tpsl_prices(wrapper));
    };
    EXPECT_EQ(legs(std::nullopt), needs_price);
    EXPECT_EQ(legs("abc"), needs_price);
    EXPECT_EQ(legs("80"), "passes");
    EXPECT_EQ(legs(std::nullopt, ConditionPriceType::Market), "passes");
    // The day-trade close follows the same rule: a Limit close without a price is refused, and
    // Market passes.
    EXPECT_EQ(refusal(check_daytrade_close({"130000", true, std::nullopt, ConditionPriceType::Limit})), needs_price);
    EXPECT_EQ(refusal(check_daytrade_close({"130000", true, std::nullopt, ConditionPriceType::Market})), "passes");

    // An empty list counts as one symbol. Symbols compare exactly, so "1101 " with a trailing
    // space differs from "1101".
    EXPECT_TRUE(same_symbol_all({}));
    const Condition on_1101{TradingType::Reference, "1101", TriggerContent::MatchedPrice, "66", Operator::LessThan};
    Condition blank = on_1101;
    blank.symbol = "1101 ";
    EXPECT_TRUE(same_symbol_all({on_1101, on_1101}));
    EXPECT_FALSE(same_symbol_all({on_1101, on_1101, blank}));
}

TEST(ConditionChecks, DatesAndTheirWindows) {
    // Slash dates with or without zero padding, and eight digits, all read as padded YYYY/MM/DD.
    // Dashes, an impossible day, an empty text and a trailing space are refused.
    for (const char* text : {"2024/1/5", "2024/01/05", "20240105"}) EXPECT_EQ(*read_condition_date(text), "2024/01/05");
    for (const char* text : {"2024-01-05", "2024/02/30", "", "2024/01/05 "})
        EXPECT_EQ(refusal(read_condition_date(text)), "日期格式錯誤") << text;

    // Today is the UTC date, wherever the machine is: 23:30 UTC on 2024/01/10 is already the 11th
    // at UTC+8.
    using namespace std::chrono;
    clock::ScopedFakeClock fake(sys_days(2024y / 1 / 10) + 23h + 30min, hours(8));
    const std::string ninety = "Conditional orders only support 90-day validity period.";
    const std::string slices = "Time Slice Order condition orders only support 180-day validity period.";
    struct Case {
        const char* date;
        unsigned days;
        std::string_view name;
        std::string expected;
    };
    // Dates from today through today plus days pass. 2024/04/09 is 90 days after 2024/01/10 and
    // passes, while 04/10 is 91 and fails. With 180 days, 07/08 is the last to pass. A bad month
    // fails as a format error first.
    const Case cases[] = {
        {"2024/01/10", 90, condition_window_name, "passes"},       {"20240409", 90, condition_window_name, "passes"},
        {"2024/01/09", 90, condition_window_name, ninety},         {"2024/04/10", 90, condition_window_name, ninety},
        {"2024/07/08", 180, time_slice_window_name, "passes"},     {"2024/07/09", 180, time_slice_window_name, slices},
        {"2024/13/01", 90, condition_window_name, "日期格式錯誤"},
    };
    for (const auto& c : cases) EXPECT_EQ(refusal(check_date_window(c.date, c.days, c.name)), c.expected) << c.date;
    // On success the normalised date is returned.
    EXPECT_EQ(*check_date_window("20240409", 90, condition_window_name), "2024/04/09");

    TPSLWrapper wrapper;
    wrapper.end_date = "20240830";
    // check_tpsl_wrapper returns the wrapper with end_date normalised, or the date refusal.
    EXPECT_EQ(*check_tpsl_wrapper(wrapper)->end_date, "2024/08/30");
    wrapper.end_date = "2024-08-30";
    EXPECT_EQ(refusal(check_tpsl_wrapper(wrapper)), "日期格式錯誤");
}

// ---- texts ----

TEST(ConditionTexts, ConditionsTimeStartsAndTrails) {
    const auto common = ConditionMarketType::Common;
    // A text for a condition on symbol 1101 in the given market, Common by default.
    auto text = [&](TradingType type, TriggerContent trigger, std::string value, Operator op,
                    ConditionMarketType market = ConditionMarketType::Common) {
        return condition_to_text(Condition{type, "1101", trigger, std::move(value), op}, market);
    };
    using TT = TradingType;
    using TC = TriggerContent;
    // The parts are market, symbol, trigger, value and operator. Reference is T in Common but S in
    // IntradayOdd, and Index is I. Prices become whole hundredths, 66 to 6600 and 17000.5 to
    // 1700050, while TotalQuantity keeps 500.
    EXPECT_EQ(text(TT::Reference, TC::MatchedPrice, "66", Operator::LessThan), "T,1101,MP,6600,6");
    EXPECT_EQ(text(TT::Reference, TC::MatchedPrice, "66", Operator::LessThan, ConditionMarketType::IntradayOdd),
              "S,1101,MP,6600,6");
    EXPECT_EQ(text(TT::Index, TC::MatchedPrice, "17000.5", Operator::GreaterThan), "I,1101,MP,1700050,5");
    EXPECT_EQ(text(TT::Reference, TC::TotalQuantity, "500", Operator::GreaterThan), "T,1101,TQ,500,5");
    // A value that does not read as a number passes through unchanged. Read values are scaled:
    // 1.15 gives 115, 10.125 gives 1012 (so the half hundredth does not round up), and 1e2 gives
    // 10000.
    EXPECT_EQ(text(TT::Reference, TC::BidPrice, "abc", Operator::GreaterThan), "T,1101,BP,abc,5");
    EXPECT_EQ(text(TT::Reference, TC::BidPrice, "1.15", Operator::GreaterThan), "T,1101,BP,115,5");
    EXPECT_EQ(text(TT::Reference, TC::BidPrice, "10.125", Operator::GreaterThan), "T,1101,BP,1012,5");
    EXPECT_EQ(text(TT::Reference, TC::BidPrice, "1e2", Operator::GreaterThan), "T,1101,BP,10000,5");
    // Infinity stays as text, with its sign.
    EXPECT_EQ(text(TT::Reference, TC::BidPrice, "-inf", Operator::GreaterThan), "T,1101,BP,-inf,5");
    // beyond a double's range: infinity or zero, as a double reads them
    EXPECT_EQ(text(TT::Reference, TC::BidPrice, "1e400", Operator::GreaterThan), "T,1101,BP,inf,5");
    EXPECT_EQ(text(TT::Reference, TC::AskPrice, "-1e400", Operator::GreaterThan), "T,1101,SP,-inf,5");
    EXPECT_EQ(text(TT::Reference, TC::MatchedPrice, "1e-400", Operator::GreaterThan), "T,1101,MP,0,5");
    EXPECT_EQ(text(TT::Reference, TC::MatchedPrice, "0.0001e-99999999999999999999", Operator::GreaterThan),
              "T,1101,MP,0,5");
    // A Scheduled condition writes N,TIME in place of market and symbol.
    EXPECT_EQ(text(TT::Scheduled, TC::MatchedPrice, "10", Operator::GreaterThanOrEqual), "N,TIME,MP,10,1");

    const Condition c{TT::Reference, "1101", TC::MatchedPrice, "66", Operator::LessThan};
    // Conditions join with semicolons, and an empty list gives an empty text.
    EXPECT_EQ(joined_condition_texts({c, c, c}, common), "T,1101,MP,6600,6;T,1101,MP,6600,6;T,1101,MP,6600,6");
    EXPECT_EQ(joined_condition_texts({}, common), "");

    TPSLWrapper wrapper;
    wrapper.sl = TPSLOrder{TimeInForce::ROD, ConditionPriceType::Market, ConditionOrderType::Stock, "80", {}};
    // With only an sl leg there is no tp condition. The sl condition triggers on BidPrice at the
    // target 80, written as 8000.
    EXPECT_FALSE(tp_condition(wrapper, "1101"));
    EXPECT_EQ(condition_to_text(*sl_condition(wrapper, "1101"), common), "T,1101,BP,8000,2");

    auto start = [&](TimeSliceOrderType method, std::string time) {
        // Builds a split plan with only the method and start time mattering, then writes its start
        // condition.
        return condition_to_text(time_slice_start_condition({method, 1, 1, {}, std::move(time), {}}), common);
    };
    EXPECT_EQ(start(TimeSliceOrderType::Type2, "090500"), "N,TIME,TT,090500,1");
    // As expected here, Type5 writes start 091000 instead of the given 100000. Type2 keeps 090500,
    // and Type1 writes an empty time.
    EXPECT_EQ(start(TimeSliceOrderType::Type5, "100000"), "N,TIME,TT,091000,1");
    EXPECT_EQ(start(TimeSliceOrderType::Type1, ""), "N,TIME,TT,,1");

    auto trail = [](std::string price, Direction direction) {
        return trail_condition_text(TrailOrder{"2330", std::move(price), direction, 5, BSAction::Buy, 1000,
                                               ConditionPriceType::Market, 0, TimeInForce::ROD,
                                               ConditionOrderType::Stock});
    };
    // The price 500 becomes 50000, and the fourth TrailOrder field, 5, is written as 500 after the
    // question mark. Up and Down end with U and D.
    EXPECT_EQ(trail("500", Direction::Up), "A,2330,MP,50000?500,U");
    EXPECT_EQ(trail("500", Direction::Down), "A,2330,MP,50000?500,D");
    // whole hundredths, rounded: not 229.99999999999997
    EXPECT_EQ(trail("2.3", Direction::Up), "A,2330,MP,230?500,U");
}

// ---- items, plans, parts ----

TEST(ConditionItems, LimitPricesRoundToTheNearestHundredth) {
    // order_item stores the price in whole hundredths, rounded. 10.55 gives 1055, not 1054, and
    // 0.001 gives 0.
    struct Case {
        const char* price;
        std::int32_t hundredths;
    };
    for (const Case c :
         {Case{"1.15", 115}, Case{"2.3", 230}, Case{"10.55", 1055}, Case{"66.5", 6650}, Case{"0.001", 0}}) {
        auto item = order_item(limit_order(c.price), stock_account, subscriber);
        ASSERT_TRUE(item) << c.price;
        EXPECT_EQ(item->price, c.hundredths) << c.price;
    }
}

TEST(ConditionItems, OrderItemJsonIsByteExact) {
    auto item = order_item(limit_order(), stock_account, subscriber);
    ASSERT_TRUE(item);
    // Keys are in byte order. stockNos is 2 for 2000 shares in the common market, while an
    // intraday-odd order below carries its 500 shares unchanged with leadingCode 03.
    EXPECT_EQ(schema::wire_value(*item).dump(),
              R"({"ID":"A123456789","IPAddress":"10.0.0.1","InputMark":"0","acno":"1234567","amount":0,)"
              R"("buySell":"B","convertKind":"0","convertValue":0,"dayTradeID":"","diff":0,"leadingCode":"01",)"
              R"("marketType":"T","notify":"O","offsetType":" ","orderCond":" ","orderKind":"0","price":6650,)"
              R"("priceMark":"0","stockNos":2,"stockNosLimit":0,"telNo":0,"ticketID":"1101","unit":"6460"})");

    auto odd = order_item(limit_order("66.5", 500, ConditionMarketType::IntradayOdd), stock_account, subscriber);
    EXPECT_EQ(odd->leadingCode, "03");
    EXPECT_EQ(odd->stockNos, 500);
}

TEST(ConditionItems, LegsClosingOrdersAndTrailItems) {
    // The opening item that each leg and closing item is derived from.
    const auto base = *order_item(limit_order(), stock_account, subscriber);
    const TPSLOrder leg{TimeInForce::IOC, ConditionPriceType::Limit, ConditionOrderType::Margin, "85", "85.05"};
    struct Case {
        const char* account_type;
        std::optional<std::string> end_date;
        std::optional<bool> intraday;
        std::optional<std::string> offset;
        std::optional<std::string> open_offset;
    };
    // offsetType follows account type, end date and intraday. A stock account with no end date
    // gives "0". With an end date, intraday true gives "2", and false or unset gives "1". futopt
    // gives "2" with openOffsetKind "1", and any other type gives a space.
    const Case cases[] = {
        {"stock", std::nullopt, true, "0", std::nullopt},  {"stock", "2024/08/30", true, "2", std::nullopt},
        {"stock", "2024/08/30", false, "1", std::nullopt}, {"stock", "2024/08/30", std::nullopt, "1", std::nullopt},
        {"futopt", std::nullopt, std::nullopt, "2", "1"},  {"other", "2024/08/30", true, " ", std::nullopt},
    };
    for (const auto& c : cases) {
        Account account = stock_account;
        account.account_type = c.account_type;
        // The leg takes the opposite side to the opening buy, and its price 85.05 goes in as 8505.
        auto item = leg_item(base, leg, c.end_date, c.intraday, account, BSAction::Buy);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->offsetType, c.offset) << c.account_type;
        EXPECT_EQ(item->openOffsetKind, c.open_offset) << c.account_type;
        EXPECT_EQ(item->buySell, "S");
        EXPECT_EQ(item->orderCond, "2");
        EXPECT_EQ(item->orderKind, "1");
        EXPECT_EQ(item->price, 8505);
    }

    ConditionOrder order = limit_order();
    struct Close {
        BSAction side;
        ConditionOrderType type;
        const char* buy_sell;
        const char* kind;
    };
    // The closing item takes the opposite side. orderKind follows the order type as expected: "2"
    // for margin, "1" for short, "0" for day trade. offsetType is "0" each time.
    for (const Close c : {Close{BSAction::Buy, ConditionOrderType::Margin, "S", "2"},
                          Close{BSAction::Sell, ConditionOrderType::Short, "B", "1"},
                          Close{BSAction::Buy, ConditionOrderType::DayTrade, "S", "0"}}) {
        order.buy_sell = c.side;
        order.order_type = c.type;
        auto item = daytrade_close_item(base, {"130000", true, "1.15", ConditionPriceType::Limit}, order);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->buySell, c.buy_sell);
        EXPECT_EQ(item->orderKind, c.kind);
        EXPECT_EQ(item->offsetType, "0");
        EXPECT_EQ(item->price, 115);
    }

    const TrailOrder trail{"2330",
                           "500",
                           Direction::Up,
                           5,
                           BSAction::Sell,
                           2000,
                           ConditionPriceType::MatchedPrice,
                           3,
                           TimeInForce::FOK,
                           ConditionOrderType::Short};
    // The seventh field, 3, is written as diff, and MatchedPrice gives priceMark "4" with price 0.
    // dayTradeID is null here, where the order item had an empty string.
    EXPECT_EQ(schema::wire_value(*trail_item(trail, stock_account, subscriber)).dump(),
              R"({"ID":"A123456789","IPAddress":"10.0.0.1","InputMark":"0","acno":"1234567","amount":0,)"
              R"("buySell":"S","convertKind":"0","convertValue":0,"dayTradeID":null,"diff":3,"leadingCode":"01",)"
              R"("marketType":"T","notify":"O","offsetType":"2","orderCond":"1","orderKind":"2","price":0,)"
              R"("priceMark":"4","stockNos":2,"stockNosLimit":0,"telNo":0,"ticketID":"2330","unit":"6460"})");
}

TEST(ConditionItems, SplitPlansAsSent) {
    using T = TimeSliceOrderType;
    auto sent = [](ConditionMarketType market, SplitDescription plan) {
        // to_split adapts the plan to the market, and split_wire writes it as JSON.
        return split_wire(to_split(market, plan)).dump();
    };
    // In Common, Type2 turns 5000 and 20000 shares into 5 and 20 lots. Type5 keeps shares and
    // sends totalQuantity 0. Odd Type1 keeps 500 and writes absent values as null. Type4 sends
    // totalQuantity 0 and endTime as given.
    EXPECT_EQ(sent(ConditionMarketType::Common, {T::Type2, 30, 5000, 20000, "090000", "133000"}),
              R"({"endTime":"133000","interval":30,"method":"46","singleQuantity":5,"startTime":"090000",)"
              R"("totalQuantity":20})");
    EXPECT_EQ(sent(ConditionMarketType::Common, {T::Type5, 30, 5000, 20000, "090000", "133000"}),
              R"({"endTime":"133000","interval":30,"method":"17","singleQuantity":5000,"startTime":"090000",)"
              R"("totalQuantity":0})");
    EXPECT_EQ(sent(ConditionMarketType::Odd, {T::Type1, 30, 500, std::nullopt, "090000", std::nullopt}),
              R"({"endTime":null,"interval":30,"method":"41","singleQuantity":500,"startTime":"090000",)"
              R"("totalQuantity":null})");
    EXPECT_EQ(sent(ConditionMarketType::Common, {T::Type4, 30, 2000, std::nullopt, "090000", "1330"}),
              R"({"endTime":"1330","interval":30,"method":"16","singleQuantity":2,"startTime":"090000",)"
              R"("totalQuantity":0})");
}

TEST(ConditionParts, MainChildTimeSliceAndStopParts) {
    // Start and end dates. A part takes the end date unless the wrapper carries its own.
    const Dates dates{"2024/01/10", "2024/03/01"};
    const Condition c1{TradingType::Reference, "1101", TriggerContent::MatchedPrice, "66", Operator::LessThan};
    const ConditionOrder order = limit_order();

    // One condition gives kind 1301, with sc1 the condition text and si1 the order item.
    auto main = main_part(dates, StopSign::Full, {c1}, order, subscriber, stock_account);
    ASSERT_TRUE(main);
    const std::string item_text = schema::wire_value(main->si1).dump();
    EXPECT_EQ(part_wire(*main).dump(),
              R"({"autoCancelMark":"","endDate":"2024/03/01","endTime":"","orderKindNo":"1301","orderLevel":"0",)"
              R"("sc1":"T,1101,MP,6600,6","si1":)" +
                  item_text +
                  R"(,"stDate":"2024/01/10","stopSign":"F","subscribeCh":"32802","subscribeUser":"A123456789"})");

    // As tested, two conditions give kind 1304, an intraday-odd order gives 1305, and no
    // conditions leaves sc1 empty.
    EXPECT_EQ(main_part(dates, StopSign::Full, {c1, c1}, order, subscriber, stock_account)->orderKindNo, "1304");
    EXPECT_EQ(main_part(dates, StopSign::Full, {}, order, subscriber, stock_account)->sc1, "");
    EXPECT_EQ(main_part(dates, StopSign::Full, {c1}, limit_order("1", 5, ConditionMarketType::IntradayOdd), subscriber,
                        stock_account)
                  ->orderKindNo,
              "1305");
    Condition other = c1;
    other.symbol = "2330";
    // Conditions on different symbols are refused before any part is built.
    EXPECT_EQ(refusal(main_part(dates, StopSign::Full, {c1, other}, order, subscriber, stock_account)),
              "多條件的 symbol 要相同");

    TPSLWrapper wrapper;
    wrapper.stop_sign = StopSign::UntilEnd;
    wrapper.tp = TPSLOrder{TimeInForce::ROD, ConditionPriceType::Limit, ConditionOrderType::Stock, "85", "85"};
    // With only tp, the part has no sc2 or si2. UntilEnd writes stopSign "N", the level is "1",
    // and the end date comes from dates, since the wrapper has none.
    auto only_tp = tpsl_part(dates, order, subscriber, stock_account, wrapper, "1304");
    ASSERT_TRUE(only_tp);
    const Json only = part_wire(*only_tp);
    EXPECT_FALSE(only.contains("sc2"));
    EXPECT_FALSE(only.contains("si2"));
    EXPECT_EQ(only["stopSign"], "N");
    EXPECT_EQ(only["orderLevel"], "1");
    EXPECT_EQ(only["endDate"], "2024/03/01");
    EXPECT_EQ(only["sc1"], "T,1101,BP,8500,1");

    // Adding sl brings in sc2 and si2. A Market leg gives priceMark "1", and the wrapper's own
    // end_date replaces the dates' end.
    wrapper.sl = TPSLOrder{TimeInForce::ROD, ConditionPriceType::Market, ConditionOrderType::Stock, "80", {}};
    wrapper.end_date = "2024/02/01";
    const Json both = part_wire(*tpsl_part(dates, order, subscriber, stock_account, wrapper, "1304"));
    EXPECT_EQ(both["sc2"], "T,1101,BP,8000,2");
    EXPECT_EQ(both["si2"]["priceMark"], "1");
    EXPECT_EQ(both["si2"]["offsetType"], "1");
    EXPECT_EQ(both["endDate"], "2024/02/01");

    TPSLWrapper sl_only;
    sl_only.sl = wrapper.sl;
    // An sl leg without tp produces no part.
    EXPECT_FALSE(tpsl_part(dates, order, subscriber, stock_account, sl_only, "1304"));

    // A Type2 plan of 2000 shares in Common, adapted to the market. It becomes part kind 1303 with
    // its start-time condition.
    const SplitDescription plan =
        to_split(order.market_type, {TimeSliceOrderType::Type2, 30, 2000, std::nullopt, "090500", "1300"});
    const Json slice = part_wire(*time_slice_part(dates, StopSign::Full, plan, order, subscriber, stock_account));
    EXPECT_EQ(slice["orderKindNo"], "1303");
    EXPECT_EQ(slice["sc1"], "N,TIME,TT,090500,1");

    auto stop = main_part(dates, StopSign::Partial, {c1}, order, subscriber, stock_account);
    // make_stop_part edits the part in place. With no conditions it sets level "2" and notify "C"
    // and leaves si2 empty. With conditions it copies si1 into si2 and joins their texts into sc2.
    make_stop_part(*stop, std::nullopt, order);
    EXPECT_EQ(stop->orderLevel, "2");
    EXPECT_EQ(stop->si1.notify, "C");
    EXPECT_FALSE(stop->si2);
    make_stop_part(*stop, std::vector<Condition>{c1, c1}, order);
    const Json second = part_wire(*stop);
    EXPECT_EQ(second["si2"], second["si1"]);
    EXPECT_EQ(second["sc2"], "T,1101,MP,6600,6;T,1101,MP,6600,6");
}

// ---- text forms ----

TEST(ConditionInputs, TextForms) {
    // Multi-line form: four-space indents and a trailing comma after each field. A set optional
    // opens Some( on its own line.
    EXPECT_EQ(schema::pretty(
                  Condition{TradingType::Reference, "1101", TriggerContent::MatchedPrice, "66", Operator::LessThan}),
              "Condition {\n    market_type: Reference,\n    symbol: \"1101\",\n    trigger: MatchedPrice,\n"
              "    trigger_value: \"66\",\n    comparison: LessThan,\n}");
    const std::string order = schema::pretty(limit_order("66"));
    EXPECT_NE(order.find("    price: Some(\n        \"66\",\n    ),\n"), std::string::npos) << order;

    TPSLWrapper wrapper;
    wrapper.tp = TPSLOrder{TimeInForce::ROD, ConditionPriceType::Limit, ConditionOrderType::Stock, "85", "85"};
    wrapper.intraday = true;
    // A struct nested inside the wrapper prints on one line, and intraday prints as True.
    EXPECT_EQ(schema::pretty(wrapper),
              "TPSLWrapper {\n    stop_sign: Full,\n    tp: TPSLOrder { time_in_force: ROD, price_type: Limit, "
              "order_type: Stock, target_price: \"85\", price: \"85\" },\n    sl: None,\n    end_date: None,\n"
              "    intraday: True,\n}");
    EXPECT_EQ(schema::pretty(*wrapper.tp),
              "TPSLOrder {\n    time_in_force: ROD,\n    price_type: Limit,\n    order_type: Stock,\n"
              "    target_price: \"85\",\n    price: \"85\",\n}");
    EXPECT_NE(schema::pretty(ConditionDayTrade{"130000", true, std::nullopt, ConditionPriceType::Market})
                  .find("    auto_cancel: true,\n    price: None,\n"),
              std::string::npos);
    // A negative quantity and a quote inside start_time are printed as given, with the quote
    // escaped.
    EXPECT_NE(schema::pretty(SplitDescription{TimeSliceOrderType::Type4, 1, -5, 5000, "09\"00", std::nullopt})
                  .find("    single_quantity: -5,\n    total_quantity: Some(\n        5000,\n    ),\n"
                        "    start_time: \"09\\\"00\",\n    end_time: None,\n"),
              std::string::npos);
}

}  // namespace
}  // namespace condition_parts_test
