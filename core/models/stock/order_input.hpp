#pragma once
// A new stock order as a Python program writes it (the Python class Order). It is never read back
// from Python; placement turns a copy into the request with convert_order.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "domain/trading_enums.hpp"
#include "models/stock/requests.hpp"
#include "schema/record.hpp"

namespace sdk_core::models::stock {

struct OrderInput {
    domain::BSAction buy_sell = domain::BSAction::Buy;
    std::string symbol;
    std::optional<std::string> price;
    std::int64_t quantity = 0;
    domain::MarketType market_type = domain::MarketType::Common;
    domain::PriceType price_type = domain::PriceType::Limit;
    domain::TimeInForce time_in_force = domain::TimeInForce::ROD;
    domain::OrderType order_type = domain::OrderType::Stock;
    std::optional<std::string> user_def;
};

// The request of a placement: a new order with no date; the odd-lot markets, which share their
// line code, are told apart by the session ("0" intraday, "1" after the close). Nothing is checked.
Order convert_order(OrderInput order);

}  // namespace sdk_core::models::stock

namespace sdk_core::schema {

QEV_RECORD(models::stock::OrderInput, "Order",
           {QEV_OPTIONS(.keyed = false), QEV_FIELD(buy_sell), QEV_FIELD(symbol), QEV_FIELD(price), QEV_FIELD(quantity),
            QEV_FIELD(market_type), QEV_FIELD(price_type), QEV_FIELD(time_in_force), QEV_FIELD(order_type),
            QEV_FIELD(user_def)});

}  // namespace sdk_core::schema
