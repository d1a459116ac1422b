/*
 * Maps a Python-written OrderInput onto the placement request field by field, moving the strings
 * out of the copy it receives.
 */
#include "models/stock/order_input.hpp"

#include <utility>

namespace sdk_core::models::stock {

using namespace domain;

Order convert_order(OrderInput order) {
    Order request;
    request.oxtp = Oxtp::NewOrder;
    request.market_type = order.market_type;
    // Only the two odd-lot markets set sess. Every other market type leaves the request's sess
    // untouched.
    if (order.market_type == MarketType::IntradayOdd)
        request.sess = "0";
    else if (order.market_type == MarketType::Odd)
        request.sess = "1";
    request.buy_sell = order.buy_sell;
    request.stock_no = std::move(order.symbol);
    request.price_type = order.price_type;
    request.price = std::move(order.price);
    request.quantity = order.quantity;
    request.time_in_force = order.time_in_force;
    request.order_type = order.order_type;
    request.user_def = std::move(order.user_def);
    return request;
}

}  // namespace sdk_core::models::stock
