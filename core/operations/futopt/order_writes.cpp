/*
 * Validates and builds futures/options order writes (new orders, cancels, price changes and lot
 * changes) and runs each through a session::OrderWrite descriptor. A new order is checked by
 * check_futopt_order, has its user-defined text cut with a report to the application, is split
 * into product and expiry by to_order_record, and is completed from the core's maps by
 * build_futopt_order_params. Each descriptor's request lambda runs with the core held and hands a
 * finished record to futopt_command; FutOptOrderResult::from_order_reply turns the reply into the
 * result. The make_*_obj builders turn an earlier order result into change records without any
 * service call.
 */
#include "operations/futopt/order_writes.hpp"

#include <charconv>
#include <utility>

#include "operations/futopt/futopt_command.hpp"
#include "operations/futopt/symbols.hpp"
#include "operations/stock/order_writes.hpp"
#include "operations/stock/stock_command.hpp"
#include "schema/utf8_text.hpp"
#include "session/operation.hpp"

namespace sdk_core::operations::futopt {

using domain::Account;
using domain::FutOptPriceType;
using domain::OrderCheckError;
using domain::SdkError;
using models::futopt::FutOptCancelRequest;
using models::futopt::FutOptModifyLot;
using models::futopt::FutOptModifyPrice;
using models::futopt::FutOptOrder;
using models::futopt::FutOptOrderRecord;
using models::futopt::FutOptOrderResult;
using session::Built;
using session::client_line;
using session::Outcome;
using session::Refusal;

// Returns false on empty text, on trailing characters ("5x" stops at 'x') and on values out of a
// double's range ("1e999").
bool parses_as_number(std::string_view text) {
    // std::from_chars rejects a leading '+', so one is dropped first; "+-5" keeps its plus so that
    // it fails instead of reading as -5.
    if (text.size() > 1 && text[0] == '+' && text[1] != '-') text.remove_prefix(1);
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc{} && end == text.data() + text.size();
}

// The character filter refuses 'e', '+' and letters first, so "1e3" and "+5", which
// parses_as_number accepts, fail here.
bool is_futopt_price_text(std::string_view price) {
    for (char c : price)
        if (!(c >= '0' && c <= '9') && c != '-' && c != '.') return false;
    const auto minus = price.find('-');
    // A minus is allowed only as the first character and only once: "5-3" and "--5" both fail.
    if (minus != std::string_view::npos && (minus != 0 || price.find('-', 1) != std::string_view::npos)) return false;
    // The parse catches what the character rules let through: "1.2.3", "-", "." and empty text all
    // fail here.
    return parses_as_number(price);
}

std::optional<OrderCheckError> check_futopt_order(const FutOptOrder& order) {
    if (order.symbol.empty()) return OrderCheckError::field_empty_error("symbol");
    // An absent lot passes; only a present lot below 1, such as 0 or -3, is refused.
    if (order.lot && *order.lot < 1) return OrderCheckError::quantity_less_than_1_error(*order.lot);
    // Every price type other than Limit must come without a price, and no format check is made for
    // it.
    if (order.price_type != FutOptPriceType::Limit) {
        if (order.price) return OrderCheckError::have_price_error();
        return std::nullopt;
    }
    if (!order.price) return OrderCheckError::no_price_error();
    if (!is_futopt_price_text(*order.price)) return OrderCheckError::price_format_error(*order.price);
    return std::nullopt;
}

std::optional<std::string> truncate_futopt_user_def(FutOptOrder& order) {
    if (!order.user_def || order.user_def->size() <= stock::user_def_limit) return std::nullopt;
    // The text is moved out first so that the whole original can be returned for the report while
    // the order keeps only the cut prefix.
    std::string whole = std::move(*order.user_def);
    order.user_def = schema::lossy_utf8_prefix(whole, stock::user_def_limit);
    return whole;
}

boost::system::result<FutOptOrderRecord, domain::ErrorBox> prepare_order(session::SdkCore& core, FutOptOrder order,
                                                                         std::string_view log_target) {
    // The check runs before the cut, so a refused order causes no cut report.
    if (auto invalid = check_futopt_order(order)) return domain::ErrorBox(*invalid);
    // report_cut runs only when something was cut; it gets the whole original text and the
    // caller's log target.
    if (auto whole = truncate_futopt_user_def(order)) stock::report_cut(core, std::move(*whole), log_target);
    return to_completed_record(core, std::move(order));
}

boost::system::result<FutOptOrderRecord, domain::ErrorBox> to_completed_record(session::SdkCore& core,
                                                                               FutOptOrder order) {
    // Two steps with different error types, both boxed: to_order_record splits the symbols and may
    // fail with SdkError, then build_futopt_order_params replaces or completes them from the maps
    // and may fail with SymbolError. The record is returned only when both succeed.
    auto record = to_order_record(std::move(order));
    if (!record) return domain::ErrorBox(record.error());
    if (auto completed = build_futopt_order_params(core, *record); !completed)
        return domain::ErrorBox(completed.error());
    return std::move(*record);
}

boost::system::result<FutOptCancelRequest, SdkError> cancel_request_from_result(const FutOptOrderResult& order) {
    // A missing symbol refuses the cancel, while a missing order number is sent as an empty
    // string.
    if (!order.symbol) return SdkError::can_not_modify_error();
    return FutOptCancelRequest{order.seq_no, order.order_no.value_or(""), order.date, *order.symbol,
                               domain::Oxtp::CancelOrder};
}

std::optional<OrderCheckError> check_futopt_modify_price(const FutOptModifyPrice& modify) {
    // With no new price, a new price type must be given: Limit is refused for lacking a price,
    // Market gets its own error, and any other type passes.
    if (!modify.new_price) {
        if (!modify.new_price_type) return OrderCheckError::modify_price_param_error();
        switch (*modify.new_price_type) {
            case FutOptPriceType::Limit:
                return OrderCheckError::no_price_error();
            case FutOptPriceType::Market:
                return OrderCheckError::modify_price_price_flag_other_change_to_market_error();
            default:
                return std::nullopt;
        }
    }
    if (!modify.new_price_type) return std::nullopt;  // the price text is the service's to judge
    // With both a new price and a new type, only Limit is accepted.
    if (*modify.new_price_type != FutOptPriceType::Limit) return OrderCheckError::have_price_error();
    // An order that is already Market or RangeMarket cannot move to a limit price.
    if (modify.price_type == FutOptPriceType::Market || modify.price_type == FutOptPriceType::RangeMarket)
        return OrderCheckError::modify_price_price_flag_market_change_to_other_error();
    // This uses parses_as_number, not is_futopt_price_text, so "+5" or "1e3" pass here although a
    // new order would refuse them.
    if (!parses_as_number(*modify.new_price)) return OrderCheckError::price_format_error(*modify.new_price);
    return std::nullopt;
}

boost::system::result<FutOptModifyPrice, SdkError> make_modify_price_obj(const FutOptOrderResult& order,
                                                                         std::optional<std::string> price,
                                                                         std::optional<FutOptPriceType> price_type) {
    // Both the symbol and the price type come from the original result; either one missing refuses
    // the change.
    if (!order.symbol || !order.price_type) return SdkError::can_not_modify_error();
    // A price given without a type is taken as Limit: price "530" with no type becomes a Limit
    // change. Neither given leaves both empty, and check_futopt_modify_price later refuses that
    // with modify_price_param_error.
    if (!price_type && price) price_type = FutOptPriceType::Limit;
    return FutOptModifyPrice{order.seq_no,      order.order_no.value_or(""), order.date,    "1",
                             order.market_type, *order.price_type,           *order.symbol, std::move(price),
                             price_type};
}

boost::system::result<FutOptModifyLot, SdkError> make_modify_lot_obj(const FutOptOrderResult& order, std::int64_t lot) {
    // Only a symbol is required; a missing order number is sent as an empty string.
    if (!order.symbol) return SdkError::can_not_modify_error();
    return FutOptModifyLot{order.seq_no, order.order_no.value_or(""), order.date, "1", order.market_type, *order.symbol,
                           lot};
}

// ---- the operations ----

namespace {

// All four writes share the same oprn, intf, refusal and reply parser. They differ in the record
// type they build and in the oxtp they pass to futopt_command.
const session::OrderWrite place_order_write{
    .name = "place_futopt_order",
    .oprn = "SetXBFTXOrd",
    .intf = "ICPXBF",
    .refusal = Refusal::NotFutoptAccount,
    .entry = {client_line("[place_futopt_order] account={0},order={1}, is_async={2}").once_admitted()},
    .request = [](session::SdkCore& core, Account account, FutOptOrder order,
                  bool unblock) -> Built<FutOptOrderRecord> {
        auto record = prepare_order(core, std::move(order), order_log_target);
        // A failed check or symbol completion returns its error here, before futopt_command, so
        // nothing is sent.
        if (!record) return record.error();
        return futopt_command(core, std::move(account), std::move(*record), {.unblock = unblock});
    },
    .reply = FutOptOrderResult::from_order_reply,
};

const session::OrderWrite cancel_order_write{
    .name = "cancel_futopt_order",
    .oprn = "SetXBFTXOrd",
    .intf = "ICPXBF",
    .refusal = Refusal::NotFutoptAccount,
    .entry = {client_line("[cancel_order] order={1}, is_async={2}")},
    .request = [](session::SdkCore& core, Account account, FutOptOrderResult order,
                  bool unblock) -> Built<FutOptCancelRequest> {
        auto request = cancel_request_from_result(order);
        if (!request) return request.error();
        // The cancel record already carries Oxtp::CancelOrder, so only unblock is passed.
        return futopt_command(core, std::move(account), std::move(*request), {.unblock = unblock});
    },
    .reply = FutOptOrderResult::from_order_reply,
};

const session::OrderWrite modify_price_write{
    .name = "modify_futopt_price",
    .oprn = "SetXBFTXOrd",
    .intf = "ICPXBF",
    .refusal = Refusal::NotFutoptAccount,
    .entry = {client_line("[modify_price] order={1},is_async={2}")},
    .request = [](session::SdkCore& core, Account account, FutOptModifyPrice change,
                  bool unblock) -> Built<FutOptModifyPrice> {
        // The price-change rules are checked while the core is held and before anything is built.
        if (auto invalid = check_futopt_modify_price(change)) return *invalid;
        return futopt_command(core, std::move(account), std::move(change),
                              {.unblock = unblock, .oxtp = domain::Oxtp::ModifyPrice});
    },
    .reply = FutOptOrderResult::from_order_reply,
};

const session::OrderWrite modify_lot_write{
    .name = "modify_futopt_lot",
    .oprn = "SetXBFTXOrd",
    .intf = "ICPXBF",
    .refusal = Refusal::NotFutoptAccount,
    .entry = {client_line("[modify_lot] order={1}, is_async={2}")},
    .request = [](session::SdkCore& core, Account account, FutOptModifyLot change,
                  bool unblock) -> Built<FutOptModifyLot> {
        // Lot changes are passed to futopt_command as given, tagged Oxtp::ModifyQuantity.
        return futopt_command(core, std::move(account), std::move(change),
                              {.unblock = unblock, .oxtp = domain::Oxtp::ModifyQuantity});
    },
    .reply = FutOptOrderResult::from_order_reply,
};

}  // namespace

// Each public write only pairs its descriptor with its arguments; session::run takes the shared
// core for the request and the reply.
Outcome<FutOptOrderResult> place_order(session::SharedCore& shared, Account account, FutOptOrder order, bool unblock) {
    return session::run(shared, place_order_write, std::move(account), std::move(order), unblock);
}

Outcome<FutOptOrderResult> cancel_order(session::SharedCore& shared, Account account, FutOptOrderResult order,
                                        bool unblock) {
    return session::run(shared, cancel_order_write, std::move(account), std::move(order), unblock);
}

Outcome<FutOptOrderResult> modify_price(session::SharedCore& shared, Account account, FutOptModifyPrice change,
                                        bool unblock) {
    return session::run(shared, modify_price_write, std::move(account), std::move(change), unblock);
}

Outcome<FutOptOrderResult> modify_lot(session::SharedCore& shared, Account account, FutOptModifyLot change,
                                      bool unblock) {
    return session::run(shared, modify_lot_write, std::move(account), std::move(change), unblock);
}

}  // namespace sdk_core::operations::futopt
