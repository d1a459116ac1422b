#include "logging/duration_text.hpp"

#include <cstdint>

namespace sdk_core::logging {

namespace {

// `whole` units and `fraction` of a unit that is `scale` nanoseconds long.
std::string decimal(std::uint64_t whole, std::uint64_t fraction, std::uint64_t scale, const char* unit) {
    std::string text = std::to_string(whole);
    if (fraction != 0) {
        text += '.';
        for (std::uint64_t digit = scale / 10; digit > 0 && fraction != 0; digit /= 10) {
            text += static_cast<char>('0' + fraction / digit);
            fraction %= digit;
        }
    }
    return text + unit;
}

}  // namespace

std::string duration_text(std::chrono::nanoseconds elapsed) {
    // The monotonic clock never runs backwards; a negative value can only be a caller's slip.
    const std::uint64_t ns = elapsed.count() < 0 ? 0 : static_cast<std::uint64_t>(elapsed.count());
    if (ns >= 1'000'000'000) return decimal(ns / 1'000'000'000, ns % 1'000'000'000, 1'000'000'000, "s");
    if (ns >= 1'000'000) return decimal(ns / 1'000'000, ns % 1'000'000, 1'000'000, "ms");
    if (ns >= 1'000) return decimal(ns / 1'000, ns % 1'000, 1'000, "\xC2\xB5s");
    return std::to_string(ns) + "ns";
}

}  // namespace sdk_core::logging
