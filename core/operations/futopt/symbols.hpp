#pragma once
// Futures/options order symbols: the two grammars (product, strike digits for options, a month
// letter that tells call from put, the year's last digit), the order record made from a
// FutOptOrder, its completion from the SDK's symbol maps, and the way back from a product code
// and an expiry month to an order symbol.
//
//   option  "TXO20000E4": product TXO, strike digits 20000, E = May call (Q = May put), 2024
//   futures "TXFD4":      product TXF, D = April, 2024
//
// Order placement, batch placement and the margin estimate all go FutOptOrder -> check ->
// to_order_record -> build_futopt_order_params.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <boost/system/result.hpp>

#include "domain/errors.hpp"
#include "domain/trading_enums.hpp"
#include "models/futopt/order_input.hpp"
#include "models/futopt/requests.hpp"
#include "session/sdk_core.hpp"

namespace sdk_core::operations::futopt {

struct ParsedOptionSymbol {
    std::string product;
    std::string expiry_date;  // "YYYYMM"
    std::int32_t strike = 0;
    bool put = false;
};

struct ParsedFutureSymbol {
    std::string product;      // may be empty
    std::string expiry_date;  // "YYYYMM"
};

// A symbol error, or the text of strike digits that are not a number.
struct StrikeDigitsError {
    std::string text;
    std::string display() const { return text; }
};
using SymbolParseError = std::variant<domain::SymbolError, StrikeDigitsError>;
std::string display(const SymbolParseError& error);

// The year whose last digit is `c`: this year's (local date) or next year's, else OptYearError.
boost::system::result<std::string, domain::SymbolError> resolve_symbol_year(std::string_view c);

boost::system::result<ParsedOptionSymbol, SymbolParseError> parse_option_symbol(std::string_view symbol);
boost::system::result<ParsedFutureSymbol, domain::SymbolError> parse_future_symbol(std::string_view symbol);

// The order's legs split by their market's grammar; a parse error becomes OtherError with its text.
boost::system::result<models::futopt::FutOptOrderRecord, domain::SdkError> to_order_record(
    models::futopt::FutOptOrder order);

// Futures products replaced by the service's codes, options' exercise prices filled in, from the
// core's maps (one map lock at a time). An unknown product, or an options product whose strike
// scale is not positive, is SymbolNameError. The caller holds the core.
boost::system::result<void, domain::SymbolError> build_futopt_order_params(session::SdkCore& core,
                                                                           models::futopt::FutOptOrderRecord& record);

// The exercise price sent for strike digits under a scale: digits / scale * 10 in single
// precision, shortest text, no exponent, no ".0" (20000 and 10 -> "20000"; 10 and 4 -> "25").
std::string exercise_price_text(std::int32_t strike_digits, std::int32_t scale);

// A product code as the queries give it and an expiry "YYYYMM" (this year or next at UTC+8) as an
// order symbol: futures unless both strike and side are given.
boost::system::result<std::string, domain::SymbolError> convert_symbol(session::SdkCore& core, std::string product,
                                                                       std::string expiry_date,
                                                                       std::optional<double> strike_price,
                                                                       std::optional<domain::CallPut> call_put);

// The text without a leading "FI".
std::string strip_fi_prefix(std::string_view text);

// double -> int64 by truncation, NaN giving 0 and values beyond the range the nearest limit.
std::int64_t saturating_int64(double value) noexcept;

}  // namespace sdk_core::operations::futopt
