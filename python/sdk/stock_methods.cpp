// The methods of Stock: order writes (released interpreter lock while the reply is awaited),
// order, fill, batch and quota queries, the builders of change objects, and the conditional-order
// methods, whose core operations come with the condition service.
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/enums.hpp"
#include "model/modify.hpp"
#include "model/order.hpp"
#include "model/quota.hpp"
#include "model/stock_records.hpp"
#include "models/stock/order_input.hpp"
#include "operations/stock/batch_orders.hpp"
#include "operations/stock/info_queries.hpp"
#include "operations/stock/order_queries.hpp"
#include "operations/stock/order_writes.hpp"
#include "sdk/method_frame.hpp"

namespace dorvi_qev::sdk {

namespace {

namespace ops = sdk_core::operations::stock;
namespace models = sdk_core::models::stock;
namespace domain = sdk_core::domain;
using frame::MethodDef;
using frame::Params;
using frame::Slots;
using frame::take;
using frame::take_account;
using sdk_core::domain::PriceType;
using sdk_core::session::SdkCore;

// ---- order writes ----

constexpr Params<3> place_params{"account", "py_order", "unblock"};
constexpr Params<3> change_params{"account", "order_res", "unblock"};
constexpr Params<2> batch_params{"account", "orders"};

constexpr MethodDef place_order_def{
    "Stock", "place_order", place_params, 2,
    "Send in a new order\n\n"
    "Args:\n"
    "    account ( Account ) : Ordering account\n"
    "    py_order ( Order ) : The order to send\n"
    "    unblock  ( bool ) ( optional ) : Using unblock mode ;   default : False\n\n"
    "Return:\n"
    "    An object contains order information. ( if using unblock mode, the order result may not contain whole "
    "information.)\n\n"
    "Example:\n"
    "    result = sdk.stock.place_order(account, order)\n"};
constexpr MethodDef cancel_order_def{
    "Stock", "cancel_order", change_params, 2,
    "Cancel an active order\n\n"
    "Args:\n"
    "    account ( Account ) : Ordering account\n"
    "    order_res ( OrderResult ) : The order to cancel, as an order query or order event gave it\n"
    "    unblock  ( bool ) ( optional ) : Using unblock mode ;   default : False\n\n"
    "Return:\n"
    "    An object contains the cancelled order's information.\n\n"
    "Example:\n"
    "    result = sdk.stock.cancel_order(account, order_result)\n"};
constexpr MethodDef modify_price_def{
    "Stock", "modify_price", change_params, 2,
    "Modify order price\n\n"
    "Args:\n"
    "    account ( Account ) : Ordering account\n"
    "    order_res ( ModifyPrice ) : The change, made by make_modify_price_obj\n"
    "    unblock  ( bool ) ( optional ) : Using unblock mode ;   default : False\n\n"
    "Return:\n"
    "    An object contains the changed order's information.\n\n"
    "Example:\n"
    "    change = sdk.stock.make_modify_price_obj(order_result, \"66\")\n"
    "    result = sdk.stock.modify_price(account, change)\n"};
constexpr MethodDef modify_quantity_def{
    "Stock", "modify_quantity", change_params, 2,
    "Modify order quantity\n\n"
    "Args:\n"
    "    account ( Account ) : Ordering account\n"
    "    order_res ( ModifyQuantity ) : The change, made by make_modify_quantity_obj\n"
    "    unblock  ( bool ) ( optional ) : Using unblock mode ;   default : False\n\n"
    "Return:\n"
    "    An object contains the changed order's information.\n\n"
    "Example:\n"
    "    change = sdk.stock.make_modify_quantity_obj(order_result, 1000)\n"
    "    result = sdk.stock.modify_quantity(account, change)\n"};
constexpr MethodDef batch_place_order_def{
    "Stock", "batch_place_order", batch_params, 2,
    "Send in a new batch order\n\n"
    "Args:\n"
    "    account ( Account ) : Ordering account\n"
    "    orders ( list[Order] ) : At most 100 orders, sent in one request\n\n"
    "Return:\n"
    "    A list of OrderResult, one per order, each telling its own outcome.\n\n"
    "Example:\n"
    "    result = sdk.stock.batch_place_order(account, [order1, order2])\n"};
constexpr MethodDef batch_modify_quantity_def{
    "Stock", "batch_modify_quantity", batch_params, 2,
    "Batch modify order quantity\n\n"
    "Args:\n"
    "    account ( Account ) : Ordering account\n"
    "    orders ( list[ModifyQuantity] ) : At most 100 changes, sent in one request\n\n"
    "Return:\n"
    "    A list of OrderResult, one per change.\n"};
constexpr MethodDef batch_modify_price_def{
    "Stock", "batch_modify_price", batch_params, 2,
    "Batch Modify order price\n\n"
    "Args:\n"
    "    account ( Account ) : Ordering account\n"
    "    orders ( list[ModifyPrice] ) : At most 100 changes, sent in one request\n\n"
    "Return:\n"
    "    A list of OrderResult, one per change.\n"};
constexpr MethodDef batch_cancel_order_def{
    "Stock", "batch_cancel_order", batch_params, 2,
    "Batch cancel  active order\n\n"
    "Args:\n"
    "    account ( Account ) : Ordering account\n"
    "    orders ( list[OrderResult] ) : At most 100 orders to cancel, sent in one request\n\n"
    "Return:\n"
    "    A list of OrderResult, one per order.\n"};

PyObject* place_order(PyObject* self, PyObject* args, PyObject* kwargs) {
    return frame::method<Stock>(place_order_def, self, args, kwargs, [](const Stock& stock, const Slots& s) {
        auto account = take_account(s[0]);
        auto order = take<models::OrderInput>(s[1], "py_order");
        const bool unblock = frame::take_flag(s[2], "unblock").value_or(false);
        return frame::order_write(
            stock.core, "[place_order]: ",
            [&](SdkCore& core) {
                return ops::place_order(core, std::move(account), models::convert_order(std::move(order)), unblock);
            },
            models::parse_order_result);
    });
}

// The single changes: an account, the order (or the change made from it) and the unblock flag.
template <class Input, class Op>
PyObject* single_change(const MethodDef& def, std::string_view tag, Op op, PyObject* self, PyObject* args,
                        PyObject* kwargs) {
    return frame::method<Stock>(def, self, args, kwargs, [&](const Stock& stock, const Slots& s) {
        auto account = take_account(s[0]);
        auto input = take<Input>(s[1], "order_res");
        const bool unblock = frame::take_flag(s[2], "unblock").value_or(false);
        return frame::order_write(
            stock.core, tag, [&](SdkCore& core) { return op(core, std::move(account), input, unblock); },
            models::parse_order_result);
    });
}

PyObject* cancel_order(PyObject* self, PyObject* args, PyObject* kwargs) {
    return single_change<models::OrderResult>(
        cancel_order_def, "[cancel_order]: ",
        [](SdkCore& core, auto account, const auto& order, bool unblock) {
            return ops::cancel_order(core, std::move(account), order, unblock);
        },
        self, args, kwargs);
}

PyObject* modify_price(PyObject* self, PyObject* args, PyObject* kwargs) {
    return single_change<models::ModifyPrice>(
        modify_price_def, "[modify_price]: ",
        [](SdkCore& core, auto account, const auto& change, bool unblock) {
            return ops::modify_price(core, std::move(account), change, unblock);
        },
        self, args, kwargs);
}

PyObject* modify_quantity(PyObject* self, PyObject* args, PyObject* kwargs) {
    return single_change<models::ModifyQuantity>(
        modify_quantity_def, "[modify_quantity]: ",
        [](SdkCore& core, auto account, const auto& change, bool unblock) {
            return ops::modify_quantity(core, std::move(account), change, unblock);
        },
        self, args, kwargs);
}

PyObject* batch_place_order(PyObject* self, PyObject* args, PyObject* kwargs) {
    return frame::method<Stock>(batch_place_order_def, self, args, kwargs, [](const Stock& stock, const Slots& s) {
        auto account = take_account(s[0]);
        auto inputs = take<std::vector<models::OrderInput>>(s[1], "orders");
        std::vector<sdk_core::models::stock::Order> orders;
        orders.reserve(inputs.size());
        for (auto& input : inputs) orders.push_back(models::convert_order(std::move(input)));
        return frame::order_write(
            stock.core, "[batch_place_order]: ",
            [&](SdkCore& core) { return ops::batch_place_order(core, std::move(account), std::move(orders)); },
            models::parse_order_results);
    });
}

// The batch changes: an account and the list of orders (or of changes made from them).
template <class Input, class Op>
PyObject* batch_change(const MethodDef& def, std::string_view tag, Op op, PyObject* self, PyObject* args,
                       PyObject* kwargs) {
    return frame::method<Stock>(def, self, args, kwargs, [&](const Stock& stock, const Slots& s) {
        auto account = take_account(s[0]);
        auto items = take<std::vector<Input>>(s[1], "orders");
        return frame::order_write(
            stock.core, tag, [&](SdkCore& core) { return op(core, std::move(account), std::move(items)); },
            models::parse_order_results);
    });
}

PyObject* batch_modify_quantity(PyObject* self, PyObject* args, PyObject* kwargs) {
    return batch_change<models::ModifyQuantity>(
        batch_modify_quantity_def, "[batch_modify_quantity]: ",
        [](SdkCore& core, auto account, auto items) {
            return ops::batch_modify_quantity(core, std::move(account), std::move(items));
        },
        self, args, kwargs);
}

PyObject* batch_modify_price(PyObject* self, PyObject* args, PyObject* kwargs) {
    return batch_change<models::ModifyPrice>(
        batch_modify_price_def, "[batch_modify_price]: ",
        [](SdkCore& core, auto account, auto items) {
            return ops::batch_modify_price(core, std::move(account), std::move(items));
        },
        self, args, kwargs);
}

PyObject* batch_cancel_order(PyObject* self, PyObject* args, PyObject* kwargs) {
    return batch_change<models::OrderResult>(
        batch_cancel_order_def, "[batch_cancel_order]: ",
        [](SdkCore& core, auto account, auto orders) {
            return ops::batch_cancel_order(core, std::move(account), std::move(orders));
        },
        self, args, kwargs);
}

// ---- queries and builders ----

constexpr Params<1> account_params{"account"};
constexpr Params<3> history_params{"account", "start_date", "end_date"};
constexpr Params<3> price_obj_params{"order", "price", "price_type"};
constexpr Params<2> quantity_obj_params{"order", "quantity"};
constexpr Params<2> batch_detail_params{"account", "batch"};
constexpr Params<2> symbol_params{"account", "symbol"};

constexpr MethodDef get_order_results_def{
    "Stock", "get_order_results", account_params, 1,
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
    "    }\n"};
constexpr MethodDef get_order_results_detail_def{
    "Stock", "get_order_results_detail", account_params, 1,
    "Get today’s all orders; active, canceled, or filled (include order process).\n\n"
    "Args:\n"
    "    account ( Account ) : Ordering account\n\n"
    "Return:\n"
    "    A list of OrderResult, each with its change history in details.\n"};
constexpr MethodDef order_history_def{
    "Stock", "order_history", history_params, 2,
    "Retrieve order in the record\n\n"
    "Args:\n"
    "    account ( Account ) : Ordering account\n"
    "    start_date ( str ) : First day, \"%Y/%m/%d\" or \"%Y%m%d\"\n"
    "    end_date ( str ) ( optional ) : Last day, at most 30 days after the first\n\n"
    "Return:\n"
    "    A list of OrderResult.\n"};
constexpr MethodDef filled_history_def{
    "Stock", "filled_history", history_params, 1,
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
    "    }\n"};
constexpr MethodDef make_modify_price_obj_def{
    "Stock", "make_modify_price_obj", price_obj_params, 1,
    "Set price change for order\n\n"
    "Args:\n"
    "    order ( OrderResult ) : The order to change\n"
    "    price ( str ) ( optional ) : The new price\n"
    "    price_type ( PriceType ) ( optional ) : The new price type ;   default : Limit when a price is given\n\n"
    "Return:\n"
    "    A ModifyPrice for modify_price.\n\n"
    "Example:\n"
    "    orders = sdk.stock.get_order_results(account).data\n"
    "    change = sdk.stock.make_modify_price_obj(orders[0], \"66\")\n"};
constexpr MethodDef make_modify_quantity_obj_def{
    "Stock", "make_modify_quantity_obj", quantity_obj_params, 2,
    "Set quantity change for order\n\n"
    "Args:\n"
    "    order ( OrderResult ) : The order to change\n"
    "    quantity ( int ) : The new quantity\n\n"
    "Return:\n"
    "    A ModifyQuantity for modify_quantity.\n\n"
    "Example:\n"
    "    orders = sdk.stock.get_order_results(account).data\n"
    "    change = sdk.stock.make_modify_quantity_obj(orders[0], 1000)\n"};
constexpr MethodDef batch_order_lists_def{
    "Stock", "batch_order_lists", account_params, 1,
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
    "    }\n"};
constexpr MethodDef batch_order_detail_def{
    "Stock", "batch_order_detail", batch_detail_params, 2,
    "Check execution status of  batch list\n\n"
    "Args:\n"
    "    account ( Account ) : Ordering account\n"
    "    batch ( BatchResult ) : One batch of batch_order_lists\n\n"
    "Return:\n"
    "    A list of OrderResult, the orders of the batch.\n"};
constexpr MethodDef margin_quota_def{
    "Stock", "margin_quota", symbol_params, 2,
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
    "    }\n"};
constexpr MethodDef daytrade_and_stock_info_def{
    "Stock", "daytrade_and_stock_info", symbol_params, 2,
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
    "    }\n"};

template <class Call>
PyObject* query(const Stock& stock, Call&& call) {
    return frame::wrap_outcome(with_core(*stock.core, std::forward<Call>(call)));
}

PyObject* get_order_results(PyObject* self, PyObject* args, PyObject* kwargs) {
    return frame::method<Stock>(get_order_results_def, self, args, kwargs, [](const Stock& stock, const Slots& s) {
        auto account = take_account(s[0]);
        return query(stock, [&](SdkCore& core) { return ops::get_order_results(core, std::move(account)); });
    });
}

PyObject* get_order_results_detail(PyObject* self, PyObject* args, PyObject* kwargs) {
    return frame::method<Stock>(get_order_results_detail_def, self, args, kwargs,
                                [](const Stock& stock, const Slots& s) {
                                    auto account = take_account(s[0]);
                                    return query(stock, [&](SdkCore& core) {
                                        return ops::get_order_results_detail(core, std::move(account));
                                    });
                                });
}

PyObject* order_history(PyObject* self, PyObject* args, PyObject* kwargs) {
    return frame::method<Stock>(order_history_def, self, args, kwargs, [](const Stock& stock, const Slots& s) {
        auto account = take_account(s[0]);
        auto start = take<std::string>(s[1], "start_date");
        auto end = take<std::optional<std::string>>(s[2], "end_date");
        return query(stock, [&](SdkCore& core) {
            return ops::order_history(core, std::move(account), std::move(start), std::move(end));
        });
    });
}

PyObject* filled_history(PyObject* self, PyObject* args, PyObject* kwargs) {
    return frame::method<Stock>(filled_history_def, self, args, kwargs, [](const Stock& stock, const Slots& s) {
        auto account = take_account(s[0]);
        auto start = take<std::optional<std::string>>(s[1], "start_date");
        auto end = take<std::optional<std::string>>(s[2], "end_date");
        return query(stock, [&](SdkCore& core) {
            return ops::filled(core, std::move(account), std::move(start), std::move(end));
        });
    });
}

// The builders need no core and no login; a refusal is raised, not returned.
PyObject* make_modify_price_obj(PyObject* self, PyObject* args, PyObject* kwargs) {
    return frame::method<Stock>(make_modify_price_obj_def, self, args, kwargs, [](const Stock&, const Slots& s) {
        auto order = take<models::OrderResult>(s[0], "order");
        auto price = take<std::optional<std::string>>(s[1], "price");
        auto price_type = take<std::optional<PriceType>>(s[2], "price_type");
        auto change = ops::make_modify_price_obj(order, std::move(price), price_type);
        if (!change) framework::raise(PyExc_ValueError, change.error().display());
        return framework::wrap(std::move(*change));
    });
}

PyObject* make_modify_quantity_obj(PyObject* self, PyObject* args, PyObject* kwargs) {
    return frame::method<Stock>(make_modify_quantity_obj_def, self, args, kwargs, [](const Stock&, const Slots& s) {
        auto order = take<models::OrderResult>(s[0], "order");
        const auto quantity = take<std::int64_t>(s[1], "quantity");
        auto change = ops::make_modify_quantity_obj(order, quantity);
        if (!change) framework::raise(PyExc_ValueError, change.error().display());
        return framework::wrap(std::move(*change));
    });
}

PyObject* batch_order_lists(PyObject* self, PyObject* args, PyObject* kwargs) {
    return frame::method<Stock>(batch_order_lists_def, self, args, kwargs, [](const Stock& stock, const Slots& s) {
        auto account = take_account(s[0]);
        return query(stock, [&](SdkCore& core) { return ops::batch_order_lists(core, std::move(account)); });
    });
}

PyObject* batch_order_detail(PyObject* self, PyObject* args, PyObject* kwargs) {
    return frame::method<Stock>(batch_order_detail_def, self, args, kwargs, [](const Stock& stock, const Slots& s) {
        auto account = take_account(s[0]);
        auto batch = take<models::BatchResult>(s[1], "batch");
        return query(
            stock, [&](SdkCore& core) { return ops::batch_order_detail(core, std::move(account), std::move(batch)); });
    });
}

PyObject* margin_quota(PyObject* self, PyObject* args, PyObject* kwargs) {
    return frame::method<Stock>(margin_quota_def, self, args, kwargs, [](const Stock& stock, const Slots& s) {
        auto account = take_account(s[0]);
        auto symbol = take<std::string>(s[1], "symbol");
        return query(stock,
                     [&](SdkCore& core) { return ops::margin_quota(core, std::move(account), std::move(symbol)); });
    });
}

PyObject* daytrade_and_stock_info(PyObject* self, PyObject* args, PyObject* kwargs) {
    return frame::method<Stock>(daytrade_and_stock_info_def, self, args, kwargs,
                                [](const Stock& stock, const Slots& s) {
                                    auto account = take_account(s[0]);
                                    auto symbol = take<std::string>(s[1], "symbol");
                                    return query(stock, [&](SdkCore& core) {
                                        return ops::daytrade_and_stock_info(core, std::move(account),
                                                                            std::move(symbol));
                                    });
                                });
}

// ---- conditional orders ----
// The arguments are copied as the frame says; the condition service's operations and the condition
// input classes are not in this release, so no argument of those classes can be given and the
// calls that get that far report that the operation is not available.

constexpr Params<7> single_condition_params{"account", "start_date", "end_date", "stop_sign",
                                            "condition", "order",      "child_info"};
constexpr Params<7> multi_condition_params{"account", "start_date", "end_date", "stop_sign",
                                           "conditions", "order",     "child_info"};
constexpr Params<9> single_condition_stop_params{"account",         "start_date",
                                                 "end_date",        "stop_sign",
                                                 "condition",       "order",
                                                 "stop_conditions", "second_stop_conditions",
                                                 "child_info"};
constexpr Params<9> multi_condition_stop_params{"account",         "start_date",
                                                "end_date",        "stop_sign",
                                                "conditions",      "order",
                                                "stop_conditions", "second_stop_conditions",
                                                "child_info"};
constexpr Params<8> single_day_trade_params{"account", "stop_sign", "end_time",   "condition",
                                            "order",   "day_trade", "child_info", "fix_session"};
constexpr Params<8> multi_day_trade_params{"account", "stop_sign", "end_time",   "conditions",
                                           "order",   "day_trade", "child_info", "fix_session"};
constexpr Params<6> time_slice_params{"account", "start_date", "end_date", "stop_sign", "split_description", "order"};
constexpr Params<5> trail_profit_params{"account", "start_date", "end_date", "stop_sign", "trail_order"};
constexpr Params<4> condition_history_params{"account", "start_date", "end_date", "history_type"};
constexpr Params<2> condition_order_params{"account", "condition_status"};
constexpr Params<2> guid_params{"account", "guid"};
constexpr Params<2> batch_no_params{"account", "batch_no"};

constexpr MethodDef single_condition_def{"Stock", "single_condition", single_condition_params, 6, ""};
constexpr MethodDef multi_condition_def{"Stock", "multi_condition", multi_condition_params, 6, ""};
constexpr MethodDef single_condition_stop_def{"Stock", "single_condition_stop", single_condition_stop_params, 7, ""};
constexpr MethodDef multi_condition_stop_def{"Stock", "multi_condition_stop", multi_condition_stop_params, 7, ""};
constexpr MethodDef single_condition_day_trade_def{"Stock", "single_condition_day_trade", single_day_trade_params, 6,
                                                   ""};
constexpr MethodDef multi_condition_day_trade_def{"Stock", "multi_condition_day_trade", multi_day_trade_params, 6,
                                                  ""};
constexpr MethodDef time_slice_order_def{"Stock", "time_slice_order", time_slice_params, 6, ""};
constexpr MethodDef trail_profit_def{"Stock", "trail_profit", trail_profit_params, 5, ""};
constexpr MethodDef get_condition_history_def{"Stock", "get_condition_history", condition_history_params, 3, ""};
constexpr MethodDef get_condition_order_def{"Stock", "get_condition_order", condition_order_params, 1, ""};
constexpr MethodDef get_condition_order_by_id_def{"Stock", "get_condition_order_by_id", guid_params, 2, ""};
constexpr MethodDef get_condition_daytrade_by_id_def{"Stock", "get_condition_daytrade_by_id", guid_params, 2, ""};
constexpr MethodDef get_time_slice_order_def{"Stock", "get_time_slice_order", batch_no_params, 2, ""};
constexpr MethodDef get_trail_order_def{"Stock", "get_trail_order", account_params, 1, ""};
constexpr MethodDef get_trail_history_def{"Stock", "get_trail_history", history_params, 3, ""};
constexpr MethodDef cancel_condition_orders_def{"Stock", "cancel_condition_orders", guid_params, 2, ""};

// One condition (single_*) or a list of them (multi_*), then the order.
void take_conditions(const Slots& s, std::size_t at, bool many) {
    if (many)
        frame::refuse_unbuilt_list(s[at], "conditions", "Condition", false);
    else
        frame::refuse_unbuilt(s[at], "condition", "Condition", false);
}

template <bool Many>
PyObject* condition_order(const MethodDef& def, PyObject* self, PyObject* args, PyObject* kwargs) {
    return frame::method<Stock>(def, self, args, kwargs, [&](const Stock&, const Slots& s) {
        take_account(s[0]);
        take<std::string>(s[1], "start_date");
        take<std::string>(s[2], "end_date");
        take<domain::StopSign>(s[3], "stop_sign");
        take_conditions(s, 4, Many);
        frame::refuse_unbuilt(s[5], "order", "ConditionOrder", false);
        frame::refuse_unbuilt(s[6], "child_info", "TPSLWrapper", true);
        return frame::not_available(def);
    });
}

template <bool Many>
PyObject* condition_stop(const MethodDef& def, PyObject* self, PyObject* args, PyObject* kwargs) {
    return frame::method<Stock>(def, self, args, kwargs, [&](const Stock&, const Slots& s) {
        take_account(s[0]);
        take<std::string>(s[1], "start_date");
        take<std::string>(s[2], "end_date");
        take<domain::StopSign>(s[3], "stop_sign");
        take_conditions(s, 4, Many);
        frame::refuse_unbuilt(s[5], "order", "ConditionOrder", false);
        frame::refuse_unbuilt_list(s[6], "stop_conditions", "Condition", false);
        frame::refuse_unbuilt_list(s[7], "second_stop_conditions", "Condition", true);
        frame::refuse_unbuilt(s[8], "child_info", "TPSLWrapper", true);
        return frame::not_available(def);
    });
}

template <bool Many>
PyObject* condition_day_trade(const MethodDef& def, PyObject* self, PyObject* args, PyObject* kwargs) {
    return frame::method<Stock>(def, self, args, kwargs, [&](const Stock&, const Slots& s) {
        take_account(s[0]);
        take<domain::StopSign>(s[1], "stop_sign");
        take<std::string>(s[2], "end_time");
        take_conditions(s, 3, Many);
        frame::refuse_unbuilt(s[4], "order", "ConditionOrder", false);
        frame::refuse_unbuilt(s[5], "day_trade", "ConditionDayTrade", false);
        frame::refuse_unbuilt(s[6], "child_info", "TPSLWrapper", true);
        frame::take_flag(s[7], "fix_session");
        return frame::not_available(def);
    });
}

PyObject* single_condition(PyObject* self, PyObject* args, PyObject* kwargs) {
    return condition_order<false>(single_condition_def, self, args, kwargs);
}
PyObject* multi_condition(PyObject* self, PyObject* args, PyObject* kwargs) {
    return condition_order<true>(multi_condition_def, self, args, kwargs);
}
PyObject* single_condition_stop(PyObject* self, PyObject* args, PyObject* kwargs) {
    return condition_stop<false>(single_condition_stop_def, self, args, kwargs);
}
PyObject* multi_condition_stop(PyObject* self, PyObject* args, PyObject* kwargs) {
    return condition_stop<true>(multi_condition_stop_def, self, args, kwargs);
}
PyObject* single_condition_day_trade(PyObject* self, PyObject* args, PyObject* kwargs) {
    return condition_day_trade<false>(single_condition_day_trade_def, self, args, kwargs);
}
PyObject* multi_condition_day_trade(PyObject* self, PyObject* args, PyObject* kwargs) {
    return condition_day_trade<true>(multi_condition_day_trade_def, self, args, kwargs);
}

PyObject* time_slice_order(PyObject* self, PyObject* args, PyObject* kwargs) {
    return frame::method<Stock>(time_slice_order_def, self, args, kwargs, [](const Stock&, const Slots& s) {
        take_account(s[0]);
        take<std::string>(s[1], "start_date");
        take<std::string>(s[2], "end_date");
        take<domain::StopSign>(s[3], "stop_sign");
        frame::refuse_unbuilt(s[4], "split_description", "SplitDescription", false);
        frame::refuse_unbuilt(s[5], "order", "ConditionOrder", false);
        return frame::not_available(time_slice_order_def);
    });
}

PyObject* trail_profit(PyObject* self, PyObject* args, PyObject* kwargs) {
    return frame::method<Stock>(trail_profit_def, self, args, kwargs, [](const Stock&, const Slots& s) {
        take_account(s[0]);
        take<std::string>(s[1], "start_date");
        take<std::string>(s[2], "end_date");
        take<domain::StopSign>(s[3], "stop_sign");
        frame::refuse_unbuilt(s[4], "trail_order", "TrailOrder", false);
        return frame::not_available(trail_profit_def);
    });
}

PyObject* get_condition_history(PyObject* self, PyObject* args, PyObject* kwargs) {
    return frame::method<Stock>(get_condition_history_def, self, args, kwargs, [](const Stock&, const Slots& s) {
        take_account(s[0]);
        take<std::string>(s[1], "start_date");
        take<std::string>(s[2], "end_date");
        take<std::optional<domain::HistoryStatus>>(s[3], "history_type");
        return frame::not_available(get_condition_history_def);
    });
}

PyObject* get_condition_order(PyObject* self, PyObject* args, PyObject* kwargs) {
    return frame::method<Stock>(get_condition_order_def, self, args, kwargs, [](const Stock&, const Slots& s) {
        take_account(s[0]);
        take<std::optional<domain::ConditionStatus>>(s[1], "condition_status");
        return frame::not_available(get_condition_order_def);
    });
}

// Queries of one account and one text (a GUID or a batch number).
PyObject* account_and_text(const MethodDef& def, std::string_view text_name, PyObject* self, PyObject* args,
                           PyObject* kwargs) {
    return frame::method<Stock>(def, self, args, kwargs, [&](const Stock&, const Slots& s) {
        take_account(s[0]);
        take<std::string>(s[1], text_name);
        return frame::not_available(def);
    });
}

PyObject* get_condition_order_by_id(PyObject* self, PyObject* args, PyObject* kwargs) {
    return account_and_text(get_condition_order_by_id_def, "guid", self, args, kwargs);
}
PyObject* get_condition_daytrade_by_id(PyObject* self, PyObject* args, PyObject* kwargs) {
    return account_and_text(get_condition_daytrade_by_id_def, "guid", self, args, kwargs);
}
PyObject* get_time_slice_order(PyObject* self, PyObject* args, PyObject* kwargs) {
    return account_and_text(get_time_slice_order_def, "batch_no", self, args, kwargs);
}
PyObject* cancel_condition_orders(PyObject* self, PyObject* args, PyObject* kwargs) {
    return account_and_text(cancel_condition_orders_def, "guid", self, args, kwargs);
}

PyObject* get_trail_order(PyObject* self, PyObject* args, PyObject* kwargs) {
    return frame::unavailable_account_query<Stock>(get_trail_order_def, self, args, kwargs);
}

PyObject* get_trail_history(PyObject* self, PyObject* args, PyObject* kwargs) {
    return frame::method<Stock>(get_trail_history_def, self, args, kwargs, [](const Stock&, const Slots& s) {
        take_account(s[0]);
        take<std::string>(s[1], "start_date");
        take<std::string>(s[2], "end_date");
        return frame::not_available(get_trail_history_def);
    });
}

}  // namespace

PyMethodDef stock_methods[] = {
    frame::table_entry(place_order_def, &place_order),
    frame::table_entry(cancel_order_def, &cancel_order),
    frame::table_entry(modify_price_def, &modify_price),
    frame::table_entry(modify_quantity_def, &modify_quantity),
    frame::table_entry(batch_place_order_def, &batch_place_order),
    frame::table_entry(batch_modify_quantity_def, &batch_modify_quantity),
    frame::table_entry(batch_modify_price_def, &batch_modify_price),
    frame::table_entry(batch_cancel_order_def, &batch_cancel_order),
    frame::table_entry(get_order_results_def, &get_order_results),
    frame::table_entry(get_order_results_detail_def, &get_order_results_detail),
    frame::table_entry(order_history_def, &order_history),
    frame::table_entry(filled_history_def, &filled_history),
    frame::table_entry(make_modify_price_obj_def, &make_modify_price_obj),
    frame::table_entry(make_modify_quantity_obj_def, &make_modify_quantity_obj),
    frame::table_entry(batch_order_lists_def, &batch_order_lists),
    frame::table_entry(batch_order_detail_def, &batch_order_detail),
    frame::table_entry(margin_quota_def, &margin_quota),
    frame::table_entry(daytrade_and_stock_info_def, &daytrade_and_stock_info),
    frame::table_entry(single_condition_def, &single_condition),
    frame::table_entry(multi_condition_def, &multi_condition),
    frame::table_entry(single_condition_stop_def, &single_condition_stop),
    frame::table_entry(multi_condition_stop_def, &multi_condition_stop),
    frame::table_entry(single_condition_day_trade_def, &single_condition_day_trade),
    frame::table_entry(multi_condition_day_trade_def, &multi_condition_day_trade),
    frame::table_entry(time_slice_order_def, &time_slice_order),
    frame::table_entry(trail_profit_def, &trail_profit),
    frame::table_entry(get_condition_history_def, &get_condition_history),
    frame::table_entry(get_condition_order_def, &get_condition_order),
    frame::table_entry(get_condition_order_by_id_def, &get_condition_order_by_id),
    frame::table_entry(get_condition_daytrade_by_id_def, &get_condition_daytrade_by_id),
    frame::table_entry(get_time_slice_order_def, &get_time_slice_order),
    frame::table_entry(get_trail_order_def, &get_trail_order),
    frame::table_entry(get_trail_history_def, &get_trail_history),
    frame::table_entry(cancel_condition_orders_def, &cancel_condition_orders),
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace dorvi_qev::sdk
