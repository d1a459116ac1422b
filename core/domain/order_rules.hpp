#pragma once
// Rules that stock and futures/options order results share when they are read from the service.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace sdk_core::domain {

// The status of the last change (every status ending in 4 reads as 4), else the order's own;
// the remainder keeps the sign, so -14 stays -14.
inline std::optional<std::int32_t> order_status(std::optional<std::int32_t> ttst, std::optional<std::int32_t> txst) {
    if (ttst) return *ttst % 10 == 4 ? 4 : *ttst;
    return txst;
}

// A change of kind 50 (a fill) carries amounts where prices stand: the price is the amount per
// unit, by 1 when the quantity is missing. A quantity of 0 gives inf or NaN, as the service's
// figures imply; nothing is refused here.
inline std::optional<double> amount_per_unit(std::optional<double> amount, std::optional<std::int64_t> quantity) {
    if (!amount) return std::nullopt;
    return *amount / (quantity ? static_cast<double>(*quantity) : 1.0);
}

// The time of the last change, else the order time, else empty.
inline std::string last_change_time(std::optional<std::string>& tttm, std::optional<std::string>& txtm) {
    if (tttm) return std::move(*tttm);
    if (txtm) return std::move(*txtm);
    return {};
}

// The order's own error text, else that of its last change.
inline std::optional<std::string> order_error_message(std::optional<std::string>& txec,
                                                      std::optional<std::string>& ttec) {
    return txec ? std::move(txec) : std::move(ttec);
}

}  // namespace sdk_core::domain
