/*
 * Batch futures/options writes and two batch lookups are each one descriptor on operation
 * BatXBFTXOrd of interface ICPXBF, run by a thin public function through session::run. There are
 * four writes: place, modify lot, modify price and cancel. They are session::OrderWrite values run
 * with a SharedCore, while the list and detail lookups are timed session::Query values run with an
 * SdkCore. Every write caps its item count with too_long, which uses the stock limit
 * stock::max_batch_items. The lookups reuse the stock request builders, but the detail reply is
 * parsed as futopt order results.
 */
#include "operations/futopt/batch_orders.hpp"

#include <optional>
#include <utility>

#include "models/futopt/requests.hpp"
#include "models/stock/requests.hpp"
#include "operations/futopt/futopt_command.hpp"
#include "operations/futopt/order_writes.hpp"
#include "operations/stock/batch_orders.hpp"
#include "session/operation.hpp"

namespace sdk_core::operations::futopt {

using domain::Account;
using domain::OrderCheckError;
using models::futopt::FutOptModifyLot;
using models::futopt::FutOptModifyPrice;
using models::futopt::FutOptOrder;
using models::futopt::FutOptOrderRecord;
using models::futopt::FutOptOrderResult;
using models::stock::BatchResult;
using session::Built;
using session::client_line;
using session::Outcome;
using session::Refusal;

namespace {

// Returns the too-long error only when count exceeds the limit: with a limit of L, L items pass
// and L+1 fail. Zero items also pass, so an empty batch is still built and sent.
std::optional<OrderCheckError> too_long(std::size_t count) {
    if (count > stock::max_batch_items) return OrderCheckError::batch_order_length_too_long(stock::max_batch_items);
    return std::nullopt;
}

const session::OrderWrite batch_place_write{
    .name = "batch_place_futopt_order",
    .oprn = "BatXBFTXOrd",
    .intf = "ICPXBF",
    .refusal = Refusal::NotFutoptAccount,
    .entry = {client_line("[batch futopt_place order] account={0}, order_array={1}").once_admitted(),
              session::info_line(batch_log_target, "[batch order] condition={1}").once_admitted()},
    .request = [](session::SdkCore& core, Account account,
                  std::vector<FutOptOrder> orders) -> Built<models::futopt::FutOptBatchOrderRequest> {
        // Every order is checked before the length: a bad order of a long batch reports itself.
        std::vector<FutOptOrderRecord> records;
        records.reserve(orders.size());
        for (auto& order : orders) {
            // Orders are moved one by one into prepare_order, which leaves the input elements
            // moved-from. The first order that fails ends the loop and returns its error, so later
            // orders are never prepared and nothing is sent.
            auto record = prepare_order(core, std::move(order), batch_log_target);
            if (!record) return record.error();
            records.push_back(std::move(*record));
        }
        // records.size() equals the input count here, because every order either yields one record
        // or ends the build.
        if (auto e = too_long(records.size())) return *e;
        return futopt_command(core, std::move(account), models::futopt::FutOptBatchOrderRequest{std::move(records)});
    },
    .reply = models::futopt::parse_futopt_order_results,
};

// Apart from the length limit, the items go out as given; there is no per-item check, unlike
// batch_modify_price_write.
const session::OrderWrite batch_modify_lot_write{
    .name = "batch_modify_futopt_lot",
    .oprn = "BatXBFTXOrd",
    .intf = "ICPXBF",
    .refusal = Refusal::NotFutoptAccount,
    .entry = {client_line("[batch modify volume] account={0}, order_array={1}"),
              session::info_line(batch_log_target, "[batch order] condition={1}").once_admitted()},
    .request = [](session::SdkCore& core, Account account,
                  std::vector<FutOptModifyLot> items) -> Built<models::futopt::FutOptBatchModifyLotRequest> {
        if (auto e = too_long(items.size())) return *e;
        return futopt_command(core, std::move(account), models::futopt::FutOptBatchModifyLotRequest{std::move(items)});
    },
    .reply = models::futopt::parse_futopt_order_results,
};

const session::OrderWrite batch_modify_price_write{
    .name = "batch_modify_futopt_price",
    .oprn = "BatXBFTXOrd",
    .intf = "ICPXBF",
    .refusal = Refusal::NotFutoptAccount,
    .entry = {client_line("[batch modify price] account={0}, order_array={1}")},
    .request = [](session::SdkCore& core, Account account,
                  std::vector<FutOptModifyPrice> items) -> Built<models::futopt::FutOptBatchModifyPriceRequest> {
        // The checks here run in the reverse order of placement: an over-long batch reports the
        // length error even when an item is also bad. Otherwise the first failing item, in vector
        // order, supplies the error.
        if (auto e = too_long(items.size())) return *e;
        // Also keeps every item writable: each has a new price, a new price type or both.
        for (const auto& item : items)
            if (auto e = check_futopt_modify_price(item)) return *e;
        return futopt_command(core, std::move(account),
                              models::futopt::FutOptBatchModifyPriceRequest{std::move(items)});
    },
    .reply = models::futopt::parse_futopt_order_results,
};

// Cancels take FutOptOrderResult values, the same type the other writes and lookups here return,
// so a result can be passed straight back. Only the length limit applies.
const session::OrderWrite batch_cancel_write{
    .name = "batch_cancel_order",
    .oprn = "BatXBFTXOrd",
    .intf = "ICPXBF",
    .refusal = Refusal::NotFutoptAccount,
    .entry = {client_line("[batch cancel order] account={0}, order_array={1}")},
    .request = [](session::SdkCore& core, Account account,
                  std::vector<FutOptOrderResult> orders) -> Built<models::futopt::FutOptBatchCancelRequest> {
        if (auto e = too_long(orders.size())) return *e;
        return futopt_command(core, std::move(account), models::futopt::FutOptBatchCancelRequest{std::move(orders)});
    },
    .reply = models::futopt::parse_futopt_order_results,
};

// Both the request, built by stock::make_batch_order_list_request, and the reply parser come from
// the stock side. Only the futopt block chosen by futopt_command, plus the operation and
// interface, make this a futures/options lookup.
const session::Query batch_list_query{
    .name = "batch_order_list",
    .oprn = "BatXBFTXOrd",
    .intf = "ICPXBF",
    .refusal = Refusal::NotFutoptAccount,
    .entry = {client_line("[batch order list] account={0}")},
    .timed = true,
    .request = [](session::SdkCore& core, Account account) -> Built<models::stock::BatchOrderListRequest> {
        return futopt_command(core, std::move(account), stock::make_batch_order_list_request());
    },
    .reply = models::stock::parse_batch_results,
};

// The given BatchResult selects the batch and goes into the stock detail request. The reply is
// read by the futopt batch parser into FutOptOrderResult values.
const session::Query batch_detail_query{
    .name = "batch_order_result",
    .oprn = "BatXBFTXOrd",
    .intf = "ICPXBF",
    .refusal = Refusal::NotFutoptAccount,
    .entry = {client_line("[batch order detail] account={0}")},
    .timed = true,
    .request = [](session::SdkCore& core, Account account,
                  BatchResult batch) -> Built<models::stock::BatchOrderDetailRequest> {
        return futopt_command(core, std::move(account), stock::make_batch_order_detail_request(std::move(batch)));
    },
    .reply = models::futopt::parse_futopt_batch_order_results,
};

}  // namespace

// Each of the four write functions passes a SharedCore, not an SdkCore, to session::run along with
// its OrderWrite descriptor, so callers need the shared handle for these.
Outcome<std::vector<FutOptOrderResult>> batch_place_order(session::SharedCore& shared, Account account,
                                                          std::vector<FutOptOrder> orders) {
    return session::run(shared, batch_place_write, std::move(account), std::move(orders));
}

Outcome<std::vector<FutOptOrderResult>> batch_modify_lot(session::SharedCore& shared, Account account,
                                                         std::vector<FutOptModifyLot> items) {
    return session::run(shared, batch_modify_lot_write, std::move(account), std::move(items));
}

Outcome<std::vector<FutOptOrderResult>> batch_modify_price(session::SharedCore& shared, Account account,
                                                           std::vector<FutOptModifyPrice> items) {
    return session::run(shared, batch_modify_price_write, std::move(account), std::move(items));
}

Outcome<std::vector<FutOptOrderResult>> batch_cancel_order(session::SharedCore& shared, Account account,
                                                           std::vector<FutOptOrderResult> orders) {
    return session::run(shared, batch_cancel_write, std::move(account), std::move(orders));
}

Outcome<std::vector<BatchResult>> batch_order_lists(session::SdkCore& core, Account account) {
    return session::run(core, batch_list_query, std::move(account));
}

Outcome<std::vector<FutOptOrderResult>> batch_order_detail(session::SdkCore& core, Account account, BatchResult batch) {
    return session::run(core, batch_detail_query, std::move(account), std::move(batch));
}

}  // namespace sdk_core::operations::futopt
