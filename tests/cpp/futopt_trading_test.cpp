// Futures/options trading: symbol grammars and their year rule, the order record and its completion
// from the symbol maps, symbol conversion, the order and price-change checks, the request bodies
// (batch keys, the "today" of the order queries), and the log lines of the fill history.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "clock/clock.hpp"
#include "domain/command.hpp"
#include "models/futopt/requests.hpp"
#include "operations/futopt/batch_orders.hpp"
#include "operations/futopt/order_queries.hpp"
#include "operations/futopt/order_writes.hpp"
#include "operations/futopt/symbol_maps.hpp"
#include "operations/futopt/symbols.hpp"
#include "schema/writer.hpp"
#include "session/callback_event.hpp"
#include "session/sdk_core.hpp"
#include "support/fake_service.hpp"
#include "support/log_capture.hpp"

namespace futopt_trading_test {
namespace {

using namespace std::chrono_literals;
using sdk_core::Json;
using sdk_core::clock::ScopedFakeClock;
using sdk_core::domain::BSAction;
using sdk_core::domain::CallPut;
using sdk_core::domain::FutOptMarketType;
using sdk_core::domain::FutOptOrderType;
using sdk_core::domain::FutOptPriceType;
using sdk_core::domain::TimeInForce;
using sdk_core::models::futopt::FutOptModifyPrice;
using sdk_core::models::futopt::FutOptOrder;
using sdk_core::models::futopt::FutOptOrderResultRequest;
using sdk_core::models::futopt::FutOptSymbolMeta;
using sdk_core::session::SdkCore;
namespace ops = sdk_core::operations::futopt;

// Midnight UTC of a civil date.
sdk_core::clock::TimePoint utc(int y, unsigned m, unsigned d, int hour = 0, int minute = 0) {
    // The hour and minute default to zero, so utc(2026, 6, 1) is midnight of that day and
    // utc(2026, 6, 1, 12) is noon, both in UTC.
    const auto day = std::chrono::sys_days{std::chrono::year{y} / std::chrono::month{m} / std::chrono::day{d}};
    return day + std::chrono::hours(hour) + std::chrono::minutes(minute);
}

// Renders a parse as "product expiry strike call" or "... put", or as "error: " plus the error
// text, so one string comparison checks every field of a result at once.
std::string option_outcome(std::string_view symbol) {
    auto parsed = ops::parse_option_symbol(symbol);
    if (!parsed) return "error: " + ops::display(parsed.error());
    return parsed->product + " " + parsed->expiry_date + " " + std::to_string(parsed->strike) +
           (parsed->put ? " put" : " call");
}

// Works the same way for futures. The product is bracketed so that an empty product, as "D7"
// gives, still shows up as "[]".
std::string future_outcome(std::string_view symbol) {
    auto parsed = ops::parse_future_symbol(symbol);
    if (!parsed) return "error: " + parsed.error().display();
    return "[" + parsed->product + "] " + parsed->expiry_date;
}

// The clock sits in mid-2026, so year digit 6 means 2026, 7 means 2027 and 5 is refused. An option
// symbol reads from the end as product, five strike digits, a month letter and a year digit. The
// cases fit A to L as call months and M to X as put months: E is May call, Q is May put and X is
// December put. The checks run in the order length, year, month, strike digits: Z5 fails on the
// year and the split letter fails on the month before its strike is read.
TEST(FutoptSymbols, GrammarsIn2026) {
    ScopedFakeClock clock(utc(2026, 6, 1, 12));
    const std::vector<std::pair<std::string, std::string>> options = {
        {"TXO20000E6", "TXO 202605 20000 call"},
        {"TXO20000Q7", "TXO 202705 20000 put"},
        {"TXO00525X6", "TXO 202612 525 put"},
        {"TXO20000E", "error: Symbol length is not long enough"},
        {"TXO20000E5", "error: Year value error, input is 5"},
        {"TXO20000Z5", "error: Year value error, input is 5"},  // the year is judged first
        {"TXO20000e6", "error: Symbol month part error"},
        {"TXO20000Y6", "error: Symbol month part error"},
        {"TXO2O000E6", "error: invalid digit found in string"},
        {"TXO-2000E6", "error: invalid digit found in string"},  // no sign: it would name another contract
        {"TXO+2000E6", "error: invalid digit found in string"},
        {"TXO2000\xC3\xA9"
         "6",
         "error: Symbol month part error"},  // a two-byte letter across the cut
        {"TXO20000E\xE5\xB9\xB4", "error: Year value error, input is \xE5\xB9\xB4"},
    };
    // The error for the trailing multi-byte year echoes the whole three-byte sequence, not one
    // byte, so the year part is the last character. Each failure streams its symbol so a broken
    // case names itself.
    for (const auto& [symbol, outcome] : options) EXPECT_EQ(option_outcome(symbol), outcome) << symbol;
    // Futures need only a month letter and a year digit after the product. Two characters is
    // therefore the minimum, and "D7" parses with an empty product. Q is refused because futures
    // take only the letters A to L.
    const std::vector<std::pair<std::string, std::string>> futures = {
        {"TXFD6", "[TXF] 202604"},
        {"D7", "[] 202704"},
        {"4", "error: Symbol length is not long enough"},
        {"", "error: Symbol length is not long enough"},
        {"TXFQ6", "error: Symbol month part error"},
        {"TXFd6", "error: Symbol month part error"},
        {"TXFD5", "error: Year value error, input is 5"},
        {"TXF\xC3\xA9"
         "6",
         "error: Symbol month part error"},
    };
    for (const auto& [symbol, outcome] : futures) EXPECT_EQ(future_outcome(symbol), outcome) << symbol;
}

// With a zero offset the local date is still 2026, so digit 6 is this year and 8, two years ahead,
// is refused. Moving the offset to one hour flips the local date to 2027 without changing the
// instant, and the accepted digits move with it.
TEST(FutoptSymbols, YearDigitFollowsTheLocalDateAcrossNewYear) {
    // 23:30 UTC on 31 December 2026 is already 2027 for a machine at UTC+1.
    ScopedFakeClock clock(utc(2026, 12, 31, 23, 30), 0s);
    EXPECT_EQ(future_outcome("TXFA6"), "[TXF] 202601");
    EXPECT_EQ(future_outcome("TXFA8"), "error: Year value error, input is 8");
    clock.set_local_offset(3600s);
    EXPECT_EQ(future_outcome("TXFA8"), "[TXF] 202801");
    EXPECT_EQ(future_outcome("TXFA6"), "error: Year value error, input is 6");
}

// Every test order is a one-lot limit ROD buy at "530". Passing a second symbol makes it a spread
// whose second leg sells.
FutOptOrder order(FutOptMarketType market, std::string symbol, std::optional<std::string> symbol2 = std::nullopt) {
    return FutOptOrder::make(market, FutOptPriceType::Limit, TimeInForce::ROD, FutOptOrderType::Auto, BSAction::Buy,
                             std::move(symbol), symbol2 ? std::optional(BSAction::Sell) : std::nullopt,
                             std::move(symbol2), 1, "530", std::nullopt);
}

// In March 2026 both legs expire in 202605, because E and Q are both May: one leg is a call and
// the other a put.
TEST(FutoptSymbols, OrderRecordSplitsBothLegs) {
    ScopedFakeClock clock(utc(2026, 3, 2, 1));
    auto spread = ops::to_order_record(order(FutOptMarketType::Option, "TXO20000E6", "TXO20100Q6"));
    ASSERT_TRUE(spread);
    EXPECT_EQ(spread->symbol, "TXO");
    EXPECT_EQ(spread->second_symbol, "TXO");
    EXPECT_EQ(std::make_pair(spread->strike, spread->second_strike), std::make_pair(20000, 20100));
    EXPECT_EQ(spread->call_put, CallPut::Call);
    EXPECT_EQ(spread->second_call_put, CallPut::Put);
    EXPECT_EQ(spread->expired_date, "202605");
    EXPECT_EQ(spread->second_expired_date, "202605");

    // A single-leg future writes no option or second-leg keys at all, rather than writing them as
    // null. Only symb and exdt carry the split symbol.
    auto future = ops::to_order_record(order(FutOptMarketType::Future, "TXFD6"));
    ASSERT_TRUE(future);
    Json body = Json::object();
    sdk_core::schema::write_fields(*future, body);
    for (const char* key : {"capu", "stpr", "sesy", "secp", "sesp", "seed", "sels", "clor", "date"})
        EXPECT_FALSE(body.contains(key)) << key;
    EXPECT_EQ(body["symb"], "TXF");
    EXPECT_EQ(body["exdt"], "202604");

    // For an unsupported market the symbol is copied through unparsed.
    auto unparsed = ops::to_order_record(order(FutOptMarketType::UnSupported, "anything"));
    ASSERT_TRUE(unparsed);
    EXPECT_EQ(unparsed->symbol, "anything");
    // a parse error of the second leg reaches the user with its own text
    auto bad = ops::to_order_record(order(FutOptMarketType::Future, "TXFD6", "TXFD1"));
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().display(), "Year value error, input is 1");
}

TEST(FutoptSymbols, ExercisePriceIsShortestSinglePrecisionText) {
    EXPECT_EQ(ops::exercise_price_text(20000, 10), "20000");
    EXPECT_EQ(ops::exercise_price_text(10, 4), "25");
    EXPECT_EQ(ops::exercise_price_text(10, 3), "33.333332");
    EXPECT_EQ(ops::exercise_price_text(525, 100), "52.5");
    EXPECT_EQ(ops::exercise_price_text(20000, 1), "200000");
}

// NaN becomes 0. Infinite and out-of-range values clamp to the nearest bound. In-range values
// truncate toward zero, so -2.9 gives -2.
TEST(FutoptSymbols, SaturatingConversion) {
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    constexpr auto min = std::numeric_limits<std::int64_t>::min();
    EXPECT_EQ(ops::saturating_int64(std::nan("")), 0);
    EXPECT_EQ(ops::saturating_int64(1e300), max);
    EXPECT_EQ(ops::saturating_int64(-1e300), min);
    EXPECT_EQ(ops::saturating_int64(INFINITY), max);
    EXPECT_EQ(ops::saturating_int64(-2.9), -2);
    EXPECT_EQ(ops::saturating_int64(9223372036854775807.0), max);  // rounds to 2^63, one past the range
}

// The parameters come in a different order from the aggregate's fields, which run txsy, symb,
// sptp, orsy, type.
FutOptSymbolMeta meta(std::string txsy, std::string symb, std::string type, std::optional<std::int32_t> sptp,
                      std::optional<std::string> orsy = std::nullopt) {
    return {std::move(txsy), std::move(symb), sptp, std::move(orsy), std::move(type)};
}

// A core whose maps hold a small product list, as a login leaves them.
class FutoptCore : public ::testing::Test {
protected:
    // Each test gets a fresh core against the shared fake service. The receiving end of the
    // callback channel is kept in callbacks_, so it lives as long as the core does.
    void SetUp() override {
        auto* fake = &qev_test::FakeService::shared();
        fake->trust_ca();
        auto [tx, rx] = sdk_core::channel::make_channel<sdk_core::session::CallbackEvent>();
        callbacks_.emplace(std::move(rx));
        auto created = SdkCore::create("2.0.1", fake->url(), std::move(tx));
        ASSERT_TRUE(created) << created.error().display();
        core_ = std::move(*created);
    }
    // Fills the maps as a login would. The entries with an empty txsy are reached through symb
    // alone. TFO and FIXO carry scales 4 and 100, while TXO has none. ZRO and NEG carry 0 and -10
    // so that refusal can be tested.
    void load() {
        ops::add_future_symbols(*core_->future_txsy_map, *core_->future_symb_map,
                                {meta("TXF", "FITX", "1", std::nullopt), meta("", "FIZEF", "1", std::nullopt)});
        ops::add_option_symbols(
            *core_->option_txsy_map, *core_->option_sptp_map,
            {meta("TXO", "TXO", "2", std::nullopt, ""), meta("TFO", "TFO", "2", 4, ""), meta("ZRO", "ZRO", "2", 0, ""),
             meta("NEG", "NEG", "2", -10, ""), meta("", "FIXO", "2", 100, "")});
    }
    // Parses the symbol into a record and completes it from the maps. It then prints symbol,
    // exercise price, second symbol and second exercise price, with "-" for each absent value.
    std::string completed(FutOptMarketType market, std::string symbol, std::optional<std::string> symbol2 = {}) {
        auto record = ops::to_order_record(order(market, std::move(symbol), std::move(symbol2)));
        if (!record) return "error: " + record.error().display();
        auto done = ops::build_futopt_order_params(*core_, *record);
        if (!done) return "error: " + done.error().display();
        return record->symbol + " " + record->exercise_price.value_or("-") + " " + record->second_symbol.value_or("-") +
               " " + record->second_exercise_price.value_or("-");
    }
    // convert_symbol runs the other way: from a product name and a YYYYMM expiry, plus strike and
    // side for options, back to an exchange symbol.
    std::string converted(std::string product, std::string expiry, std::optional<double> strike = {},
                          std::optional<CallPut> side = {}) {
        auto symbol = ops::convert_symbol(*core_, std::move(product), std::move(expiry), strike, side);
        return symbol ? *symbol : "error: " + symbol.error().display();
    }
    std::optional<sdk_core::session::CallbackReceiver> callbacks_;
    std::unique_ptr<SdkCore> core_;
};

// Before load() the maps are empty, so a future is refused, while an unsupported market skips the
// maps entirely. After loading, TXF completes to FITX and the night future ZEF to FIZEF. TXO, with
// no scale, turns strike 20000 into exercise price 20000; TFO, with scale 4, turns strike 10 into
// 25. A spread is refused when either leg's product is unknown or unusable, as MXF and ZRO show.
TEST_F(FutoptCore, CompletionFromTheMaps) {
    ScopedFakeClock clock(utc(2024, 5, 1, 3));
    EXPECT_EQ(completed(FutOptMarketType::Future, "TXFD4"), "error: Symbol Name error");  // no login yet
    EXPECT_EQ(completed(FutOptMarketType::UnSupported, "TXFD4"), "TXFD4 - - -");
    load();
    const std::vector<std::pair<std::string, std::string>> cases = {
        {completed(FutOptMarketType::Future, "TXFD4"), "FITX - - -"},
        {completed(FutOptMarketType::FutureNight, "ZEFD4"), "FIZEF - - -"},
        {completed(FutOptMarketType::Future, "TXFD4", "MXFE4"), "error: Symbol Name error"},
        {completed(FutOptMarketType::Future, "TXFD4", "TXFE4"), "FITX - FITX -"},
        {completed(FutOptMarketType::Option, "TXO20000E4"), "TXO 20000 - -"},
        {completed(FutOptMarketType::OptionNight, "TFO00010Q4", "TXO20100E4"), "TFO 25 TXO 20100"},
        {completed(FutOptMarketType::Option, "TEO20000E4"), "error: Symbol Name error"},
        // a scale of 0 or below would send "inf" or "NaN": the product is refused
        {completed(FutOptMarketType::Option, "ZRO20000E4"), "error: Symbol Name error"},
        {completed(FutOptMarketType::Option, "NEG20000E4"), "error: Symbol Name error"},
        {completed(FutOptMarketType::Option, "TXO20000E4", "ZRO20000E4"), "error: Symbol Name error"},
    };
    for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
}

// The local offset of -10h shows that the year check uses UTC+8 rather than the machine's zone. At
// UTC+8, 16:00 UTC on the last day of 2023 is already 2024.
TEST_F(FutoptCore, ConvertSymbol) {
    // 2024 at UTC+8 from 16:00 UTC on 31 December 2023, whatever the machine's zone
    ScopedFakeClock clock(utc(2023, 12, 31, 16), -10h);
    EXPECT_EQ(converted("FITX", "202404"), "error: Symbol Name error");  // before a login
    load();
    // An entry with an empty txsy is written as its symb without the first two characters, so
    // FIZEF gives ZEF and FIXO gives XO. The strike part is the strike times the product's scale,
    // ten when none is set. So 2000 gives 20000 for TXO, 2.5 times 4 gives 00010 for TFO, and 1.5
    // times 100 gives 00150 for FIXO. An undefined side is written as a call. Expiry years other
    // than 2024 and 2025 are refused.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {converted("FITX", "202404"), "TXFD4"},
        {converted("FIZEF", "202512"), "ZEFL5"},
        {converted("FITX", "202404", 2000.0), "TXFD4"},  // a strike without a side is a futures symbol
        {converted("TXO", "202405", 2000.0, CallPut::Call), "TXO20000E4"},
        {converted("TXO", "202405", 2000.0, CallPut::Put), "TXO20000Q4"},
        {converted("TXO", "202405", 2000.0, CallPut::UnDefined), "TXO20000E4"},
        {converted("TFO", "202405", 2.5, CallPut::Call), "TFO00010E4"},
        {converted("FIXO", "202401", 1.5, CallPut::Call), "XO00150A4"},
        {converted("TXO", "202405", 0.0, CallPut::Call), "TXO00000E4"},
        {converted("TXO", "202405", 9999.5, CallPut::Call), "TXO99995E4"},
        // a part outside five digits would parse back as another contract
        {converted("TXO", "202405", 10000.0, CallPut::Call), "error: Symbol Name error"},
        {converted("TXO", "202405", -1.0, CallPut::Call), "error: Symbol Name error"},
        {converted("TXO", "202405", std::numeric_limits<double>::infinity(), CallPut::Call),
         "error: Symbol Name error"},
        {converted("TXO", "202405", std::nan(""), CallPut::Call), "error: Symbol Name error"},  // not strike 0
        {converted("ZRO", "202405", 2000.0, CallPut::Call), "error: Symbol Name error"},
        {converted("FITXX", "202404"), "error: Symbol Name error"},
        {converted("FITX", "2024"), "error: expiry_date format error, should be YYYYMM"},
        {converted("FITX", "202413"), "error: expiry_date format error, should be YYYYMM"},
        {converted("FITX", "2024/5"), "error: expiry_date format error, should be YYYYMM"},
        {converted("FITX", "202312"), "error: expiry_date"},
        {converted("FITX", "202601"), "error: expiry_date"},
    };
    for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
    // One minute before 16:00 UTC it is still 2023 at UTC+8, so the December 2023 expiry refused
    // above is now accepted.
    clock.set_now(utc(2023, 12, 31, 15, 59));  // still 2023 at UTC+8
    EXPECT_EQ(converted("FITX", "202312"), "TXFL3");
}

// The symbol is checked before lot and price, since the empty-symbol case also has lot 0 and a
// non-numeric price. A missing lot passes. Market refuses a price and Limit requires one.
// RangeMarket and Reference pass without a price.
TEST(FutoptChecks, NewOrderRules) {
    struct Case {
        FutOptPriceType type;
        std::string symbol;
        std::optional<std::int64_t> lot;
        std::optional<std::string> price;
        std::string outcome;
    };
    const Case cases[] = {
        {FutOptPriceType::Limit, "TXO20000E4", 1, "530", ""},
        {FutOptPriceType::Limit, "", 0, "x", "Symbol should not be null and empty. Please recheck the symbol input."},
        {FutOptPriceType::Limit, "S", 0, "530", "Quantity must >= 1, input is 0"},
        {FutOptPriceType::Limit, "S", -3, "530", "Quantity must >= 1, input is -3"},
        {FutOptPriceType::Limit, "S", std::nullopt, "530", ""},
        {FutOptPriceType::Market, "S", 1, "100", "Price should be empty"},
        {FutOptPriceType::RangeMarket, "S", 1, std::nullopt, ""},
        {FutOptPriceType::Reference, "S", 1, std::nullopt, ""},
        {FutOptPriceType::Limit, "S", 1, std::nullopt, "Must Provide Price"},
        {FutOptPriceType::Limit, "S", 1, "-2.5", ""},
        {FutOptPriceType::Limit, "S", 1, "1.", ""},
        {FutOptPriceType::Limit, "S", 1, ".5", ""},
        {FutOptPriceType::Limit, "S", 1, "0", ""},
    };
    // Each case starts from the same option order and overrides only the price type, lot and
    // price.
    for (const auto& c : cases) {
        FutOptOrder o = order(FutOptMarketType::Option, c.symbol);
        o.price_type = c.type;
        o.lot = c.lot;
        o.price = c.price;
        auto e = ops::check_futopt_order(o);
        EXPECT_EQ(e ? e->display() : "", c.outcome) << c.symbol << " " << c.price.value_or("None");
    }
    // A price must be an optional leading minus followed by digits with at most one dot and at
    // least one digit. A plus sign, comma, exponent, full-width digit, lone dot, lone minus and
    // empty string all fail, and the error echoes the input.
    for (const char* bad : {"2-5", "--2", "-2-", "1,5", "１", "1e3", "", ".", "-", "1.2.3", "+5"}) {
        FutOptOrder o = order(FutOptMarketType::Option, "S");
        o.price = bad;
        auto e = ops::check_futopt_order(o);
        EXPECT_EQ(e ? e->display() : "", std::string("Price should be numbers, input is ") + bad) << bad;
    }
}

// The user-defined field is shortened to ten bytes in place. The original is returned only when
// something was cut; exactly ten bytes or no value returns nullopt. Each character of the last
// case takes three bytes, so the cut falls inside the fourth. Three whole characters remain, and
// the kept value ends in the bytes shown, twelve bytes in all.
TEST(FutoptChecks, UserDefinedFieldIsCutAtTenBytes) {
    const std::vector<std::tuple<std::optional<std::string>, std::optional<std::string>, std::optional<std::string>>>
        cases = {
            {"From Python", "From Pytho", "From Python"},
            {"0123456789", "0123456789", std::nullopt},
            {std::nullopt, std::nullopt, std::nullopt},
            {"一二三四", "一二三\xEF\xBF\xBD", "一二三四"},
        };
    for (const auto& [given, kept, returned] : cases) {
        FutOptOrder o = order(FutOptMarketType::Future, "TXFD4");
        o.user_def = given;
        EXPECT_EQ(ops::truncate_futopt_user_def(o), returned);
        EXPECT_EQ(o.user_def, kept);
    }
}

// c.current is the order's present price type and c.type the requested one. With no price, Limit
// still needs one, Market cannot be entered from another type, and RangeMarket, Reference and
// UnDefined pass, while a change with neither price nor type is refused. With a price, a move to
// Market is refused, and so is a Limit from Market or RangeMarket.
TEST(FutoptChecks, PriceChangeRules) {
    struct Case {
        std::optional<std::string> price;
        std::optional<FutOptPriceType> type;
        FutOptPriceType current;
        std::string outcome;
    };
    using T = FutOptPriceType;
    const Case cases[] = {
        {std::nullopt, T::Limit, T::Limit, "Must Provide Price"},
        {std::nullopt, T::Market, T::Limit, "MarketPrice cannot change from others"},
        {std::nullopt, std::nullopt, T::Limit, "Not enough parameter to modify price"},
        {std::nullopt, T::RangeMarket, T::Limit, ""},
        {std::nullopt, T::Reference, T::Market, ""},
        {std::nullopt, T::UnDefined, T::Limit, ""},
        {"abc", std::nullopt, T::Limit, ""},  // the service judges it
        {"19900", T::Market, T::Limit, "Price should be empty"},
        {"19900", T::Limit, T::Market, "MarketPrice cannot change to others"},
        {"19900", T::Limit, T::RangeMarket, "MarketPrice cannot change to others"},
        {"19900", T::Limit, T::Limit, ""},
        {"1e3", T::Limit, T::Limit, ""},  // parsed only, no character rule
        {"19,900", T::Limit, T::Limit, "Price should be numbers, input is 19,900"},
    };
    for (const auto& c : cases) {
        FutOptModifyPrice m{"1", "C1", "2024/01/01", "1", FutOptMarketType::Future, c.current, "FITX", c.price, c.type};
        auto e = ops::check_futopt_modify_price(m);
        EXPECT_EQ(e ? e->display() : "", c.outcome) << c.price.value_or("None");
    }
}

// Dates are taken at UTC+8. Night markets count the hours before 05:00 as the previous day. So
// 02:30 on 1 March gives 29 February for FutureNight and OptionNight, but 1 March for Future or
// for no market. 05:00 itself already belongs to the new day. The cases cross a leap day and a
// year end.
TEST(FutoptRequests, TodayFollowsUtcPlus8AndTheNightSession) {
    struct Case {
        sdk_core::clock::TimePoint now;
        std::optional<FutOptMarketType> market;
        std::string date;
    };
    const Case cases[] = {
        {utc(2024, 2, 29, 18, 30), FutOptMarketType::FutureNight, "20240229"},  // 02:30 on 1 March at UTC+8
        {utc(2024, 2, 29, 18, 30), FutOptMarketType::OptionNight, "20240229"},
        {utc(2024, 2, 29, 18, 30), FutOptMarketType::Future, "20240301"},
        {utc(2024, 2, 29, 18, 30), std::nullopt, "20240301"},
        {utc(2024, 2, 29, 21, 0), FutOptMarketType::FutureNight, "20240301"},  // 05:00 exactly
        {utc(2023, 12, 31, 20, 59), FutOptMarketType::FutureNight, "20231231"},
        {utc(2023, 12, 31, 23, 30), FutOptMarketType::Future, "20240101"},
    };
    for (const auto& c : cases) {
        ScopedFakeClock clock(c.now, -5h);  // the machine's own zone plays no part
        auto r = FutOptOrderResultRequest::today(c.market, std::nullopt);
        EXPECT_EQ(r.date, c.date);
        Json body = Json::object();
        sdk_core::schema::write_fields(r, body);
        // With a market, lino carries that market's wire code; with none, it carries the four-code
        // array expected here.
        EXPECT_EQ(body["lino"],
                  c.market ? Json(std::string(sdk_core::schema::wire_code(*c.market))) : Json::array({1, 2, 31, 32}));
        // No _verb key is written into the body.
        EXPECT_FALSE(body.contains("_verb"));
    }
}

// Batch bodies number their per-item keys from 1 and share one top-level date, that of the clock.
// An item's own date, such as "2020/01/01", is not written. An UnDefined market gives an empty
// lino, and a negative lot passes through unchanged. An item without a price omits its ttra key,
// and a cancel with no order number writes comm as null.
TEST(FutoptRequests, BatchBodies) {
    ScopedFakeClock clock(utc(2024, 3, 24, 23, 30), 1h);  // 00:30 on 25 March, local
    using sdk_core::models::futopt::FutOptBatchCancelRequest;
    using sdk_core::models::futopt::FutOptBatchModifyLotRequest;
    using sdk_core::models::futopt::FutOptBatchModifyPriceRequest;
    using sdk_core::models::futopt::FutOptModifyLot;
    using sdk_core::models::futopt::FutOptOrderResult;
    Json lots = Json::object();
    ASSERT_TRUE(sdk_core::schema::write_body(
        FutOptBatchModifyLotRequest{
            {FutOptModifyLot{"7", "C1", "2020/01/01", "1", FutOptMarketType::FutureNight, "FITX", 2},
             FutOptModifyLot{"8", "C2", "", "1", FutOptMarketType::UnDefined, "FITX", -1}}},
        lots));
    EXPECT_EQ(lots, Json::parse(R"({"_oxtp": "20", "date": "20240325", "lino1": "31", "txse1": "7", "ttva1": 2,
                                    "lino2": "", "txse2": "8", "ttva2": -1})"));
    Json prices = Json::object();
    ASSERT_TRUE(sdk_core::schema::write_body(
        FutOptBatchModifyPriceRequest{
            {FutOptModifyPrice{"7", "", "", "1", FutOptMarketType::Option, FutOptPriceType::Limit, "TXO", "19900",
                               FutOptPriceType::Limit},
             FutOptModifyPrice{"8", "", "", "1", FutOptMarketType::Future, FutOptPriceType::Limit, "FITX", std::nullopt,
                               FutOptPriceType::RangeMarket}}},
        prices));
    EXPECT_EQ(prices, Json::parse(R"({"_oxtp": "15", "date": "20240325", "lino1": "2", "txse1": "7", "ttra1": "19900",
                                      "ttpt1": "0", "lino2": "1", "txse2": "8", "ttpt2": "15"})"));
    // Only the market type and order number are set, and the expected cancel body uses nothing
    // else.
    FutOptOrderResult with_no;
    with_no.market_type = FutOptMarketType::Future;
    with_no.order_no = "C9";
    FutOptOrderResult without_no;
    without_no.market_type = FutOptMarketType::OptionNight;
    Json cancels = Json::object();
    ASSERT_TRUE(sdk_core::schema::write_body(FutOptBatchCancelRequest{{with_no, without_no}}, cancels));
    EXPECT_EQ(cancels, Json::parse(R"({"_oxtp": "30", "date": "20240325", "lino1": "1", "comm1": "C9",
                                       "lino2": "32", "comm2": null})"));
}

// The fill history's entry line comes once the dates have passed their checks: a refused date
// range leaves no trace of a query that never started.
TEST(FutoptFillHistory, LogsItsEntryOnceTheDatesAreRead) {
    qev_test::LogCapture log;  // before the core: the capture starts the log afresh
    ASSERT_TRUE(log.ok());
    auto& fake = qev_test::FakeService::shared();
    fake.trust_ca();
    auto [tx, rx] = sdk_core::channel::make_channel<sdk_core::session::CallbackEvent>();
    sdk_core::session::CallbackReceiver callbacks(std::move(rx));
    auto core = SdkCore::create("2.0.1", fake.url(), std::move(tx));
    ASSERT_TRUE(core) << core.error().display();
    (*core)->logged_in->store(true);
    Json reply = qev_test::reply_body("GetXBFTXFIL");
    reply["XBFTXFILS"] = {{"XBFTXFILS", Json::array()}};
    // The fake answers GetXBFTXFIL once, with an empty list. Only the third case reaches it,
    // because the first two fail on their dates.
    fake.script({{"oprn", "GetXBFTXFIL"}, {"reply", reply}, {"times", 1}});
    const sdk_core::domain::Account account{"6460", "1234567", "futopt", "測試"};
    struct Case {
        std::string start;
        std::optional<std::string> end;
        std::string outcome;
    };
    // A dashed date is refused, slashed and plain eight-digit dates are accepted, and a range
    // longer than 30 days is refused.
    const std::vector<Case> cases = {
        {"2024-01-01", std::nullopt, "日期格式錯誤"},
        {"2024/01/01", "2024/02/01", "Maximum query period is 30 days. Please adjust the parameters."},
        {"2024/01/01", "20240131", "0 fills"},
    };
    for (const auto& c : cases) {
        auto fills = ops::get_filled(**core, account, FutOptMarketType::Future, c.start, c.end);
        EXPECT_EQ(fills ? std::to_string(fills->size()) + " fills" : fills.error().display(), c.outcome) << c.start;
    }
    // The count covers the debug messages of result_log_target, so the two refused calls must add
    // nothing there.
    const auto entries = log.messages("DEBUG", ops::result_log_target);
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "[get_filled]"), 1) << ::testing::PrintToString(entries);
}

// The entry lines of a placement and of the cancellations show the order and the order result as
// their str() does, on one line: optional values bare, never wrapped in Some(...).
TEST(FutoptEntryLines, OrdersAndResultsShowTheirValuesBare) {
    qev_test::LogCapture log;
    ASSERT_TRUE(log.ok());
    auto& fake = qev_test::FakeService::shared();
    fake.trust_ca();
    auto [tx, rx] = sdk_core::channel::make_channel<sdk_core::session::CallbackEvent>();
    sdk_core::session::CallbackReceiver callbacks(std::move(rx));
    auto core = SdkCore::create("2.0.1", fake.url(), std::move(tx));
    ASSERT_TRUE(core) << core.error().display();
    (*core)->logged_in->store(true);
    // The placement and cancellation calls take a SharedCore, so the created core is moved into
    // one.
    sdk_core::session::SharedCore shared;
    shared.core = std::move(*core);
    const sdk_core::domain::Account futopt{"6460", "1234567", "futopt", "測試"};
    const sdk_core::domain::Account stock{"6460", "26", "stock", "測試"};

    FutOptOrder refused = order(FutOptMarketType::Option, "TXO20000E4");
    refused.date = "20240501";
    refused.lot = 0;  // admitted and logged, then refused by the order check: nothing is sent
    EXPECT_EQ(ops::place_order(shared, futopt, refused, false).error().display(), "Quantity must >= 1, input is 0");
    sdk_core::models::futopt::FutOptOrderResult result;
    result.date = "2024/05/01";
    result.seq_no = "7";
    result.branch_no = "6460";
    result.account = "1234567";
    result.order_no = "C1";
    result.market_type = FutOptMarketType::Option;
    result.symbol = "TXO";
    result.strike_price = 2000.0;
    // Both cancellations are refused for the stock account, yet each still logs its entry line.
    EXPECT_EQ(ops::cancel_order(shared, stock, result, true).error().display(), "帳號類別錯誤");
    EXPECT_EQ(ops::batch_cancel_order(shared, stock, {result}).error().display(), "帳號類別錯誤");

    // Three INFO lines are expected under "client", one per call, in the order of the calls.
    const auto lines = log.messages("INFO", "client");
    const std::string account =
        R"(Account { branch_no: "6460", account: "1234567", account_type: "futopt", name: "測試" })";
    // head covers the result up to strike_price. Strike 2000.0 prints as 2000, and unset optionals
    // print as None.
    const std::string head =
        R"(FutOptOrderResult { function_type: None, date: "2024/05/01", seq_no: "7", )"
        R"(branch_no: "6460", account: "1234567", order_no: "C1", asset_type: None, market: None, )"
        R"(market_type: Option, symbol: "TXO", unit: None, currency: None, expiry_date: None, )"
        R"(strike_price: 2000, call_put: None, )";
    const std::string tail = R"(user_def: None, last_time: "", details: None, error_message: None })";
    const std::vector<std::string> wanted = {
        "[place_futopt_order] account=" + account +
            R"(,order=FutOptOrder { oxtp: NewOrder, market_type: Option, date: "20240501", buy_sell: Buy, )"
            R"(symbol: "TXO20000E4", market: "TAIMEX", price_type: Limit, price: "530", lot: 0, time_in_force: ROD, )"
            R"(order_type: Auto, symbol2: None, buy_sell2: None, user_def: None }, is_async=false)",
        "[cancel_order] order=" + head,
        std::string(R"([batch cancel order] account=Account { branch_no: "6460", account: "26", )") +
            R"(account_type: "stock", name: "測試" }, order_array=[)" + head,
    };
    // Each line is matched by prefix and, for the cancellations, by suffix, so the fields between
    // head and tail are not spelled out here.
    ASSERT_EQ(lines.size(), wanted.size()) << ::testing::PrintToString(lines);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(lines[i].starts_with(wanted[i])) << lines[i];
        // No line may contain "Some(" in any field.
        EXPECT_EQ(lines[i].find("Some("), std::string::npos) << lines[i];
    }
    // The single cancel ends with its is_async flag, while the batch line closes its result array
    // with "]" and has no flag.
    EXPECT_TRUE(lines[1].ends_with(tail + ", is_async=true")) << lines[1];
    EXPECT_TRUE(lines[2].ends_with(tail + "]")) << lines[2];
}

}  // namespace
}  // namespace futopt_trading_test
