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

namespace sdk_core::dorvi::dorvi_sdk::stock::batch {

inline constexpr std::string_view log_target = "sdk_core::dorvi::dorvi_sdk::stock::batch";

inline constexpr std::size_t max_batch_items = 100;

PendingResult<types::BatchOrderRequest> batch_place_order(SdkCore& core, types::Account account,
                                                          std::vector<types::Order> orders);
PendingResult<types::BatchModifyQuantityRequest> batch_modify_quantity(
    SdkCore& core, types::Account account, std::vector<models::stock::ModifyQuantity> items);
PendingResult<types::BatchModifyPriceRequest> batch_modify_price(SdkCore& core, types::Account account,
                                                                 std::vector<models::stock::ModifyPrice> items);
PendingResult<types::BatchCancelRequest> batch_cancel_order(SdkCore& core, types::Account account,
                                                            std::vector<models::stock::OrderResult> orders);

// Today's batches of the account; a reply without a list is an empty list.
QueryResult<std::vector<models::stock::BatchResult>> batch_order_lists(SdkCore& core, types::Account account);
// The orders of one batch, named by its date and sequence number; sent with the given account.
QueryResult<std::vector<models::stock::OrderResult>> batch_order_detail(SdkCore& core, types::Account account,
                                                                         models::stock::BatchResult batch);

// With today's local date.
types::BatchOrderListRequest make_batch_order_list_request();
types::BatchOrderDetailRequest make_batch_order_detail_request(models::stock::BatchResult batch);

}  // namespace sdk_core::dorvi::dorvi_sdk::stock::batch
