#include "operations/stock/batch_orders.hpp"

#include <utility>

#include "clock/clock.hpp"
#include "logging/duration_text.hpp"
#include "logging/logging.hpp"
#include "operations/stock/order_writes.hpp"

namespace sdk_core::operations::stock {

using domain::OrderCheckError;
using models::stock::BatchResult;
using models::stock::ModifyPrice;
using models::stock::ModifyQuantity;
using models::stock::OrderResult;

namespace {

std::optional<OrderCheckError> too_long(std::size_t items) {
    if (items > max_batch_items) return OrderCheckError::batch_order_length_too_long(max_batch_items);
    return std::nullopt;
}

// Every item through the check in list order; the first refusal ends the batch.
template <class T, class Check>
std::optional<OrderCheckError> check_all(const std::vector<T>& items, Check check) {
    for (const auto& item : items)
        if (auto e = check(item)) return e;
    return std::nullopt;
}

template <class D>
PendingResult<D> send_batch(session::SdkCore& core, domain::Account account, domain::StockCommon block, D data) {
    return send_order(core, domain::Command<D>{std::move(account), std::move(block), std::move(data), 1},
                      "BatXBFTXOrd");
}

}  // namespace

PendingResult<models::stock::BatchOrderRequest> batch_place_order(session::SdkCore& core, domain::Account account,
                                                                  std::vector<models::stock::Order> orders) {
    if (auto refused = refusal(core, account)) return *refused;
    const std::string list = debug_list(orders);
    logging::info(client_target, "[batch place order] account={}, order_array={}", schema::debug(account), list);
    logging::info(batch_log_target, "[batch order] condition={}", list);
    domain::StockCommon block = core.stock_block;
    // The cuts, and their events, come before the limit: a refused batch still reports them.
    for (auto& o : orders) {
        if (auto whole = truncate_user_def(o)) {
            if (!core.event_sender.send(session::SdkEvent::user_def_truncated(std::move(*whole))))
                logging::error(batch_log_target, "send event error");
        }
    }
    if (auto e = too_long(orders.size())) return *e;
    if (auto e = check_all(orders, check_order)) return *e;
    return send_batch(core, std::move(account), std::move(block), models::stock::BatchOrderRequest{std::move(orders)});
}

PendingResult<models::stock::BatchModifyQuantityRequest> batch_modify_quantity(session::SdkCore& core,
                                                                               domain::Account account,
                                                                               std::vector<ModifyQuantity> items) {
    const std::string list = debug_list(items);
    logging::info(client_target, "[batch modify volume] account={}, order_array={}", schema::debug(account), list);
    if (auto refused = refusal(core, account)) return *refused;
    logging::info(batch_log_target, "[batch order] condition={}", list);
    domain::StockCommon block = core.stock_block;
    if (auto e = too_long(items.size())) return *e;
    if (auto e = check_all(items, check_modify_quantity)) return *e;
    return send_batch(core, std::move(account), std::move(block),
                      models::stock::BatchModifyQuantityRequest{std::move(items)});
}

PendingResult<models::stock::BatchModifyPriceRequest> batch_modify_price(session::SdkCore& core,
                                                                         domain::Account account,
                                                                         std::vector<ModifyPrice> items) {
    logging::info(client_target, "[batch modify price] account={}, order_array={}", schema::debug(account),
                  debug_list(items));
    if (auto refused = refusal(core, account)) return *refused;
    domain::StockCommon block = core.stock_block;
    if (auto e = too_long(items.size())) return *e;
    // Also keeps every item writable: each has a new price, a new price type or both.
    if (auto e = check_all(items, check_modify_price)) return *e;
    return send_batch(core, std::move(account), std::move(block),
                      models::stock::BatchModifyPriceRequest{std::move(items)});
}

PendingResult<models::stock::BatchCancelRequest> batch_cancel_order(session::SdkCore& core, domain::Account account,
                                                                    std::vector<OrderResult> orders) {
    logging::info(client_target, "[batch cancel order] account={}, order_array={}", schema::debug(account),
                  debug_list(orders));
    if (auto refused = refusal(core, account)) return *refused;
    domain::StockCommon block = core.stock_block;
    if (auto e = too_long(orders.size())) return *e;
    return send_batch(core, std::move(account), std::move(block), models::stock::BatchCancelRequest{std::move(orders)});
}

models::stock::BatchOrderListRequest make_batch_order_list_request() {
    return models::stock::BatchOrderListRequest{domain::Oxtp::BatchOrderList, clock::local_date_compact()};
}

models::stock::BatchOrderDetailRequest make_batch_order_detail_request(BatchResult batch) {
    return models::stock::BatchOrderDetailRequest{domain::Oxtp::BatchOrderDetail, std::move(batch.date),
                                                  std::move(batch.batch_seq_no)};
}

namespace {

// The steps both batch queries share; `tag` names the timing line, `decode` reads the reply.
template <class Request, class Decode>
auto batch_query(session::SdkCore& core, domain::Account account, std::string_view tag, Request request, Decode decode)
    -> QueryResult<typename std::invoke_result_t<Decode, const Json&>::value_type> {
    if (auto refused = refusal(core, account)) return *refused;
    const auto start = clock::monotonic_now();
    auto reply = call_blocking(
        core,
        [&] {
            return domain::Command<decltype(request())>{std::move(account), core.stock_block, request(), 1};
        },
        "BatXBFTXOrd", "ICPXBF");
    logging::info(client_target, "{}{}", tag, logging::duration_text(clock::monotonic_now() - start));
    if (!reply) return reply.error();
    auto decoded = decode(*reply);
    if (!decoded) return decoded.error();
    return std::move(*decoded);
}

}  // namespace

QueryResult<std::vector<BatchResult>> batch_order_lists(session::SdkCore& core, domain::Account account) {
    logging::info(client_target, "[batch order list] account={}", schema::debug(account));
    return batch_query(core, std::move(account), "[batch_order_list]: ", [] { return make_batch_order_list_request(); },
                       models::stock::parse_batch_results);
}

QueryResult<std::vector<OrderResult>> batch_order_detail(session::SdkCore& core, domain::Account account,
                                                         BatchResult batch) {
    logging::info(client_target, "[batch order detail] account={}", schema::debug(account));
    return batch_query(
        core, std::move(account), "[batch_order_result]: ",
        [&batch] { return make_batch_order_detail_request(std::move(batch)); },
        models::stock::parse_batch_order_results);
}

}  // namespace sdk_core::operations::stock
