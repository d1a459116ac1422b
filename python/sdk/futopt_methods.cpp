// The methods of Futopt: order writes (the interpreter lock let go while the reply is awaited),
// order, fill and batch queries, the margin estimate, the builders of change objects and the symbol
// conversion.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/enums.hpp"
#include "model/futopt_account.hpp"
#include "model/futopt_records.hpp"
#include "model/order.hpp"
#include "model/stock_records.hpp"
#include "models/futopt/order_input.hpp"
#include "models/futopt/order_result.hpp"
#include "operations/futopt/batch_orders.hpp"
#include "operations/futopt/estimate_margin.hpp"
#include "operations/futopt/order_queries.hpp"
#include "operations/futopt/order_writes.hpp"
#include "operations/futopt/symbols.hpp"
#include "sdk/method_row.hpp"

namespace dorvi_qev::sdk {

namespace {
namespace futopt_ops = sdk_core::operations::futopt;
}  // namespace

// Builds the Python method table of Futopt, binding each signature string and docstring to one
// futures/options operation. The rows cover single order writes and their batch forms, order, fill
// and batch queries, the margin estimate, change-object builders and symbol conversion. The
// builders feed the writes: make_modify_price_obj and make_modify_lot_obj turn an order result
// into the object that modify_price, modify_lot and their batch forms take. filled_history runs
// get_filled, and the other rows keep their operations' names. The builders and convert_symbol are
// plain_method rows and the rest are method rows. end_of_table must stay last.
PyMethodDef futopt_methods[] = {
    method<Futopt, "place_order(account, py_order, unblock=None)", futopt_ops::place_order>(
        "Send in a new order\n\n"
        "Args:\n"
        "    account ( Account ) : Ordering account\n"
        "    py_order ( FutOptOrder ) : The order to send\n"
        "    unblock  ( bool ) ( optional ) : Using unblock mode ;   default : False\n\n"
        "Returns:\n"
        "    A FutOptOrderResult.\n\n"
        "Example:\n"
        "    result = sdk.futopt.place_order(account, order)\n"),
    method<Futopt, "cancel_order(account, order_res, unblock=None)", futopt_ops::cancel_order>(
        "Cancel an active order\n\n"
        "Args:\n"
        "    account ( Account ) : Ordering account\n"
        "    order_res ( FutOptOrderResult ) : The order to cancel\n"
        "    unblock  ( bool ) ( optional ) : Using unblock mode ;   default : False\n\n"
        "Returns:\n"
        "    A FutOptOrderResult.\n\n"
        "Example:\n"
        "    orders = sdk.futopt.get_order_results(account).data\n"
        "    result = sdk.futopt.cancel_order(account, orders[0])\n"),
    method<Futopt, "modify_price(account, order_res, unblock=None)", futopt_ops::modify_price>(
        "Modify order price\n\n"
        "Args:\n"
        "    account ( Account ) : Ordering account\n"
        "    order_res ( FutOptModifyPrice ) : The change, made by make_modify_price_obj\n"
        "    unblock  ( bool ) ( optional ) : Using unblock mode ;   default : False\n\n"
        "Returns:\n"
        "    A FutOptOrderResult.\n\n"
        "Example:\n"
        "    change = sdk.futopt.make_modify_price_obj(order_result, \"17000\")\n"
        "    result = sdk.futopt.modify_price(account, change)\n"),
    method<Futopt, "modify_lot(account, order_res, unblock=None)", futopt_ops::modify_lot>(
        "Modify order lot\n\n"
        "Args:\n"
        "    account ( Account ) : Ordering account\n"
        "    order_res ( FutOptModifyLot ) : The change, made by make_modify_lot_obj\n"
        "    unblock  ( bool ) ( optional ) : Using unblock mode ;   default : False\n\n"
        "Returns:\n"
        "    A FutOptOrderResult.\n\n"
        "Example:\n"
        "    change = sdk.futopt.make_modify_lot_obj(order_result, 1)\n"
        "    result = sdk.futopt.modify_lot(account, change)\n"),
    method<Futopt, "batch_place_order(account, orders)", futopt_ops::batch_place_order>(
        "Send in a new batch order\n\n"
        "Args:\n"
        "    account ( Account ) : Ordering account\n"
        "    orders ( list[FutOptOrder] ) : At most 100 orders, sent in one request\n\n"
        "Returns:\n"
        "    A list of FutOptOrderResult.\n\n"
        "Example:\n"
        "    result = sdk.futopt.batch_place_order(account, [order1, order2])\n"),
    method<Futopt, "batch_modify_lot(account, orders)", futopt_ops::batch_modify_lot>(
        "Batch modify order lot\n\n"
        "Args:\n"
        "    account ( Account ) : Ordering account\n"
        "    orders ( list[FutOptModifyLot] ) : At most 100 changes, sent in one request\n\n"
        "Returns:\n"
        "    A list of FutOptOrderResult.\n\n"
        "Example:\n"
        "    changes = [sdk.futopt.make_modify_lot_obj(o, 1) for o in orders]\n"
        "    result = sdk.futopt.batch_modify_lot(account, changes)\n"),
    method<Futopt, "batch_modify_price(account, orders)", futopt_ops::batch_modify_price>(
        "Batch Modify order price\n\n"
        "Args:\n"
        "    account ( Account ) : Ordering account\n"
        "    orders ( list[FutOptModifyPrice] ) : At most 100 changes, sent in one request\n\n"
        "Returns:\n"
        "    A list of FutOptOrderResult.\n\n"
        "Example:\n"
        "    changes = [sdk.futopt.make_modify_price_obj(o, \"17000\") for o in orders]\n"
        "    result = sdk.futopt.batch_modify_price(account, changes)\n"),
    method<Futopt, "batch_cancel_order(account, orders)", futopt_ops::batch_cancel_order>(
        "Batch cancel active order\n\n"
        "Args:\n"
        "    account ( Account ) : Ordering account\n"
        "    orders ( list[FutOptOrderResult] ) : At most 100 orders to cancel, sent in one request\n\n"
        "Returns:\n"
        "    A list of FutOptOrderResult.\n\n"
        "Example:\n"
        "    orders = sdk.futopt.get_order_results(account).data\n"
        "    result = sdk.futopt.batch_cancel_order(account, orders)\n"),
    method<Futopt, "get_order_results(account, market_type=None)", futopt_ops::get_order_results>(
        "Get today's all orders; active, canceled, or filled.\n\n"
        "Args:\n"
        "    account ( Account ) : Ordering account\n"
        "    market_type ( FutOptMarketType ) ( optional ) : One market ;   default : all four\n\n"
        "Returns:\n"
        "    A list of FutOptOrderResult.\n"),
    method<Futopt, "get_order_results_detail(account, market_type=None)", futopt_ops::get_order_results_detail>(
        "Get today’s all orders; active, canceled, or filled (include order process).\n\n"
        "Args:\n"
        "    account ( Account ) : Ordering account\n"
        "    market_type ( FutOptMarketType ) ( optional ) : One market ;   default : all four\n\n"
        "Returns:\n"
        "    A list of FutOptOrderResult with their process records.\n"),
    method<Futopt, "order_history(account, start_date, end_date, market_type=None)", futopt_ops::order_history>(
        "Retrieve order in the record\n\n"
        "Args:\n"
        "    account ( Account ) : Ordering account\n"
        "    start_date ( str ) : First day\n"
        "    end_date ( str ) : Last day, at most 30 days after the first\n"
        "    market_type ( FutOptMarketType ) ( optional ) : One market ;   default : all four\n\n"
        "Returns:\n"
        "    A list of FutOptOrderResult.\n"),
    method<Futopt, "filled_history(account, market_type, start_date, end_date=None)", futopt_ops::get_filled>(
        "Retrieve filled data in the record\n\n"
        "Args:\n"
        "    account ( Account ) : Ordering account\n"
        "    market_type ( FutOptMarketType ) : The market\n"
        "    start_date ( str ) : First day\n"
        "    end_date ( str ) ( optional ) : Last day\n\n"
        "Returns:\n"
        "    A list of FutOptFilledData.\n"),
    method<Futopt, "batch_order_lists(account)", futopt_ops::batch_order_lists>(
        "Get batch order record list\n\n"
        "Args:\n"
        "    account ( Account ) : Ordering account\n\n"
        "Returns:\n"
        "    A list of BatchResult.\n"),
    method<Futopt, "batch_order_detail(account, batch)", futopt_ops::batch_order_detail>(
        "Check execution status of batch list\n\n"
        "Args:\n"
        "    account ( Account ) : Ordering account\n"
        "    batch ( BatchResult ) : One batch of batch_order_lists\n\n"
        "Returns:\n"
        "    A list of FutOptOrderResult.\n"),
    method<Futopt, "query_estimate_margin(account, order)", futopt_ops::query_estimate_margin>(
        "Query symbol require margin\n\n"
        "Args:\n"
        "    account ( Account ) : Ordering account\n"
        "    order ( FutOptOrder ) : The order to price\n\n"
        "Returns:\n"
        "    An EstimateMargin.\n"),
    plain_method<Futopt, "make_modify_price_obj(order, price=None, price_type=None)",
                 futopt_ops::make_modify_price_obj>(
        "Set price change for order\n\n"
        "Args:\n"
        "    order ( FutOptOrderResult ) : The order to change\n"
        "    price ( str ) ( optional ) : The new price\n"
        "    price_type ( FutOptPriceType ) ( optional ) : The new price type\n\n"
        "Returns:\n"
        "    A FutOptModifyPrice for modify_price.\n"),
    plain_method<Futopt, "make_modify_lot_obj(order, lot)", futopt_ops::make_modify_lot_obj>(
        "Set lot change for order\n\n"
        "Args:\n"
        "    order ( FutOptOrderResult ) : The order to change\n"
        "    lot ( int ) : The new lot\n\n"
        "Returns:\n"
        "    A FutOptModifyLot for modify_lot.\n"),
    plain_method<Futopt, "convert_symbol(stock_symbol, expiry_date, strike_price=None, call_put=None)",
                 futopt_ops::convert_symbol>("Convert symbol to order or subscribe marketdata\n\n"
                                             "Args:\n"
                                             "    stock_symbol ( str ) : Product symbol\n"
                                             "    expiry_date ( str ) : Expiry month, \"YYYYMM\"\n"
                                             "    strike_price ( float ) ( optional ) : Strike price of an option\n"
                                             "    call_put ( CallPut ) ( optional ) : Side of an option\n\n"
                                             "Returns:\n"
                                             "    The order symbol.\n"),
    end_of_table,
};

}  // namespace dorvi_qev::sdk
