#pragma once
// The form of a price that a user types for a stock order or a condition order.
#include <string_view>

namespace sdk_core::domain {

// Only ASCII digits and at most one point, with at least one digit: "12", "12.5", "12.", ".5";
// no sign, exponent or blank.
constexpr bool is_plain_price_text(std::string_view text) {
    bool digit = false;
    int points = 0;
    for (char c : text) {
        if (c == '.')
            ++points;
        else if (c >= '0' && c <= '9')
            digit = true;
        else
            return false;
    }
    return digit && points <= 1;
}

}  // namespace sdk_core::domain
