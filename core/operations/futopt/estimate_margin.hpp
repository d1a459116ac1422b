#pragma once
// The margin that one futures/options order would need, asked of the service without placing it.
#include <string_view>

#include "domain/command.hpp"
#include "models/futopt/estimate_margin.hpp"
#include "models/futopt/order_input.hpp"
#include "session/sdk_core.hpp"

namespace sdk_core::operations::futopt {

inline constexpr std::string_view estimate_log_target = "sdk_core::dorvi::dorvi_sdk::futopt::futopt_result";

// The order is checked and its symbols completed as for a placement, but its user-defined field is
// never cut (it is not sent); nothing is sent for an order that fails there.
session::Outcome<models::futopt::EstimateMargin> query_estimate_margin(session::SdkCore& core, domain::Account account,
                                                                       models::futopt::FutOptOrder order);

}  // namespace sdk_core::operations::futopt
