#pragma once
// Single futures/options order writes: placement, price and lot changes and cancellation, the
// checks they make before anything is sent, and the builders of the change records.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <boost/system/result.hpp>

#include "domain/errors.hpp"
#include "domain/trading_enums.hpp"
#include "models/futopt/modify.hpp"
#include "models/futopt/order_input.hpp"
#include "models/futopt/order_result.hpp"
#include "models/futopt/requests.hpp"
#include "session/sdk_core.hpp"

namespace sdk_core::operations::futopt {

inline constexpr std::string_view order_log_target = "sdk_core::dorvi::dorvi_sdk::futopt::order";

// Symbol, lot, then price by price type; stops at the first rule broken.
std::optional<domain::OrderCheckError> check_futopt_order(const models::futopt::FutOptOrder& order);
// Digits with at most one '.' and an optional leading '-', as a decimal number: "530", "-2.5", "1.", ".5".
bool is_futopt_price_text(std::string_view price);
// A decimal number as a double reads it ("1e3" and "+5" too).
bool parses_as_number(std::string_view text);
// Cuts a user-defined field longer than 10 UTF-8 bytes (a character cut in two becomes U+FFFD) and
// returns the text as it was; nothing when it fits.
std::optional<std::string> truncate_futopt_user_def(models::futopt::FutOptOrder& order);
// Checks, cuts (telling the application), splits the symbols and completes them from the maps: the
// path every new order takes before it is sent. The caller holds the core.
boost::system::result<models::futopt::FutOptOrderRecord, domain::ErrorBox> prepare_order(
    session::SdkCore& core, models::futopt::FutOptOrder order, std::string_view log_target);
// The symbols split and completed from the maps, with no check and no cut: the last step of
// prepare_order. The caller holds the core.
boost::system::result<models::futopt::FutOptOrderRecord, domain::ErrorBox> to_completed_record(
    session::SdkCore& core, models::futopt::FutOptOrder order);

// The single writes: each checks its arguments, sends a signed request while it holds the core,
// waits for the reply without it, and gives the order as the reply tells it.
session::Outcome<models::futopt::FutOptOrderResult> place_order(session::SharedCore& shared, domain::Account account,
                                                                models::futopt::FutOptOrder order, bool unblock);
session::Outcome<models::futopt::FutOptOrderResult> cancel_order(session::SharedCore& shared, domain::Account account,
                                                                 models::futopt::FutOptOrderResult order, bool unblock);
session::Outcome<models::futopt::FutOptOrderResult> modify_price(session::SharedCore& shared, domain::Account account,
                                                                 models::futopt::FutOptModifyPrice change,
                                                                 bool unblock);
session::Outcome<models::futopt::FutOptOrderResult> modify_lot(session::SharedCore& shared, domain::Account account,
                                                               models::futopt::FutOptModifyLot change, bool unblock);

// An order result without a symbol cannot be cancelled or changed.
boost::system::result<models::futopt::FutOptCancelRequest, domain::SdkError> cancel_request_from_result(
    const models::futopt::FutOptOrderResult& order);
std::optional<domain::OrderCheckError> check_futopt_modify_price(const models::futopt::FutOptModifyPrice& modify);

// The change records of an order result; no service call, no login needed.
boost::system::result<models::futopt::FutOptModifyPrice, domain::SdkError> make_modify_price_obj(
    const models::futopt::FutOptOrderResult& order, std::optional<std::string> price,
    std::optional<domain::FutOptPriceType> price_type);
boost::system::result<models::futopt::FutOptModifyLot, domain::SdkError> make_modify_lot_obj(
    const models::futopt::FutOptOrderResult& order, std::int64_t lot);

}  // namespace sdk_core::operations::futopt
