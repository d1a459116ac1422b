#pragma once
// The figures that the account records derive from the service's debit and credit amounts.
#include <optional>
#include <string>

namespace sdk_core::models::futopt {

// An amount of a difference: absent counts as 0.
inline double amount(const std::optional<double>& value) { return value.value_or(0.0); }

// A profit taken from the first complete pair (both amounts present), else the second, else 0.
inline double first_complete_difference(const std::optional<double>& minuend, const std::optional<double>& subtrahend,
                                        const std::optional<double>& fallback_minuend,
                                        const std::optional<double>& fallback_subtrahend) {
    if (minuend && subtrahend) return *minuend - *subtrahend;
    if (fallback_minuend && fallback_subtrahend) return *fallback_minuend - *fallback_subtrahend;
    return 0.0;
}

// The preferred market price text, else the other one, else "0.0".
inline std::string market_price_text(const std::optional<std::string>& preferred,
                                     const std::optional<std::string>& other) {
    if (preferred) return *preferred;
    if (other) return *other;
    return "0.0";
}

}  // namespace sdk_core::models::futopt
