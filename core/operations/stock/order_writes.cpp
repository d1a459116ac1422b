/*
 * Checks and sends single stock order writes. Each write's request builder first runs the matching
 * check and returns its refusal before any request is built. It then wraps the order or change
 * record on the stock block with stock_command, and the reply goes through parse_order_result. The
 * public functions hand a write and its arguments to session::run on a SharedCore. The make_*
 * builders turn an order result into a cancel request or a change record, refusing a result that
 * lacks its symbol or, for a price change, its price type.
 */
#include "operations/stock/order_writes.hpp"

#include <algorithm>
#include <utility>

#include "domain/price_text.hpp"
#include "logging/logging.hpp"
#include "operations/stock/stock_command.hpp"
#include "schema/utf8_text.hpp"
#include "session/operation.hpp"

namespace sdk_core::operations::stock {

using domain::Account;
using domain::is_unsupported_or_undefined;
using domain::MarketType;
using domain::OrderCheckError;
using domain::PriceType;
using domain::SdkError;
using models::stock::ModifyPrice;
using models::stock::ModifyQuantity;
using models::stock::Order;
using models::stock::OrderResult;
using session::Built;
using session::client_line;
using session::Outcome;
using session::Refusal;

namespace {

// Odd-lot markets must stay below this quantity, and board-lot markets must use whole multiples of
// it.
constexpr std::int64_t board_lot = 1000;
constexpr std::int64_t max_quantity = 499000;

// Runs after check_order has refused quantities below 1. Odd markets take 1 to 999. Emg takes
// anything below 1000, and above that it falls through to the board-lot rules: 1500 gets
// quantity_unit_error, 2000 passes and 500000 gets quantity_exceed_max. Common and Fixing follow
// the board-lot rules for every quantity. UnSupported, UnDefined and any unlisted value reach the
// final return.
std::optional<OrderCheckError> check_quantity(MarketType market, std::int64_t q) {
    switch (market) {
        case MarketType::Odd:
        case MarketType::IntradayOdd:
        case MarketType::EmgOdd:
            if (q >= board_lot) return OrderCheckError::odd_quantity_greater_than_999_error(q);
            return std::nullopt;
        case MarketType::Emg:
            if (q < board_lot) return std::nullopt;  // emerging stocks also trade below a board lot
            [[fallthrough]];
        case MarketType::Common:
        case MarketType::Fixing:
            if (q % board_lot != 0) return OrderCheckError::quantity_unit_error(q);
            if (q > max_quantity) return OrderCheckError::quantity_exceed_max(q);
            return std::nullopt;
        case MarketType::UnSupported:
        case MarketType::UnDefined:
            break;
    }
    return OrderCheckError::unsupported_undefined_error();
}

// A limit price must be present and be plain price text. Every other supported price type must
// come without a price, so a market order carrying one gets have_price_error.
std::optional<OrderCheckError> check_price(PriceType type, const std::optional<std::string>& price) {
    switch (type) {
        case PriceType::Limit:
            if (!price) return OrderCheckError::no_price_error();
            if (!domain::is_plain_price_text(*price)) return OrderCheckError::price_format_error(*price);
            return std::nullopt;
        case PriceType::Market:
        case PriceType::LimitUp:
        case PriceType::LimitDown:
        case PriceType::Reference:
            if (price) return OrderCheckError::have_price_error();
            return std::nullopt;
        case PriceType::UnSupported:
        case PriceType::UnDefined:
            break;
    }
    return OrderCheckError::unsupported_undefined_error();
}

}  // namespace

// The checks run in a fixed order and the first failure is returned, so an order with an empty
// symbol and a bad price reports only the symbol.
std::optional<OrderCheckError> check_order(const Order& order) {
    if (order.stock_no.empty()) return OrderCheckError::field_empty_error("stock_no");
    if (order.quantity < 1) return OrderCheckError::quantity_less_than_1_error(order.quantity);
    if (auto e = check_quantity(order.market_type, order.quantity)) return e;
    if (auto e = check_price(order.price_type, order.price)) return e;
    if (is_unsupported_or_undefined(order.buy_sell) || is_unsupported_or_undefined(order.time_in_force) ||
        is_unsupported_or_undefined(order.order_type))
        return OrderCheckError::unsupported_undefined_error();
    return std::nullopt;
}

// The size check counts bytes, not characters. A 12-byte field is moved out whole and replaced by
// its first 10 bytes, and those 12 bytes are returned for reporting. A field of 10 bytes or less,
// or no field at all, is left untouched.
std::optional<std::string> truncate_user_def(Order& order) {
    if (!order.user_def || order.user_def->size() <= user_def_limit) return std::nullopt;
    std::string whole = std::move(*order.user_def);
    order.user_def = schema::lossy_utf8_prefix(whole, user_def_limit);
    return whole;
}

// A missing order number goes out as empty text; the sequence number, date and symbol are copied
// from the order result.
boost::system::result<models::stock::CancelOrderRequest, SdkError> make_cancel_request(const OrderResult& order) {
    if (!order.stock_no) return SdkError::can_not_modify_error();
    return models::stock::CancelOrderRequest{
        domain::Oxtp::CancelOrder, order.seq_no, order.order_no.value_or(""), order.date, "1", *order.stock_no};
}

// Without a new price, a new price type is required: LimitUp, LimitDown and Reference stand on
// their own, Limit lacks its price, and Market has its own error. With a new price, only Limit may
// go with it, and not when the order's current type is Market.
std::optional<OrderCheckError> check_modify_price(const ModifyPrice& modify) {
    if (!modify.new_price) {
        if (!modify.new_price_type) return OrderCheckError::modify_price_param_error();
        switch (*modify.new_price_type) {
            case PriceType::Limit:
                return OrderCheckError::no_price_error();
            case PriceType::Market:
                return OrderCheckError::modify_price_price_flag_other_change_to_market_error();
            case PriceType::LimitUp:
            case PriceType::LimitDown:
            case PriceType::Reference:
                return std::nullopt;
            case PriceType::UnSupported:
            case PriceType::UnDefined:
                break;
        }
        return OrderCheckError::unsupported_undefined_error();
    }
    if (!modify.new_price_type) return std::nullopt;  // the price text is the service's to judge
    switch (*modify.new_price_type) {
        case PriceType::Limit:
            if (modify.price_type == PriceType::Market)
                return OrderCheckError::modify_price_price_flag_market_change_to_other_error();
            if (!domain::is_plain_price_text(*modify.new_price))
                return OrderCheckError::price_format_error(*modify.new_price);
            return std::nullopt;
        case PriceType::Market:
        case PriceType::LimitUp:
        case PriceType::LimitDown:
        case PriceType::Reference:
            return OrderCheckError::have_price_error();
        case PriceType::UnSupported:
        case PriceType::UnDefined:
            break;
    }
    return OrderCheckError::unsupported_undefined_error();
}

// Odd markets allow up to 999, as in check_quantity. Emg allows anything below 1000 or any whole
// number of lots, so 1500 is refused with the odd-lot error rather than quantity_unit_error. Every
// other market, UnSupported and UnDefined included, only needs a multiple of 1000 here: 3000
// passes and 2500 gets quantity_unit_error.
std::optional<OrderCheckError> check_modify_quantity(const ModifyQuantity& modify) {
    const std::int64_t q = modify.new_quantity;
    switch (modify.market_type) {
        case MarketType::Odd:
        case MarketType::IntradayOdd:
        case MarketType::EmgOdd:
            if (q >= board_lot) return OrderCheckError::odd_quantity_greater_than_999_error(q);
            return std::nullopt;
        case MarketType::Emg:
            if (q < board_lot || q % board_lot == 0) return std::nullopt;
            return OrderCheckError::odd_quantity_greater_than_999_error(q);
        case MarketType::Common:
        case MarketType::Fixing:
        case MarketType::UnSupported:
        case MarketType::UnDefined:
            break;
    }
    if (q % board_lot != 0) return OrderCheckError::quantity_unit_error(q);
    return std::nullopt;
}

// Both the symbol and the current price type must be known, because the record gets the order's
// present price type beside the requested one. A missing order number becomes empty text.
boost::system::result<ModifyPrice, SdkError> make_modify_price_obj(const OrderResult& order,
                                                                   std::optional<std::string> price,
                                                                   std::optional<PriceType> price_type) {
    if (!order.stock_no || !order.price_type) return SdkError::can_not_modify_error();
    return ModifyPrice::make(order.seq_no, order.order_no.value_or(""), order.date, *order.stock_no, *order.price_type,
                             std::move(price), price_type);
}

// Only the symbol is required; the order's market type is handed to the record's factory together
// with the new quantity.
boost::system::result<ModifyQuantity, SdkError> make_modify_quantity_obj(const OrderResult& order,
                                                                         std::int64_t quantity) {
    if (!order.stock_no) return SdkError::can_not_modify_error();
    return ModifyQuantity::make(order.seq_no, order.order_no.value_or(""), order.date, order.market_type,
                                *order.stock_no, quantity);
}

// ---- the operations ----

namespace {

const session::OrderWrite place_order_write{
    .name = "place_order",
    .oprn = "SetXBFTXOrd",
    .intf = "ICPXBF",
    .refusal = Refusal::NotStockAccount,
    .entry = {client_line("[place_order] account={0},order={1}, is_async={2}")},
    .request = [](session::SdkCore& core, Account account, Order order, bool unblock) -> Built<Order> {
        // The order is checked before it is cut, so a refused order reports no truncation. Once a
        // field is cut, the report goes out before the request is built.
        if (auto invalid = check_order(order)) return *invalid;
        if (auto whole = truncate_user_def(order)) report_cut(core, std::move(*whole), order_log_target);
        // Placement sets only the unblock flag on the block change. The change writes below also
        // name their Oxtp there, while the cancel carries its Oxtp inside its request.
        return stock_command(core, std::move(account), std::move(order), {.unblock = unblock});
    },
    .reply = models::stock::parse_order_result,
};

const session::OrderWrite cancel_order_write{
    .name = "cancel_order",
    .oprn = "SetXBFTXOrd",
    .intf = "ICPXBF",
    .refusal = Refusal::NotStockAccount,
    .entry = {client_line("[cancel_order] order={1}, is_async={2}")},
    .request = [](session::SdkCore& core, Account account, OrderResult order,
                  bool unblock) -> Built<models::stock::CancelOrderRequest> {
        // Building the request fails only for a result without a symbol, and that refusal becomes
        // the builder's result.
        auto request = make_cancel_request(order);
        if (!request) return request.error();
        return stock_command(core, std::move(account), std::move(*request), {.unblock = unblock});
    },
    .reply = models::stock::parse_order_result,
};

const session::OrderWrite modify_price_write{
    .name = "modify_price",
    .oprn = "SetXBFTXOrd",
    .intf = "ICPXBF",
    .refusal = Refusal::NotStockAccount,
    .entry = {client_line("[modify_price] order={1},is_async={2}")},
    .request = [](session::SdkCore& core, Account account, ModifyPrice change, bool unblock) -> Built<ModifyPrice> {
        if (auto invalid = check_modify_price(change)) return *invalid;
        return stock_command(core, std::move(account), std::move(change),
                             {.unblock = unblock, .oxtp = domain::Oxtp::ModifyPrice});
    },
    .reply = models::stock::parse_order_result,
};

const session::OrderWrite modify_quantity_write{
    .name = "modify_quantity",
    .oprn = "SetXBFTXOrd",
    .intf = "ICPXBF",
    .refusal = Refusal::NotStockAccount,
    .entry = {client_line("[modify_quantity] order={1}, is_async={2}")},
    .request = [](session::SdkCore& core, Account account, ModifyQuantity change,
                  bool unblock) -> Built<ModifyQuantity> {
        if (auto invalid = check_modify_quantity(change)) return *invalid;
        return stock_command(core, std::move(account), std::move(change),
                             {.unblock = unblock, .oxtp = domain::Oxtp::ModifyQuantity});
    },
    .reply = models::stock::parse_order_result,
};

}  // namespace

Outcome<OrderResult> place_order(session::SharedCore& shared, Account account, Order order, bool unblock) {
    return session::run(shared, place_order_write, std::move(account), std::move(order), unblock);
}

Outcome<OrderResult> cancel_order(session::SharedCore& shared, Account account, OrderResult order, bool unblock) {
    return session::run(shared, cancel_order_write, std::move(account), std::move(order), unblock);
}

Outcome<OrderResult> modify_price(session::SharedCore& shared, Account account, ModifyPrice change, bool unblock) {
    return session::run(shared, modify_price_write, std::move(account), std::move(change), unblock);
}

Outcome<OrderResult> modify_quantity(session::SharedCore& shared, Account account, ModifyQuantity change,
                                     bool unblock) {
    return session::run(shared, modify_quantity_write, std::move(account), std::move(change), unblock);
}

}  // namespace sdk_core::operations::stock
