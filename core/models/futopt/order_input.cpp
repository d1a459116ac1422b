/*
 * Builds a fresh futures/options order from the caller's arguments. It sets only the fields a new
 * order carries and stamps it with the local date at the moment of the call.
 */
#include "models/futopt/order_input.hpp"

#include <utility>

#include "clock/clock.hpp"

namespace sdk_core::models::futopt {

FutOptOrder FutOptOrder::make(domain::FutOptMarketType market_type, domain::FutOptPriceType price_type,
                              domain::TimeInForce time_in_force, domain::FutOptOrderType order_type,
                              domain::BSAction buy_sell, std::string symbol, std::optional<domain::BSAction> buy_sell2,
                              std::optional<std::string> symbol2, std::optional<std::int64_t> lot,
                              std::optional<std::string> price, std::optional<std::string> user_def) {
    FutOptOrder order;
    order.oxtp = domain::Oxtp::NewOrder;
    order.market_type = market_type;
    // The date is read on each call, so two orders made on either side of local midnight carry
    // different dates.
    order.date = clock::local_date_compact();
    order.buy_sell = buy_sell;
    order.symbol = std::move(symbol);
    // The market is fixed here, and no argument can change it.
    order.market = "TAIMEX";
    order.price_type = price_type;
    order.price = std::move(price);
    order.lot = lot;
    order.time_in_force = time_in_force;
    order.order_type = order_type;
    // The second-leg fields stay empty optionals when the caller gives none, which leaves a
    // single-leg order.
    order.symbol2 = std::move(symbol2);
    order.buy_sell2 = buy_sell2;
    order.user_def = std::move(user_def);
    return order;
}

}  // namespace sdk_core::models::futopt
