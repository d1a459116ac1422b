#pragma once
// Single stock order writes: placement, price and quantity changes and cancellation, with the
// checks they make before anything is sent, and the builders of the change records.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <boost/system/result.hpp>

#include "domain/errors.hpp"
#include "domain/trading_enums.hpp"
#include "models/stock/modify.hpp"
#include "models/stock/order_result.hpp"
#include "models/stock/requests.hpp"
#include "session/sdk_core.hpp"

namespace sdk_core::operations::stock {

inline constexpr std::string_view order_log_target = "sdk_core::dorvi::dorvi_sdk::stock::order";

// The longest user-defined field the service takes, in UTF-8 bytes.
inline constexpr std::size_t user_def_limit = 10;

// A new order's symbol, quantity (by market), price (by price type) and enumerations, in that order.
std::optional<domain::OrderCheckError> check_order(const models::stock::Order& order);
// Cuts a user-defined field longer than the limit to its first bytes (a character cut in two
// becomes U+FFFD) and returns the text as it was; nothing when it fits.
std::optional<std::string> truncate_user_def(models::stock::Order& order);

// The single writes: each checks its arguments, sends a signed request while it holds the core,
// waits for the reply without it, and gives the order as the reply tells it.
session::Outcome<models::stock::OrderResult> place_order(session::SharedCore& shared, domain::Account account,
                                                         models::stock::Order order, bool unblock);
session::Outcome<models::stock::OrderResult> cancel_order(session::SharedCore& shared, domain::Account account,
                                                          models::stock::OrderResult order, bool unblock);
session::Outcome<models::stock::OrderResult> modify_price(session::SharedCore& shared, domain::Account account,
                                                          models::stock::ModifyPrice change, bool unblock);
session::Outcome<models::stock::OrderResult> modify_quantity(session::SharedCore& shared, domain::Account account,
                                                             models::stock::ModifyQuantity change, bool unblock);

// An order result without a symbol cannot be cancelled or changed.
boost::system::result<models::stock::CancelOrderRequest, domain::SdkError> make_cancel_request(
    const models::stock::OrderResult& order);
std::optional<domain::OrderCheckError> check_modify_price(const models::stock::ModifyPrice& modify);
std::optional<domain::OrderCheckError> check_modify_quantity(const models::stock::ModifyQuantity& modify);

// The change records of an order result; no service call, no login needed.
boost::system::result<models::stock::ModifyPrice, domain::SdkError> make_modify_price_obj(
    const models::stock::OrderResult& order, std::optional<std::string> price,
    std::optional<domain::PriceType> price_type);
boost::system::result<models::stock::ModifyQuantity, domain::SdkError> make_modify_quantity_obj(
    const models::stock::OrderResult& order, std::int64_t quantity);

}  // namespace sdk_core::operations::stock
