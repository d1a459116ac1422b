/*
 * Batch stock order writes and the batch queries are each described once, as a session::OrderWrite
 * or a session::Query, and run with session::run; writes take the shared core and queries take the
 * core itself. Every write's request builder runs check_batch (the 100-item limit, then each
 * item's check) before stock_command builds the request. A refusal is returned as the built value,
 * so nothing is sent. Batch placement first cuts over-long user-defined text and reports each cut.
 * The list query asks for today's local date; the detail query is named by a BatchResult's date
 * and sequence number.
 */
#include "operations/stock/batch_orders.hpp"

#include <optional>
#include <utility>

#include "clock/clock.hpp"
#include "operations/stock/order_writes.hpp"
#include "operations/stock/stock_command.hpp"
#include "session/operation.hpp"

namespace sdk_core::operations::stock {

using domain::Account;
using domain::OrderCheckError;
using models::stock::BatchResult;
using models::stock::ModifyPrice;
using models::stock::ModifyQuantity;
using models::stock::Order;
using models::stock::OrderResult;
using session::Built;
using session::client_line;
using session::Outcome;
using session::Refusal;

// The date is read at each call, so a list asked for just after local midnight names the new day.
models::stock::BatchOrderListRequest make_batch_order_list_request() {
    return models::stock::BatchOrderListRequest{domain::Oxtp::BatchOrderList, clock::local_date_compact()};
}

// The batch is taken by value so that its date and sequence number can be moved into the request.
models::stock::BatchOrderDetailRequest make_batch_order_detail_request(BatchResult batch) {
    return models::stock::BatchOrderDetailRequest{domain::Oxtp::BatchOrderDetail, std::move(batch.date),
                                                  std::move(batch.batch_seq_no)};
}

namespace {

// The length first, then every item through the check in list order; the first refusal ends the batch.
template <class T, class Check>
std::optional<OrderCheckError> check_batch(const std::vector<T>& items, Check check) {
    // The length is checked before any item: 101 items are refused for length even if the first
    // item is also invalid, while exactly 100 go on to the item checks.
    if (items.size() > max_batch_items) return OrderCheckError::batch_order_length_too_long(max_batch_items);
    for (const auto& item : items)
        if (auto e = check(item)) return e;
    // An empty list passes: its size 0 is within the limit and the loop never runs.
    return std::nullopt;
}

// Cancel items have no per-item check; only the length limit applies to them.
constexpr auto no_check = [](const auto&) { return std::optional<OrderCheckError>{}; };

// Both entry lines are written only once admitted; the second prints the order list again, at info
// level, under the batch target.
const session::OrderWrite batch_place_write{
    .name = "batch_place_order",
    .oprn = "BatXBFTXOrd",
    .intf = "ICPXBF",
    .refusal = Refusal::NotStockAccount,
    .entry = {client_line("[batch place order] account={0}, order_array={1}").once_admitted(),
              session::info_line(batch_log_target, "[batch order] condition={1}").once_admitted()},
    .request = [](session::SdkCore& core, Account account,
                  std::vector<Order> orders) -> Built<models::stock::BatchOrderRequest> {
        // The cuts, and their events, come before the limit: a refused batch still reports them.
        for (auto& o : orders)
            if (auto whole = truncate_user_def(o)) report_cut(core, std::move(*whole), batch_log_target);
        // The check runs on the truncated orders, so each item is judged by its cut user-defined
        // text.
        if (auto e = check_batch(orders, check_order)) return *e;
        return stock_command(core, std::move(account), models::stock::BatchOrderRequest{std::move(orders)});
    },
    .reply = models::stock::parse_order_results,
};

const session::OrderWrite batch_modify_quantity_write{
    .name = "batch_modify_quantity",
    .oprn = "BatXBFTXOrd",
    .intf = "ICPXBF",
    .refusal = Refusal::NotStockAccount,
    .entry = {client_line("[batch modify volume] account={0}, order_array={1}"),
              session::info_line(batch_log_target, "[batch order] condition={1}").once_admitted()},
    .request = [](session::SdkCore& core, Account account,
                  std::vector<ModifyQuantity> items) -> Built<models::stock::BatchModifyQuantityRequest> {
        // A refusal here returns the check error as the built value, and no request goes out.
        if (auto e = check_batch(items, check_modify_quantity)) return *e;
        return stock_command(core, std::move(account), models::stock::BatchModifyQuantityRequest{std::move(items)});
    },
    .reply = models::stock::parse_order_results,
};

const session::OrderWrite batch_modify_price_write{
    .name = "batch_modify_price",
    .oprn = "BatXBFTXOrd",
    .intf = "ICPXBF",
    .refusal = Refusal::NotStockAccount,
    .entry = {client_line("[batch modify price] account={0}, order_array={1}")},
    .request = [](session::SdkCore& core, Account account,
                  std::vector<ModifyPrice> items) -> Built<models::stock::BatchModifyPriceRequest> {
        // Also keeps every item writable: each has a new price, a new price type or both.
        if (auto e = check_batch(items, check_modify_price)) return *e;
        return stock_command(core, std::move(account), models::stock::BatchModifyPriceRequest{std::move(items)});
    },
    .reply = models::stock::parse_order_results,
};

const session::OrderWrite batch_cancel_write{
    .name = "batch_cancel_order",
    .oprn = "BatXBFTXOrd",
    .intf = "ICPXBF",
    .refusal = Refusal::NotStockAccount,
    .entry = {client_line("[batch cancel order] account={0}, order_array={1}")},
    .request = [](session::SdkCore& core, Account account,
                  std::vector<OrderResult> orders) -> Built<models::stock::BatchCancelRequest> {
        // Only a list longer than max_batch_items is refused here.
        if (auto e = check_batch(orders, no_check)) return *e;
        return stock_command(core, std::move(account), models::stock::BatchCancelRequest{std::move(orders)});
    },
    .reply = models::stock::parse_order_results,
};

// The request carries only the account and today's date, made fresh by
// make_batch_order_list_request.
const session::Query batch_list_query{
    .name = "batch_order_list",
    .oprn = "BatXBFTXOrd",
    .intf = "ICPXBF",
    .refusal = Refusal::NotStockAccount,
    .entry = {client_line("[batch order list] account={0}")},
    .timed = true,
    .request = [](session::SdkCore& core, Account account) -> Built<models::stock::BatchOrderListRequest> {
        return stock_command(core, std::move(account), make_batch_order_list_request());
    },
    .reply = models::stock::parse_batch_results,
};

const session::Query batch_detail_query{
    .name = "batch_order_result",
    .oprn = "BatXBFTXOrd",
    .intf = "ICPXBF",
    .refusal = Refusal::NotStockAccount,
    .entry = {client_line("[batch order detail] account={0}")},
    .timed = true,
    .request = [](session::SdkCore& core, Account account,
                  BatchResult batch) -> Built<models::stock::BatchOrderDetailRequest> {
        // Only the batch's date and sequence number reach the request; every other field of the
        // BatchResult is dropped.
        return stock_command(core, std::move(account), make_batch_order_detail_request(std::move(batch)));
    },
    .reply = models::stock::parse_batch_order_results,
};

}  // namespace

// Writes run against the shared core and the queries below against the core itself;
// parse_order_results decodes each write's reply into one result per item.
Outcome<std::vector<OrderResult>> batch_place_order(session::SharedCore& shared, Account account,
                                                    std::vector<Order> orders) {
    return session::run(shared, batch_place_write, std::move(account), std::move(orders));
}

Outcome<std::vector<OrderResult>> batch_modify_quantity(session::SharedCore& shared, Account account,
                                                        std::vector<ModifyQuantity> items) {
    return session::run(shared, batch_modify_quantity_write, std::move(account), std::move(items));
}

Outcome<std::vector<OrderResult>> batch_modify_price(session::SharedCore& shared, Account account,
                                                     std::vector<ModifyPrice> items) {
    return session::run(shared, batch_modify_price_write, std::move(account), std::move(items));
}

Outcome<std::vector<OrderResult>> batch_cancel_order(session::SharedCore& shared, Account account,
                                                     std::vector<OrderResult> orders) {
    return session::run(shared, batch_cancel_write, std::move(account), std::move(orders));
}

Outcome<std::vector<BatchResult>> batch_order_lists(session::SdkCore& core, Account account) {
    return session::run(core, batch_list_query, std::move(account));
}

Outcome<std::vector<OrderResult>> batch_order_detail(session::SdkCore& core, Account account, BatchResult batch) {
    return session::run(core, batch_detail_query, std::move(account), std::move(batch));
}

}  // namespace sdk_core::operations::stock
