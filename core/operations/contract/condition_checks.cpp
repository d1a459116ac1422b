/*
 * Validates conditional, time-slice and trailing order inputs and normalises their dates.
 * read_number turns price text into a double; beyond_range supplies the infinity or zero that
 * from_chars only reports as out of range. price_hundredths builds on read_number. Each check_
 * function runs its tests in a fixed order and returns the first refusal as an ErrorBox, or
 * nullopt when the input passes. parse_date reads a slashed or a run-together date, and every date
 * is given back slashed; check_date_window also holds the date to a span starting today.
 */
#include "operations/contract/condition_checks.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "clock/clock.hpp"
#include "domain/price_text.hpp"

// g++ 12 at -O1 with the sanitizers reports the error payload's variant as maybe uninitialised
// where it is moved; it is always constructed.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace sdk_core::operations::contract {

using domain::ConditionMarketType;
using domain::ConditionPriceType;
using domain::ContractError;
using domain::ErrorBox;
using domain::is_unsupported_or_undefined;
using domain::OrderCheckError;
using domain::TimeSliceOrderType;

namespace {

// A well-formed decimal beyond a double's range: infinity when its magnitude is too large, zero
// when too small, as reading a double gives; from_chars reports both only as out of range.
double beyond_range(std::string_view text) {
    const bool negative = text.starts_with('-');
    if (negative) text.remove_prefix(1);
    const auto e = text.find_first_of("eE");
    const std::string_view mantissa = text.substr(0, e);
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    const std::size_t first = mantissa.find_first_not_of("0.");
    if (first == std::string_view::npos) return negative ? -0.0 : 0.0;
    // Decimal exponent of the first significant digit, plus the written exponent (saturated).
    long long magnitude =
        first < point ? static_cast<long long>(point - first - 1) : -static_cast<long long>(first - point);
    // Only the first significant digit and the exponent decide. "123.4e-330" has point 3 and first
    // 0, so magnitude is 2 - 330 = -328 and the result is 0. "1e400" gives 0 + 400 and so
    // infinity.
    if (e != std::string_view::npos) {
        std::string_view exponent = text.substr(e + 1);
        const bool down = exponent.starts_with('-');
        if (down || exponent.starts_with('+')) exponent.remove_prefix(1);
        long long value = 0;
        // Saturating at a billion keeps value * 10 from overflowing on a very long exponent. An
        // exponent that large already decides the sign of magnitude.
        for (char c : exponent) value = std::min(value * 10 + (c - '0'), 1'000'000'000LL);
        magnitude += down ? -value : value;
    }
    const double result = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -result : result;
}

}  // namespace

// The whole text must be consumed, so "12abc" is refused. An empty text passes the end test but
// fails on the error code.
std::optional<double> read_number(std::string_view text) {
    // from_chars takes neither a plus sign nor hexadecimal in the general format.
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        // After the plus is removed, "+-1" would read as -1, so a sign pair is refused here.
        if (text.starts_with('-')) return std::nullopt;
    }
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (end != text.data() + text.size()) return std::nullopt;
    if (ec == std::errc::result_out_of_range) return beyond_range(text);
    if (ec != std::errc()) return std::nullopt;
    // "nan(...)" is the C library's own spelling, not a number a user writes.
    if (std::isnan(value) && text.find('(') != std::string_view::npos) return std::nullopt;
    return value;
}

Checked<std::int32_t> price_hundredths(const std::string& text) {
    const auto number = read_number(text);
    if (!number) return ErrorBox(OrderCheckError::price_format_error(text));
    // NaN and the infinities fail both comparisons below, so "nan" and "inf" read as numbers but
    // are refused here. "21474837" gives 2147483700 hundredths, above the 32-bit maximum, and is
    // refused too.
    const double hundredths = std::round(*number * 100.0);
    if (!(hundredths >= std::numeric_limits<std::int32_t>::min() &&
          hundredths <= std::numeric_limits<std::int32_t>::max()))
        return ErrorBox(OrderCheckError::price_format_error(text));
    return static_cast<std::int32_t>(hundredths);
}

bool trades_in_board_lots(ConditionMarketType market) {
    return market == ConditionMarketType::Common || market == ConditionMarketType::Fixing;
}

namespace {

// A price a user typed: digits and one point, and hundredths that fit the request.
std::optional<ErrorBox> check_plain_price(const std::string& price) {
    // The text pattern is checked first, so a sign, an exponent or "inf" is refused even though
    // read_number takes them. price_hundredths then catches a value too large for 32 bits.
    if (!domain::is_plain_price_text(price)) return ErrorBox(OrderCheckError::price_format_error(price));
    if (auto hundredths = price_hundredths(price); !hundredths) return hundredths.error();
    return std::nullopt;
}

// A Limit price that the request can carry as hundredths; anything else needs no price.
bool limit_price_missing(ConditionPriceType type, const std::optional<std::string>& price) {
    // Only read_number is used here, so any number, signed or with an exponent, satisfies a Limit.
    // A non-Limit type never counts as missing, even when it carries a price.
    return type == ConditionPriceType::Limit && (!price || !read_number(*price));
}

}  // namespace

std::optional<ErrorBox> check_stock_account(const domain::Account& account) {
    if (account.account_type != "stock") return ErrorBox(domain::SdkError::account_type_error());
    return std::nullopt;
}

// The first failure is returned, in this order: symbol, quantity, price, then side and time in
// force. In a board-lot market 1500 fails the unit check, and 500000 passes it but exceeds 499000.
// In other markets only 1 to 999 pass.
std::optional<ErrorBox> check_condition_order(const ConditionOrder& order) {
    if (order.symbol.empty()) return ErrorBox(OrderCheckError::field_empty_error("stock_no"));
    if (order.quantity < 1) return ErrorBox(OrderCheckError::quantity_less_than_1_error(order.quantity));
    if (trades_in_board_lots(order.market_type)) {
        if (order.quantity % 1000 != 0) return ErrorBox(OrderCheckError::quantity_unit_error(order.quantity));
        if (order.quantity > 499000) return ErrorBox(OrderCheckError::quantity_exceed_max(order.quantity));
    } else if (order.quantity >= 1000) {
        return ErrorBox(OrderCheckError::odd_quantity_greater_than_999_error(order.quantity));
    }
    if (order.price_type != ConditionPriceType::Limit) {
        if (order.price) return ErrorBox(OrderCheckError::have_price_error());
    } else {
        if (!order.price) return ErrorBox(OrderCheckError::no_price_error());
        if (auto refused = check_plain_price(*order.price)) return refused;
    }
    if (is_unsupported_or_undefined(order.buy_sell) || is_unsupported_or_undefined(order.time_in_force))
        return ErrorBox(OrderCheckError::unsupported_undefined_error());
    return std::nullopt;
}

std::optional<ErrorBox> check_split_description(const SplitDescription& split) {
    enum Rule { Absent, Required, Free };
    struct Rules {
        Rule end_time;
        Rule total_quantity;
    };
    // The row is picked by the method's numeric value, in the order the comments name. Each rule
    // says whether a field must be absent, must be present, or may be either; for example, Type4
    // requires end_time and refuses total_quantity.
    static constexpr Rules by_method[] = {
        {Absent, Free},        // Type1
        {Required, Free},      // Type2
        {Required, Free},      // Type3
        {Required, Absent},    // Type4
        {Required, Required},  // Type5
        {Required, Absent},    // Type6
        {Required, Required},  // Type7
    };
    const Rules rules = by_method[static_cast<std::size_t>(split.method)];
    auto broken = [](Rule rule, bool present) { return (rule == Absent && present) || (rule == Required && !present); };
    if (broken(rules.end_time, split.end_time.has_value())) return ErrorBox(OrderCheckError::param_error("end_time"));
    if (broken(rules.total_quantity, split.total_quantity.has_value()))
        return ErrorBox(OrderCheckError::param_error("total_quantity"));
    return std::nullopt;
}

std::optional<ErrorBox> check_split_quantities(const SplitDescription& split, ConditionMarketType market) {
    // Type5 and Type7 plans keep their quantities in shares.
    if (!trades_in_board_lots(market) || split.method == TimeSliceOrderType::Type5 ||
        split.method == TimeSliceOrderType::Type7)
        return std::nullopt;
    if (split.single_quantity % 1000 != 0) return ErrorBox(OrderCheckError::quantity_unit_error(split.single_quantity));
    if (split.total_quantity && *split.total_quantity % 1000 != 0)
        return ErrorBox(OrderCheckError::quantity_unit_error(*split.total_quantity));
    return std::nullopt;
}

std::optional<ErrorBox> check_trail_order(const TrailOrder& trail) {
    if (auto refused = check_plain_price(trail.price)) return refused;
    // Trailing orders go out in board lots.
    if (trail.quantity % 1000 != 0) return ErrorBox(OrderCheckError::quantity_unit_error(trail.quantity));
    if (is_unsupported_or_undefined(trail.buy_sell) || is_unsupported_or_undefined(trail.time_in_force))
        return ErrorBox(OrderCheckError::unsupported_undefined_error());
    return std::nullopt;
}

std::optional<ErrorBox> check_tpsl_prices(const TPSLWrapper& wrapper) {
    // Each pointer is to an optional leg, and an absent leg is skipped. The first Limit leg
    // without a number gives the error.
    for (const auto* leg : {&wrapper.tp, &wrapper.sl}) {
        if (*leg && limit_price_missing((*leg)->price_type, (*leg)->price))
            return ErrorBox(ContractError::wrong_tpsl_price());
    }
    return std::nullopt;
}

std::optional<ErrorBox> check_daytrade_close(const ConditionDayTrade& day_trade) {
    if (limit_price_missing(day_trade.price_type, day_trade.price)) return ErrorBox(ContractError::wrong_tpsl_price());
    return std::nullopt;
}

Checked<TPSLWrapper> check_tpsl_wrapper(TPSLWrapper wrapper) {
    if (wrapper.end_date) {
        // The normalised text replaces the caller's: "20240105" becomes "2024/01/05".
        auto date = read_condition_date(*wrapper.end_date);
        if (!date) return date.error();
        wrapper.end_date = std::move(*date);
    }
    return wrapper;
}

// An empty list returns true because the loop never runs and front is never called.
bool same_symbol_all(const std::vector<Condition>& conditions) {
    for (const Condition& condition : conditions)
        if (condition.symbol != conditions.front().symbol) return false;
    return true;
}

namespace {

// Up to `most` digits, at least one; advances the text.
std::optional<unsigned> take_digits(std::string_view& text, std::size_t most) {
    std::size_t n = 0;
    unsigned value = 0;
    while (n < most && n < text.size() && text[n] >= '0' && text[n] <= '9') value = value * 10 + (text[n++] - '0');
    if (n == 0) return std::nullopt;
    text.remove_prefix(n);
    return value;
}

std::optional<std::chrono::year_month_day> parse_date(std::string_view text, bool separated) {
    const auto year = take_digits(text, 4);
    if (!year || (separated && !text.starts_with('/'))) return std::nullopt;
    if (separated) text.remove_prefix(1);
    const auto month = take_digits(text, 2);
    if (!month || (separated && !text.starts_with('/'))) return std::nullopt;
    if (separated) text.remove_prefix(1);
    const auto day = take_digits(text, 2);
    if (!day || !text.empty()) return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year(static_cast<int>(*year)), std::chrono::month(*month),
                                           std::chrono::day(*day)};
    // ok() refuses impossible dates such as month 13 or February 30. A short year such as
    // "24/01/05" is year 24 and prints as "0024/01/05".
    if (!date.ok()) return std::nullopt;
    return date;
}

std::optional<std::chrono::year_month_day> read_date(std::string_view text) {
    // The slashed form is tried first. A slashed text can never parse as run-together, because the
    // month digits would meet a '/'.
    if (auto date = parse_date(text, true)) return date;
    return parse_date(text, false);
}

std::string slashed(std::chrono::year_month_day date) {
    return fmt::format("{:04}/{:02}/{:02}", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                       static_cast<unsigned>(date.day()));
}

}  // namespace

Checked<std::string> read_condition_date(std::string_view text) {
    const auto date = read_date(text);
    if (!date) return ErrorBox(ContractError::date_format_error());
    return Checked<std::string>(boost::system::in_place_value, slashed(*date));
}

Checked<std::string> check_date_window(std::string_view text, unsigned days, std::string_view name) {
    const auto date = read_date(text);
    if (!date) return ErrorBox(ContractError::date_format_error());
    // Flooring to days drops the time of day, so a date equal to today is inside the window. With
    // 90 days, today plus 90 is the last date accepted.
    const auto today = std::chrono::floor<std::chrono::days>(clock::now());
    const std::chrono::sys_days day{*date};
    if (day < today || day > today + std::chrono::days(days))
        return ErrorBox(ContractError::date_out_of_range_error(std::string(name), std::to_string(days)));
    return Checked<std::string>(boost::system::in_place_value, slashed(*date));
}

}  // namespace sdk_core::operations::contract
