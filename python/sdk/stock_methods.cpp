// The methods of Stock: order writes (the interpreter lock let go while the reply is awaited),
// order, fill, batch and quota queries, the builders of change objects, and the condition
// service's placements, queries and cancellation (which keep the interpreter lock).
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/condition.hpp"
#include "model/enums.hpp"
#include "model/modify.hpp"
#include "model/order.hpp"
#include "model/quota.hpp"
#include "model/stock_records.hpp"
#include "operations/contract/condition_orders.hpp"
#include "operations/stock/batch_orders.hpp"
#include "operations/stock/info_queries.hpp"
#include "operations/stock/order_queries.hpp"
#include "operations/stock/order_writes.hpp"
#include "sdk/method_row.hpp"

namespace dorvi_qev::sdk {

namespace {

namespace stock_ops = sdk_core::operations::stock;
namespace cond = sdk_core::operations::contract;

// The condition service's stock side: these operations also serve futures/options accounts, which
// no Python method asks for.
namespace stock_side {

using sdk_core::domain::Account;
using sdk_core::session::Outcome;
using sdk_core::session::SdkCore;

// Its first parameter is SdkCore&, so the row built from it runs it with the interpreter lock and
// the core held for the whole exchange, and Python supplies only the four parameters after it.
// Parsing "get_condition_history(account, start_date, end_date, history_type=None)" gives count 4
// and required 3, and the row's static_assert compares that 4 with these four parameters. Adding
// or removing one here without editing the signature text stops the build.
Outcome<cond::Details> get_condition_history(SdkCore& core, Account account, std::string start_date,
                                             std::string end_date,
                                             std::optional<sdk_core::domain::HistoryStatus> history_type) {
    // The arguments were already copied out of the Python objects, so each is moved on. The
    // literal false is the only value this wrapper adds. Registering cond::get_condition_history
    // directly would leave that flag as a fifth Python parameter and fail the count check against
    // the four-name signature text.
    return cond::get_condition_history(core, std::move(account), std::move(start_date), std::move(end_date), false,
                                       history_type);
}
// A call such as sdk.stock.get_condition_order(acc) leaves condition_status out, and the optional
// slot turns that into an empty optional that is passed on unchanged. A given status is forwarded
// as it is. The signature text has count 2 and required 1.
Outcome<cond::Details> get_condition_order(SdkCore& core, Account account,
                                           std::optional<sdk_core::domain::ConditionStatus> condition_status) {
    // Here false goes third, between the account and the status, following the shared operation's
    // own parameter order rather than the order of the history call.
    return cond::get_condition_order(core, std::move(account), false, condition_status);
}
// With only an account coming from Python, the signature text "get_trail_order(account)" parses to
// count 1 and required 1. A missing or extra argument is therefore refused with the interpreter's
// own TypeError while the arguments are parsed, before the core is touched.
Outcome<cond::Details> get_trail_order(SdkCore& core, Account account) {
    // Because the receiver is the core, in the child of a fork the row answers as on a closed
    // connection before reaching this call, with the failure text of ConnectionClosed.
    return cond::get_trail_order(core, std::move(account), false);
}
// Both dates are required in this row's signature, unlike filled_history, where both may be
// omitted. They are passed on as the strings Python gave, with no check here, so any rule on their
// format lies in the shared operation.
Outcome<cond::Details> get_trail_history(SdkCore& core, Account account, std::string start_date, std::string end_date) {
    // The flag goes last here, after the two dates.
    return cond::get_trail_history(core, std::move(account), std::move(start_date), std::move(end_date), false);
}
// The result is a string rather than Details. The row's give turns a success into {True, None,
// that text} through to_py, and an error into {False, the error's display text, None}.
Outcome<std::string> cancel_condition_orders(SdkCore& core, Account account, std::string guid) {
    // The guid is moved in from the copied argument, and false again goes last.
    return cond::cancel_condition_orders(core, std::move(account), std::move(guid), false);
}

}  // namespace stock_side

}  // namespace

// Each element is built during this file's dynamic initialization: the row parses its signature
// text at compile time, then calls doc_text and kept_name, whose function-local deques are ready
// on first use even here. The Python name comes from the text, so filled_history calls
// stock_ops::filled. Every row has parameters, so all rows use METH_VARARGS | METH_KEYWORDS. An
// empty description leaves only the signature line, as in "get_trail_order($self,
// account)\n--\n\n". The two make_*_obj rows return the object itself and raise ValueError on
// error. end_of_table's null name ends the table.
PyMethodDef stock_methods[] = {
    method<Stock, "place_order(account, py_order, unblock=None)", stock_ops::place_order>(
        "Send in a new order\n\n"
        "Args:\n"
        "    account ( Account ) : Ordering account\n"
        "    py_order ( Order ) : The order to send\n"
        "    unblock  ( bool ) ( optional ) : Using unblock mode ;   default : False\n\n"
        "Return:\n"
        "    An object contains order information. ( if using unblock mode, the order result may not contain whole "
        "information.)\n\n"
        "Example:\n"
        "    result = sdk.stock.place_order(account, order)\n"),
    method<Stock, "cancel_order(account, order_res, unblock=None)", stock_ops::cancel_order>(
        "Cancel an active order\n\n"
        "Args:\n"
        "    account ( Account ) : Ordering account\n"
        "    order_res ( OrderResult ) : The order to cancel, as an order query or order event gave it\n"
        "    unblock  ( bool ) ( optional ) : Using unblock mode ;   default : False\n\n"
        "Return:\n"
        "    An object contains the cancelled order's information.\n\n"
        "Example:\n"
        "    result = sdk.stock.cancel_order(account, order_result)\n"),
    method<Stock, "modify_price(account, order_res, unblock=None)", stock_ops::modify_price>(
        "Modify order price\n\n"
        "Args:\n"
        "    account ( Account ) : Ordering account\n"
        "    order_res ( ModifyPrice ) : The change, made by make_modify_price_obj\n"
        "    unblock  ( bool ) ( optional ) : Using unblock mode ;   default : False\n\n"
        "Return:\n"
        "    An object contains the changed order's information.\n\n"
        "Example:\n"
        "    change = sdk.stock.make_modify_price_obj(order_result, \"66\")\n"
        "    result = sdk.stock.modify_price(account, change)\n"),
    method<Stock, "modify_quantity(account, order_res, unblock=None)", stock_ops::modify_quantity>(
        "Modify order quantity\n\n"
        "Args:\n"
        "    account ( Account ) : Ordering account\n"
        "    order_res ( ModifyQuantity ) : The change, made by make_modify_quantity_obj\n"
        "    unblock  ( bool ) ( optional ) : Using unblock mode ;   default : False\n\n"
        "Return:\n"
        "    An object contains the changed order's information.\n\n"
        "Example:\n"
        "    change = sdk.stock.make_modify_quantity_obj(order_result, 1000)\n"
        "    result = sdk.stock.modify_quantity(account, change)\n"),
    method<Stock, "batch_place_order(account, orders)", stock_ops::batch_place_order>(
        "Send in a new batch order\n\n"
        "Args:\n"
        "    account ( Account ) : Ordering account\n"
        "    orders ( list[Order] ) : At most 100 orders, sent in one request\n\n"
        "Return:\n"
        "    A list of OrderResult, one per order, each telling its own outcome.\n\n"
        "Example:\n"
        "    result = sdk.stock.batch_place_order(account, [order1, order2])\n"),
    method<Stock, "batch_modify_quantity(account, orders)", stock_ops::batch_modify_quantity>(
        "Batch modify order quantity\n\n"
        "Args:\n"
        "    account ( Account ) : Ordering account\n"
        "    orders ( list[ModifyQuantity] ) : At most 100 changes, sent in one request\n\n"
        "Return:\n"
        "    A list of OrderResult, one per change.\n\n"
        "Example:\n"
        "    changes = [sdk.stock.make_modify_quantity_obj(o, 1000) for o in orders]\n"
        "    result = sdk.stock.batch_modify_quantity(account, changes)\n"),
    method<Stock, "batch_modify_price(account, orders)", stock_ops::batch_modify_price>(
        "Batch Modify order price\n\n"
        "Args:\n"
        "    account ( Account ) : Ordering account\n"
        "    orders ( list[ModifyPrice] ) : At most 100 changes, sent in one request\n\n"
        "Return:\n"
        "    A list of OrderResult, one per change.\n\n"
        "Example:\n"
        "    changes = [sdk.stock.make_modify_price_obj(o, \"66\") for o in orders]\n"
        "    result = sdk.stock.batch_modify_price(account, changes)\n"),
    method<Stock, "batch_cancel_order(account, orders)", stock_ops::batch_cancel_order>(
        "Batch cancel  active order\n\n"
        "Args:\n"
        "    account ( Account ) : Ordering account\n"
        "    orders ( list[OrderResult] ) : At most 100 orders to cancel, sent in one request\n\n"
        "Return:\n"
        "    A list of OrderResult, one per order.\n\n"
        "Example:\n"
        "    orders = sdk.stock.get_order_results(account).data\n"
        "    result = sdk.stock.batch_cancel_order(account, orders)\n"),
    method<Stock, "get_order_results(account)", stock_ops::get_order_results>(
        "Get today’s all orders; active, canceled, or filled.\n\n"
        "Args:\n"
        "    account ( Account ) : Ordering account\n\n"
        "Return:\n"
        "    A list of OrderResult.\n\n"
        "Example:\n"
        "    OrderResult {\n"
        "        function_type: 0,\n"
        "        date: \"2023/10/16\",\n"
        "        seq_no: \"00000000001\",\n"
        "        ...\n"
        "    }\n"),
    method<Stock, "get_order_results_detail(account)", stock_ops::get_order_results_detail>(
        "Get today’s all orders; active, canceled, or filled (include order process).\n\n"
        "Args:\n"
        "    account ( Account ) : Ordering account\n\n"
        "Return:\n"
        "    A list of OrderResult, each with its change history in details.\n\n"
        "Example:\n"
        "    OrderResult {\n"
        "        function_type: 0,\n"
        "        date: \"2023/10/16\",\n"
        "        ...\n"
        "        details: [\n"
        "            OrderDetail {\n"
        "                function_type: 10,\n"
        "                modified_time: \"09:00:00.000\",\n"
        "                ...\n"
        "            },\n"
        "        ],\n"
        "    }\n"),
    method<Stock, "order_history(account, start_date, end_date=None)", stock_ops::order_history>(
        "Retrieve order in the record\n\n"
        "Args:\n"
        "    account ( Account ) : Ordering account\n"
        "    start_date ( str ) : First day, \"%Y/%m/%d\" or \"%Y%m%d\"\n"
        "    end_date ( str ) ( optional ) : Last day, at most 30 days after the first\n\n"
        "Return:\n"
        "    A list of OrderResult.\n\n"
        "Example:\n"
        "    OrderResult {\n"
        "        function_type: 0,\n"
        "        date: \"2023/10/16\",\n"
        "        seq_no: \"00000000001\",\n"
        "        ...\n"
        "    }\n"),
    method<Stock, "filled_history(account, start_date=None, end_date=None)", stock_ops::filled>(
        "Retrieve filled data in the record\n\n"
        "Args:\n"
        "    account ( Account ) : Ordering account\n"
        "    start_date ( str ) ( optional ) : First day, \"%Y/%m/%d\" or \"%Y%m%d\" ;   default : today\n"
        "    end_date ( str ) ( optional ) : Last day, at most 30 days after the first\n\n"
        "Return:\n"
        "    A list of FilledData.\n\n"
        "Example:\n"
        "    FilledData {\n"
        "        date: \"2023/10/16\",\n"
        "        branch_no: \"6460\",\n"
        "        ...\n"
        "    }\n"),
    plain_method<Stock, "make_modify_price_obj(order, price=None, price_type=None)", stock_ops::make_modify_price_obj>(
        "Set price change for order\n\n"
        "Args:\n"
        "    order ( OrderResult ) : The order to change\n"
        "    price ( str ) ( optional ) : The new price\n"
        "    price_type ( PriceType ) ( optional ) : The new price type ;   default : Limit when a price is given\n\n"
        "Return:\n"
        "    A ModifyPrice for modify_price.\n\n"
        "Example:\n"
        "    orders = sdk.stock.get_order_results(account).data\n"
        "    change = sdk.stock.make_modify_price_obj(orders[0], \"66\")\n"),
    plain_method<Stock, "make_modify_quantity_obj(order, quantity)", stock_ops::make_modify_quantity_obj>(
        "Set quantity change for order\n\n"
        "Args:\n"
        "    order ( OrderResult ) : The order to change\n"
        "    quantity ( int ) : The new quantity\n\n"
        "Return:\n"
        "    A ModifyQuantity for modify_quantity.\n\n"
        "Example:\n"
        "    orders = sdk.stock.get_order_results(account).data\n"
        "    change = sdk.stock.make_modify_quantity_obj(orders[0], 1000)\n"),
    method<Stock, "batch_order_lists(account)", stock_ops::batch_order_lists>(
        "Get batch order record list\n\n"
        "Args:\n"
        "    account ( Account ) : Ordering account\n\n"
        "Return:\n"
        "    A list of BatchResult, today's batches.\n\n"
        "Example:\n"
        "    BatchResult {\n"
        "        function_type: 0,\n"
        "        date: \"2023/10/16\",\n"
        "        ...\n"
        "    }\n"),
    method<Stock, "batch_order_detail(account, batch)", stock_ops::batch_order_detail>(
        "Check execution status of  batch list\n\n"
        "Args:\n"
        "    account ( Account ) : Ordering account\n"
        "    batch ( BatchResult ) : One batch of batch_order_lists\n\n"
        "Return:\n"
        "    A list of OrderResult, the orders of the batch.\n\n"
        "Example:\n"
        "    OrderResult {\n"
        "        function_type: 0,\n"
        "        date: \"2023/10/16\",\n"
        "        seq_no: \"00000000001\",\n"
        "        ...\n"
        "    }\n"),
    method<Stock, "margin_quota(account, symbol)", stock_ops::margin_quota>(
        "Check available margin quota\n\n"
        "Args:\n"
        "    account ( Account ) : Ordering account\n"
        "    symbol ( str ) : Stock symbol\n\n"
        "Return:\n"
        "    A MarginShortQuota.\n\n"
        "Example:\n"
        "    MarginShortQuota {\n"
        "        stock_no: \"2330\",\n"
        "        date: \"2024/01/02\",\n"
        "        ...\n"
        "    }\n"),
    method<Stock, "daytrade_and_stock_info(account, symbol)", stock_ops::daytrade_and_stock_info>(
        "Check available day trade quota and pre-collected information\n\n"
        "Args:\n"
        "    account ( Account ) : Ordering account\n"
        "    symbol ( str ) : Stock symbol\n\n"
        "Return:\n"
        "    A DayTradeStockInfo.\n\n"
        "Example:\n"
        "    DayTradeStockInfo {\n"
        "        stock_no: \"2330\",\n"
        "        date: \"2024/01/02\",\n"
        "        ...\n"
        "    }\n"),
    // ---- conditional orders: documented by their signature line alone ----
    method<Stock, "single_condition(account, start_date, end_date, stop_sign, condition, order, child_info=None)",
           cond::single_condition>(""),
    method<Stock, "multi_condition(account, start_date, end_date, stop_sign, conditions, order, child_info=None)",
           cond::multi_condition>(""),
    method<Stock,
           "single_condition_stop(account, start_date, end_date, stop_sign, condition, order, stop_conditions, "
           "second_stop_conditions=None, child_info=None)",
           cond::single_condition_stop>(""),
    method<Stock,
           "multi_condition_stop(account, start_date, end_date, stop_sign, conditions, order, stop_conditions, "
           "second_stop_conditions=None, child_info=None)",
           cond::multi_condition_stop>(""),
    method<Stock,
           "single_condition_day_trade(account, stop_sign, end_time, condition, order, day_trade, child_info=None, "
           "fix_session=None)",
           cond::single_condition_day_trade>(""),
    method<Stock,
           "multi_condition_day_trade(account, stop_sign, end_time, conditions, order, day_trade, child_info=None, "
           "fix_session=None)",
           cond::multi_condition_day_trade>(""),
    method<Stock, "time_slice_order(account, start_date, end_date, stop_sign, split_description, order)",
           cond::time_slice_order>(""),
    method<Stock, "trail_profit(account, start_date, end_date, stop_sign, trail_order)", cond::trail_profit>(""),
    method<Stock, "get_condition_history(account, start_date, end_date, history_type=None)",
           stock_side::get_condition_history>(""),
    method<Stock, "get_condition_order(account, condition_status=None)", stock_side::get_condition_order>(""),
    method<Stock, "get_condition_order_by_id(account, guid)", cond::get_condition_order_by_id>(""),
    method<Stock, "get_condition_daytrade_by_id(account, guid)", cond::get_condition_daytrade_by_id>(""),
    method<Stock, "get_time_slice_order(account, batch_no)", cond::get_time_slice_order>(""),
    method<Stock, "get_trail_order(account)", stock_side::get_trail_order>(""),
    method<Stock, "get_trail_history(account, start_date, end_date)", stock_side::get_trail_history>(""),
    method<Stock, "cancel_condition_orders(account, guid)", stock_side::cancel_condition_orders>(""),
    end_of_table,
};

}  // namespace dorvi_qev::sdk
