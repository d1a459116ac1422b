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
#include "operations/stock/operation_support.hpp"

namespace sdk_core::operations::stock {

inline constexpr std::string_view batch_log_target = "sdk_core::dorvi::dorvi_sdk::stock::batch";

inline constexpr std::size_t max_batch_items = 100;

PendingResult<models::stock::BatchOrderRequest> batch_place_order(session::SdkCore& core, domain::Account account,
                                                                  std::vector<models::stock::Order> orders);
PendingResult<models::stock::BatchModifyQuantityRequest> batch_modify_quantity(
    session::SdkCore& core, domain::Account account, std::vector<models::stock::ModifyQuantity> items);
PendingResult<models::stock::BatchModifyPriceRequest> batch_modify_price(session::SdkCore& core,
                                                                         domain::Account account,
                                                                         std::vector<models::stock::ModifyPrice> items);
PendingResult<models::stock::BatchCancelRequest> batch_cancel_order(session::SdkCore& core, domain::Account account,
                                                                    std::vector<models::stock::OrderResult> orders);

// Today's batches of the account; a reply without a list is an empty list.
QueryResult<std::vector<models::stock::BatchResult>> batch_order_lists(session::SdkCore& core, domain::Account account);
// The orders of one batch, named by its date and sequence number; sent with the given account.
QueryResult<std::vector<models::stock::OrderResult>> batch_order_detail(session::SdkCore& core, domain::Account account,
                                                                        models::stock::BatchResult batch);

// With today's local date.
models::stock::BatchOrderListRequest make_batch_order_list_request();
models::stock::BatchOrderDetailRequest make_batch_order_detail_request(models::stock::BatchResult batch);

}  // namespace sdk_core::operations::stock
