#pragma once
// The two order input classes: Order (a stock order, turned into the core's request when placed)
// and FutOptOrder (the core's own futures/options order).
#include <array>
#include <string_view>
#include <utility>

#include "framework/pyclass.hpp"
#include "models/futopt/order_input.hpp"
#include "models/stock/order_input.hpp"

namespace dorvi_qev::model {
using sdk_core::models::futopt::FutOptOrder;
// The Python class Order holds the core's order input; Python cannot read it back.
using Order = sdk_core::models::stock::OrderInput;
}  // namespace dorvi_qev::model

template <>
struct dorvi_qev::framework::ClassSpec<dorvi_qev::model::Order> {
    static constexpr TextForm text_form = TextForm::Record;
    static constexpr std::array<std::string_view, 9> constructor = {"buy_sell",    "symbol",     "quantity",
                                                                    "market_type", "price_type", "time_in_force",
                                                                    "order_type",  "price",      "user_def"};
    static constexpr std::size_t required = 7;
    static constexpr bool attributes = false;  // Python cannot read an order back
};

template <>
struct dorvi_qev::framework::ClassSpec<sdk_core::models::futopt::FutOptOrder> {
    static constexpr TextForm text_form = TextForm::Record;
    static constexpr std::array<std::string_view, 11> constructor = {
        "market_type", "price_type", "time_in_force", "order_type", "buy_sell", "symbol",
        "buy_sell2",   "symbol2",    "lot",           "price",      "user_def"};
    static constexpr std::size_t required = 6;
    // The constructor's own fields: NewOrder, "TAIMEX" and today's date.
    static void finish(sdk_core::models::futopt::FutOptOrder& o) {
        o = sdk_core::models::futopt::FutOptOrder::make(
            o.market_type, o.price_type, o.time_in_force, o.order_type, o.buy_sell, std::move(o.symbol), o.buy_sell2,
            std::move(o.symbol2), o.lot, std::move(o.price), std::move(o.user_def));
    }
};
