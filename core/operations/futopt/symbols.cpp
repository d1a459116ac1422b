/*
 * Turns futures/options symbol texts into their parts and back again. parse_option_symbol and
 * parse_future_symbol cut the tail from a symbol (strike digits, month letter, year digit) and
 * keep the product. to_order_record applies them to each leg of an order.
 * build_futopt_order_params then maps a futures product to its service symbol, or computes an
 * option's exercise price from its mapped scale. convert_symbol builds a symbol text from a
 * product, an expiry date and, for options, a strike price and call/put, reading the core's name
 * maps under their locks.
 */
#include "operations/futopt/symbols.hpp"

#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "clock/clock.hpp"
#include "runtime/fork_gate.hpp"
#include "schema/utf8_text.hpp"

namespace sdk_core::operations::futopt {

using domain::CallPut;
using domain::FutOptMarketType;
using domain::SdkError;
using domain::SymbolError;
using models::futopt::FutOptOrder;
using models::futopt::FutOptOrderRecord;

namespace {

constexpr std::size_t option_tail = 7;  // five strike digits, month letter, year digit
constexpr std::size_t future_tail = 2;  // month letter, year digit
constexpr std::int64_t max_strike_digits = 99999;
// convert_symbol reads the year at this fixed UTC offset, while resolve_symbol_year uses the local
// time zone.
constexpr std::chrono::seconds trading_offset{8 * 3600};

bool is_ascii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// The symbol's last character, whole even when it is not ASCII.
std::string_view last_character(std::string_view s) { return s.substr(schema::character_start(s, s.size() - 1)); }

// Month 1..12 of a call letter A..L, or of a put letter M..X when puts are allowed.
std::optional<std::pair<int, bool>> month_of(char letter, bool puts_allowed) {
    // Example: 'C' gives (3, call) and 'O' gives (3, put).
    if (letter >= 'A' && letter <= 'L') return std::pair{letter - 'A' + 1, false};
    if (puts_allowed && letter >= 'M' && letter <= 'X') return std::pair{letter - 'M' + 1, true};
    return std::nullopt;
}

// The month is padded to two digits, so month 3 appends "03" to the year text.
std::string expiry_text(const std::string& year, int month) { return fmt::format("{}{:02}", year, month); }

// Five strike characters, digits only: a sign would name another contract.
boost::system::result<std::int32_t, StrikeDigitsError> strike_digits(std::string_view text) {
    // At most five digits reach this loop, so the value stays within 99999 and cannot overflow.
    std::int32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return StrikeDigitsError{"invalid digit found in string"};
        value = value * 10 + (c - '0');
    }
    return value;
}

template <class E>
SdkError as_other(const E& e) {
    return SdkError::other_error(std::string(e.display()));
}

}  // namespace

std::string display(const SymbolParseError& error) {
    return std::visit([](const auto& e) { return std::string(e.display()); }, error);
}

boost::system::result<std::string, SymbolError> resolve_symbol_year(std::string_view c) {
    // An order's symbol is read on its caller's thread, which has let go of the interpreter lock, and
    // the C library's time-zone lock is one that a fork does not reset: a fork waits for the local year.
    const int year = runtime::outside_forks([] { return clock::local_time(clock::now()).year; });
    const std::string this_year = std::to_string(year);
    const std::string next_year = std::to_string(year + 1);
    // The year digit is matched against the last digit of this year first and then of next year.
    // When this year ends in 9, a '0' picks next year. A character longer than one byte always
    // fails.
    if (c.size() == 1 && c[0] == this_year.back()) return this_year;
    if (c.size() == 1 && c[0] == next_year.back()) return next_year;
    return SymbolError::opt_year_error(std::string(c));
}

boost::system::result<ParsedOptionSymbol, SymbolParseError> parse_option_symbol(std::string_view s) {
    // The tail takes seven bytes, so a symbol needs at least ten; a product shorter than three
    // bytes is refused as a length error.
    if (s.size() < option_tail + 3) return SymbolParseError{SymbolError::symbol_length_error()};
    // The year is checked first, so a bad year digit is reported before a bad month or strike.
    auto year = resolve_symbol_year(last_character(s));
    if (!year) return SymbolParseError{year.error()};
    const std::string_view tail = s.substr(s.size() - option_tail);
    auto month = month_of(tail[5], true);
    if (!month) return SymbolParseError{SymbolError::opt_month_error()};
    // For example, "ABC12345C" followed by a valid year digit gives product "ABC", strike 12345,
    // month 3 and call.
    auto strike = strike_digits(tail.substr(0, 5));
    if (!strike) return SymbolParseError{strike.error()};
    // An ASCII tail starts on a character boundary, so the product is whole.
    return ParsedOptionSymbol{std::string(s.substr(0, s.size() - option_tail)), expiry_text(*year, month->first),
                              *strike, month->second};
}

boost::system::result<ParsedFutureSymbol, SymbolError> parse_future_symbol(std::string_view s) {
    if (s.size() < future_tail) return SymbolError::symbol_length_error();
    auto year = resolve_symbol_year(last_character(s));
    if (!year) return year.error();
    const std::string_view tail = s.substr(s.size() - future_tail);
    // The tail is checked for ASCII before it is indexed; a non-ASCII tail is reported as a month
    // error.
    auto month = is_ascii(tail) ? month_of(tail[0], false) : std::nullopt;
    if (!month) return SymbolError::opt_month_error();
    return ParsedFutureSymbol{std::string(s.substr(0, s.size() - future_tail)), expiry_text(*year, month->first)};
}

boost::system::result<FutOptOrderRecord, SdkError> to_order_record(FutOptOrder order) {
    FutOptOrderRecord r;
    r.oxtp = order.oxtp;
    r.market_type = order.market_type;
    r.date = std::move(order.date);
    r.buy_sell = order.buy_sell;
    r.symbol = std::move(order.symbol);
    r.market = std::move(order.market);
    r.price_type = order.price_type;
    r.price = std::move(order.price);
    r.lot = order.lot;
    r.time_in_force = order.time_in_force;
    r.order_type = order.order_type;
    r.second_symbol = std::move(order.symbol2);
    r.second_buy_sell = order.buy_sell2;
    r.user_def = std::move(order.user_def);
    // Option errors are turned into text through display of the parse-error variant, and future
    // errors through as_other; both become SdkError::other_error.
    switch (r.market_type) {
        case FutOptMarketType::Option:
        case FutOptMarketType::OptionNight: {
            auto first = parse_option_symbol(r.symbol);
            if (!first) return SdkError::other_error(display(first.error()));
            r.symbol = std::move(first->product);
            r.expired_date = std::move(first->expiry_date);
            r.strike = first->strike;
            r.call_put = first->put ? CallPut::Put : CallPut::Call;
            // The second leg is parsed only when present, and its failure fails the whole record.
            if (r.second_symbol) {
                auto second = parse_option_symbol(*r.second_symbol);
                if (!second) return SdkError::other_error(display(second.error()));
                r.second_symbol = std::move(second->product);
                r.second_expired_date = std::move(second->expiry_date);
                r.second_strike = second->strike;
                r.second_call_put = second->put ? CallPut::Put : CallPut::Call;
            }
            break;
        }
        case FutOptMarketType::Future:
        case FutOptMarketType::FutureNight: {
            auto first = parse_future_symbol(r.symbol);
            if (!first) return as_other(first.error());
            r.symbol = std::move(first->product);
            r.expired_date = std::move(first->expiry_date);
            if (r.second_symbol) {
                auto second = parse_future_symbol(*r.second_symbol);
                if (!second) return as_other(second.error());
                r.second_symbol = std::move(second->product);
                r.second_expired_date = std::move(second->expiry_date);
            }
            break;
        }
        // Unsupported and undefined markets keep their symbols as given, with no expiry date.
        case FutOptMarketType::UnSupported:
        case FutOptMarketType::UnDefined:
            break;
    }
    return r;
}

std::string exercise_price_text(std::int32_t strike_digits, std::int32_t scale) {
    // The value is strike / scale * 10 in float: strike 12345 at scale 10 gives "12345", and at
    // scale 100 gives "1234.5".
    const float price = static_cast<float>(strike_digits) / static_cast<float>(scale) * 10.0F;
    char buffer[64];
    // The strike is at most 99999 and the scale at least 1, so the fixed text fits the buffer
    // easily.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, price, std::chars_format::fixed).ptr;
    return std::string(buffer, end);
}

boost::system::result<void, SymbolError> build_futopt_order_params(session::SdkCore& core, FutOptOrderRecord& r) {
    switch (r.market_type) {
        case FutOptMarketType::Future:
        case FutOptMarketType::FutureNight: {
            auto& symbols = *core.future_symb_map;
            std::lock_guard lock(symbols.mutex);
            // The key is the product left by to_order_record, looked up among the future_key keys;
            // the product is replaced by the service's symbol.
            auto first = symbols.map.find(r.symbol);
            if (first == symbols.map.end()) return SymbolError::symbol_name_error();
            r.symbol = first->second;
            if (r.second_symbol) {
                auto second = symbols.map.find(*r.second_symbol);
                if (second == symbols.map.end()) return SymbolError::symbol_name_error();
                r.second_symbol = second->second;
            }
            return {};
        }
        case FutOptMarketType::Option:
        case FutOptMarketType::OptionNight: {
            auto& scales = *core.option_sptp_map;
            std::lock_guard lock(scales.mutex);
            // A scale of 0 or below would send "inf" or "NaN" as the exercise price.
            auto first = scales.map.find(r.symbol);
            // Options keep their product and gain an exercise price; each leg is scaled by its own
            // entry.
            if (first == scales.map.end() || first->second <= 0) return SymbolError::symbol_name_error();
            r.exercise_price = exercise_price_text(r.strike, first->second);
            if (r.second_symbol) {
                auto second = scales.map.find(*r.second_symbol);
                if (second == scales.map.end() || second->second <= 0) return SymbolError::symbol_name_error();
                r.second_exercise_price = exercise_price_text(r.second_strike, second->second);
            }
            return {};
        }
        case FutOptMarketType::UnSupported:
        case FutOptMarketType::UnDefined:
            break;
    }
    return {};
}

// NaN gives 0, values at or beyond the int64 range clamp to its ends, and all other values
// truncate toward zero (99999.9 gives 99999).
std::int64_t saturating_int64(double value) noexcept {
    if (std::isnan(value)) return 0;
    // 2^63 is exactly representable; every double below it converts without overflow.
    constexpr double limit = 9223372036854775808.0;
    if (value >= limit) return std::numeric_limits<std::int64_t>::max();
    if (value < -limit) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

// The same "FI" cut that future_key applies when it builds the map keys.
std::string strip_fi_prefix(std::string_view text) {
    if (text.size() >= 2 && text.starts_with("FI")) return std::string(text.substr(2));
    return std::string(text);
}

boost::system::result<std::string, SymbolError> convert_symbol(session::SdkCore& core, std::string product,
                                                               std::string expiry_date,
                                                               std::optional<double> strike_price,
                                                               std::optional<CallPut> call_put) {
    // The date must be six ASCII digits before std::stoi is called, so stoi never meets text it
    // would reject.
    const bool digits = expiry_date.size() == 6 && is_ascii(expiry_date) &&
                        expiry_date.find_first_not_of("0123456789") == std::string::npos;
    const int expiry_year = digits ? std::stoi(expiry_date.substr(0, 4)) : 0;
    const int month = digits ? std::stoi(expiry_date.substr(4, 2)) : 0;
    if (!digits || month < 1 || month > 12) return SymbolError::expiry_date_format_error();
    const int year = clock::time_at_offset(clock::now(), trading_offset).year;
    // Only this year or next year at the trading offset is accepted, and only the last digit of
    // the year is written into the symbol.
    if (expiry_year != year && expiry_year != year + 1) return SymbolError::expiry_date_error();
    const int year_digit = expiry_year % 10;

    // If either the strike or call/put is missing, the futures form is built, so a strike without
    // call/put gives a futures symbol.
    if (!strike_price || !call_put) {
        auto& names = *core.future_txsy_map;
        std::lock_guard lock(names.mutex);
        auto found = names.map.find(product);
        if (found == names.map.end()) return SymbolError::symbol_name_error();
        const std::string part = found->second.empty() ? strip_fi_prefix(product) : found->second;
        // An empty mapped name falls back to the product without "FI". Month 3 appends 'C' and
        // then the year digit.
        return fmt::format("{}{}{}", part, static_cast<char>('A' + month - 1), year_digit);
    }
    auto& names = *core.option_txsy_map;
    std::lock_guard lock(names.mutex);
    auto found = names.map.find(product);
    // A scale of 0 or below gives no strike of the price: 0 makes every price strike 0, and a
    // negative one would turn a negative price into a strike that looks valid.
    if (found == names.map.end() || found->second.sptp <= 0) return SymbolError::symbol_name_error();
    const std::string part = found->second.txsy.empty() ? strip_fi_prefix(product) : found->second.txsy;
    // Five digits exactly: a longer or negative part would parse back as another contract, and a
    // price that is not a number (strike 0 once truncated) names none.
    const double scaled = static_cast<double>(found->second.sptp) * *strike_price;
    // Example: at scale 10, price 1234.5 gives strike 12345, and price 1234.56 gives 12345.6,
    // which truncates to 12345.
    if (std::isnan(scaled)) return SymbolError::symbol_name_error();
    const std::int64_t strike = saturating_int64(scaled);
    if (strike < 0 || strike > max_strike_digits) return SymbolError::symbol_name_error();
    // Calls use letters from 'A' and puts from 'M', so a put in month 3 gets 'O'.
    const char letter = static_cast<char>((*call_put == CallPut::Put ? 'M' : 'A') + month - 1);
    // The strike is zero-padded to five digits: strike 800 is written as "00800".
    return fmt::format("{}{:05}{}{}", part, strike, letter, year_digit);
}

}  // namespace sdk_core::operations::futopt
