#pragma once
// Batch futures/options order writes (up to 100 items in one request) and the queries that list
// today's batches and the orders of one batch.
#include <string_view>
#include <vector>

#include "models/futopt/modify.hpp"
#include "models/futopt/order_input.hpp"
#include "models/futopt/order_result.hpp"
#include "models/stock/batch_result.hpp"
#include "session/sdk_core.hpp"

namespace sdk_core::operations::futopt {

inline constexpr std::string_view batch_log_target = "sdk_core::dorvi::dorvi_sdk::futopt::futopt_batch";

// Each gives one order result per item, each telling its own outcome (batch replies are never
// judged by their status).
session::Outcome<std::vector<models::futopt::FutOptOrderResult>> batch_place_order(
    session::SharedCore& shared, domain::Account account, std::vector<models::futopt::FutOptOrder> orders);
session::Outcome<std::vector<models::futopt::FutOptOrderResult>> batch_modify_lot(
    session::SharedCore& shared, domain::Account account, std::vector<models::futopt::FutOptModifyLot> items);
session::Outcome<std::vector<models::futopt::FutOptOrderResult>> batch_modify_price(
    session::SharedCore& shared, domain::Account account, std::vector<models::futopt::FutOptModifyPrice> items);
session::Outcome<std::vector<models::futopt::FutOptOrderResult>> batch_cancel_order(
    session::SharedCore& shared, domain::Account account, std::vector<models::futopt::FutOptOrderResult> orders);

// Today's batches of the account; a reply without a list is an empty list.
session::Outcome<std::vector<models::stock::BatchResult>> batch_order_lists(session::SdkCore& core,
                                                                            domain::Account account);
// The orders of one batch; a reply without a list is an empty list.
session::Outcome<std::vector<models::futopt::FutOptOrderResult>> batch_order_detail(session::SdkCore& core,
                                                                                    domain::Account account,
                                                                                    models::stock::BatchResult batch);

}  // namespace sdk_core::operations::futopt
