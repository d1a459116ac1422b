#pragma once
// Batch stock order writes (up to 100 items in one request) and the queries that list today's
// batches and the orders of one batch.
#include <cstddef>
#include <string_view>
#include <vector>

#include "models/stock/batch_result.hpp"
#include "models/stock/modify.hpp"
#include "models/stock/order_result.hpp"
#include "models/stock/requests.hpp"
#include "session/sdk_core.hpp"

namespace sdk_core::operations::stock {

inline constexpr std::string_view batch_log_target = "sdk_core::dorvi::dorvi_sdk::stock::batch";

inline constexpr std::size_t max_batch_items = 100;

// Each gives one order result per item, each telling its own outcome (batch replies are never
// judged by their status).
session::Outcome<std::vector<models::stock::OrderResult>> batch_place_order(session::SharedCore& shared,
                                                                            domain::Account account,
                                                                            std::vector<models::stock::Order> orders);
session::Outcome<std::vector<models::stock::OrderResult>> batch_modify_quantity(
    session::SharedCore& shared, domain::Account account, std::vector<models::stock::ModifyQuantity> items);
session::Outcome<std::vector<models::stock::OrderResult>> batch_modify_price(
    session::SharedCore& shared, domain::Account account, std::vector<models::stock::ModifyPrice> items);
session::Outcome<std::vector<models::stock::OrderResult>> batch_cancel_order(
    session::SharedCore& shared, domain::Account account, std::vector<models::stock::OrderResult> orders);

// Today's batches of the account; a reply without a list is an empty list.
session::Outcome<std::vector<models::stock::BatchResult>> batch_order_lists(session::SdkCore& core,
                                                                            domain::Account account);
// The orders of one batch, named by its date and sequence number; sent with the given account.
session::Outcome<std::vector<models::stock::OrderResult>> batch_order_detail(session::SdkCore& core,
                                                                             domain::Account account,
                                                                             models::stock::BatchResult batch);

// With today's local date.
models::stock::BatchOrderListRequest make_batch_order_list_request();
models::stock::BatchOrderDetailRequest make_batch_order_detail_request(models::stock::BatchResult batch);

}  // namespace sdk_core::operations::stock
