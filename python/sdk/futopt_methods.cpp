// The methods of Futopt. The futures/options trading operations of the core are not in this
// release: each method parses and copies its arguments as the frame says, then reports that the
// operation is not available (the builders and convert_symbol raise ValueError, as they do for
// every refusal). Arguments of the change classes, which are not in this release either, are
// refused like objects of a wrong class.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "model/enums.hpp"
#include "model/futopt_records.hpp"
#include "model/order.hpp"
#include "model/stock_records.hpp"
#include "models/futopt/order_input.hpp"
#include "models/futopt/order_result.hpp"
#include "sdk/method_frame.hpp"

namespace dorvi_qev::sdk {

namespace {

namespace futopt = sdk_core::models::futopt;
namespace domain = sdk_core::domain;
using frame::MethodDef;
using frame::Params;
using frame::Slots;
using frame::take;
using frame::take_account;

constexpr Params<3> place_params{"account", "py_order", "unblock"};
constexpr Params<3> change_params{"account", "order_res", "unblock"};
constexpr Params<2> batch_params{"account", "orders"};
constexpr Params<2> results_params{"account", "market_type"};
constexpr Params<4> history_params{"account", "start_date", "end_date", "market_type"};
constexpr Params<4> filled_params{"account", "market_type", "start_date", "end_date"};
constexpr Params<1> account_params{"account"};
constexpr Params<2> batch_detail_params{"account", "batch"};
constexpr Params<2> margin_params{"account", "order"};
constexpr Params<3> price_obj_params{"order", "price", "price_type"};
constexpr Params<2> lot_obj_params{"order", "lot"};
constexpr Params<4> symbol_params{"stock_symbol", "expiry_date", "strike_price", "call_put"};

constexpr MethodDef place_order_def{
    "Futopt", "place_order", place_params, 2,
    "Send in a new order\n\n"
    "Args:\n"
    "    account ( Account ) : Ordering account\n"
    "    py_order ( FutOptOrder ) : The order to send\n"
    "    unblock  ( bool ) ( optional ) : Using unblock mode ;   default : False\n\n"
    "Returns:\n"
    "    A FutOptOrderResult.\n"};
constexpr MethodDef cancel_order_def{
    "Futopt", "cancel_order", change_params, 2,
    "Cancel an active order\n\n"
    "Args:\n"
    "    account ( Account ) : Ordering account\n"
    "    order_res ( FutOptOrderResult ) : The order to cancel\n"
    "    unblock  ( bool ) ( optional ) : Using unblock mode ;   default : False\n\n"
    "Returns:\n"
    "    A FutOptOrderResult.\n"};
constexpr MethodDef modify_price_def{
    "Futopt", "modify_price", change_params, 2,
    "Modify order price\n\n"
    "Args:\n"
    "    account ( Account ) : Ordering account\n"
    "    order_res ( FutOptModifyPrice ) : The change, made by make_modify_price_obj\n"
    "    unblock  ( bool ) ( optional ) : Using unblock mode ;   default : False\n\n"
    "Returns:\n"
    "    A FutOptOrderResult.\n"};
constexpr MethodDef modify_lot_def{
    "Futopt", "modify_lot", change_params, 2,
    "Modify order lot\n\n"
    "Args:\n"
    "    account ( Account ) : Ordering account\n"
    "    order_res ( FutOptModifyLot ) : The change, made by make_modify_lot_obj\n"
    "    unblock  ( bool ) ( optional ) : Using unblock mode ;   default : False\n\n"
    "Returns:\n"
    "    A FutOptOrderResult.\n"};
constexpr MethodDef batch_place_order_def{
    "Futopt", "batch_place_order", batch_params, 2,
    "Send in a new batch order\n\n"
    "Args:\n"
    "    account ( Account ) : Ordering account\n"
    "    orders ( list[FutOptOrder] ) : At most 100 orders, sent in one request\n\n"
    "Returns:\n"
    "    A list of FutOptOrderResult.\n"};
constexpr MethodDef batch_modify_lot_def{
    "Futopt", "batch_modify_lot", batch_params, 2,
    "Batch modify order lot\n\n"
    "Args:\n"
    "    account ( Account ) : Ordering account\n"
    "    orders ( list[FutOptModifyLot] ) : At most 100 changes, sent in one request\n\n"
    "Returns:\n"
    "    A list of FutOptOrderResult.\n"};
constexpr MethodDef batch_modify_price_def{
    "Futopt", "batch_modify_price", batch_params, 2,
    "Batch Modify order price\n\n"
    "Args:\n"
    "    account ( Account ) : Ordering account\n"
    "    orders ( list[FutOptModifyPrice] ) : At most 100 changes, sent in one request\n\n"
    "Returns:\n"
    "    A list of FutOptOrderResult.\n"};
constexpr MethodDef batch_cancel_order_def{
    "Futopt", "batch_cancel_order", batch_params, 2,
    "Batch cancel active order\n\n"
    "Args:\n"
    "    account ( Account ) : Ordering account\n"
    "    orders ( list[FutOptOrderResult] ) : At most 100 orders to cancel, sent in one request\n\n"
    "Returns:\n"
    "    A list of FutOptOrderResult.\n"};
constexpr MethodDef get_order_results_def{
    "Futopt", "get_order_results", results_params, 1,
    "Get today's all orders; active, canceled, or filled.\n\n"
    "Args:\n"
    "    account ( Account ) : Ordering account\n"
    "    market_type ( FutOptMarketType ) ( optional ) : One market ;   default : all four\n\n"
    "Returns:\n"
    "    A list of FutOptOrderResult.\n"};
constexpr MethodDef get_order_results_detail_def{
    "Futopt", "get_order_results_detail", results_params, 1,
    "Get today’s all orders; active, canceled, or filled (include order process).\n\n"
    "Args:\n"
    "    account ( Account ) : Ordering account\n"
    "    market_type ( FutOptMarketType ) ( optional ) : One market ;   default : all four\n\n"
    "Returns:\n"
    "    A list of FutOptOrderResult with their process records.\n"};
constexpr MethodDef order_history_def{
    "Futopt", "order_history", history_params, 3,
    "Retrieve order in the record\n\n"
    "Args:\n"
    "    account ( Account ) : Ordering account\n"
    "    start_date ( str ) : First day\n"
    "    end_date ( str ) : Last day, at most 30 days after the first\n"
    "    market_type ( FutOptMarketType ) ( optional ) : One market ;   default : all four\n\n"
    "Returns:\n"
    "    A list of FutOptOrderResult.\n"};
constexpr MethodDef filled_history_def{
    "Futopt", "filled_history", filled_params, 3,
    "Retrieve filled data in the record\n\n"
    "Args:\n"
    "    account ( Account ) : Ordering account\n"
    "    market_type ( FutOptMarketType ) : The market\n"
    "    start_date ( str ) : First day\n"
    "    end_date ( str ) ( optional ) : Last day\n\n"
    "Returns:\n"
    "    A list of FutOptFilledData.\n"};
constexpr MethodDef batch_order_lists_def{
    "Futopt", "batch_order_lists", account_params, 1,
    "Get batch order record list\n\n"
    "Args:\n"
    "    account ( Account ) : Ordering account\n\n"
    "Returns:\n"
    "    A list of BatchResult.\n"};
constexpr MethodDef batch_order_detail_def{
    "Futopt", "batch_order_detail", batch_detail_params, 2,
    "Check execution status of batch list\n\n"
    "Args:\n"
    "    account ( Account ) : Ordering account\n"
    "    batch ( BatchResult ) : One batch of batch_order_lists\n\n"
    "Returns:\n"
    "    A list of FutOptOrderResult.\n"};
constexpr MethodDef query_estimate_margin_def{
    "Futopt", "query_estimate_margin", margin_params, 2,
    "Query symbol require margin\n\n"
    "Args:\n"
    "    account ( Account ) : Ordering account\n"
    "    order ( FutOptOrder ) : The order to price\n\n"
    "Returns:\n"
    "    An EstimateMargin.\n"};
constexpr MethodDef make_modify_price_obj_def{
    "Futopt", "make_modify_price_obj", price_obj_params, 1,
    "Set price change for order\n\n"
    "Args:\n"
    "    order ( FutOptOrderResult ) : The order to change\n"
    "    price ( str ) ( optional ) : The new price\n"
    "    price_type ( FutOptPriceType ) ( optional ) : The new price type\n\n"
    "Returns:\n"
    "    A FutOptModifyPrice for modify_price.\n"};
constexpr MethodDef make_modify_lot_obj_def{
    "Futopt", "make_modify_lot_obj", lot_obj_params, 2,
    "Set lot change for order\n\n"
    "Args:\n"
    "    order ( FutOptOrderResult ) : The order to change\n"
    "    lot ( int ) : The new lot\n\n"
    "Returns:\n"
    "    A FutOptModifyLot for modify_lot.\n"};
constexpr MethodDef convert_symbol_def{
    "Futopt", "convert_symbol", symbol_params, 2,
    "Convert symbol to order or subscribe marketdata\n\n"
    "Args:\n"
    "    stock_symbol ( str ) : Product symbol\n"
    "    expiry_date ( str ) : Expiry month, \"YYYYMM\"\n"
    "    strike_price ( float ) ( optional ) : Strike price of an option\n"
    "    call_put ( CallPut ) ( optional ) : Side of an option\n\n"
    "Returns:\n"
    "    The order symbol.\n"};

PyObject* place_order(PyObject* self, PyObject* args, PyObject* kwargs) {
    return frame::method<Futopt>(place_order_def, self, args, kwargs, [](const Futopt&, const Slots& s) {
        take_account(s[0]);
        take<futopt::FutOptOrder>(s[1], "py_order");
        frame::take_flag(s[2], "unblock");
        return frame::not_available(place_order_def);
    });
}

PyObject* cancel_order(PyObject* self, PyObject* args, PyObject* kwargs) {
    return frame::method<Futopt>(cancel_order_def, self, args, kwargs, [](const Futopt&, const Slots& s) {
        take_account(s[0]);
        take<futopt::FutOptOrderResult>(s[1], "order_res");
        frame::take_flag(s[2], "unblock");
        return frame::not_available(cancel_order_def);
    });
}

PyObject* change(const MethodDef& def, std::string_view class_name, PyObject* self, PyObject* args, PyObject* kwargs) {
    return frame::method<Futopt>(def, self, args, kwargs, [&](const Futopt&, const Slots& s) {
        take_account(s[0]);
        frame::refuse_unbuilt(s[1], "order_res", class_name, false);
        frame::take_flag(s[2], "unblock");
        return frame::not_available(def);
    });
}

PyObject* modify_price(PyObject* self, PyObject* args, PyObject* kwargs) {
    return change(modify_price_def, "FutOptModifyPrice", self, args, kwargs);
}
PyObject* modify_lot(PyObject* self, PyObject* args, PyObject* kwargs) {
    return change(modify_lot_def, "FutOptModifyLot", self, args, kwargs);
}

PyObject* batch_place_order(PyObject* self, PyObject* args, PyObject* kwargs) {
    return frame::method<Futopt>(batch_place_order_def, self, args, kwargs, [](const Futopt&, const Slots& s) {
        take_account(s[0]);
        take<std::vector<futopt::FutOptOrder>>(s[1], "orders");
        return frame::not_available(batch_place_order_def);
    });
}

PyObject* batch_cancel_order(PyObject* self, PyObject* args, PyObject* kwargs) {
    return frame::method<Futopt>(batch_cancel_order_def, self, args, kwargs, [](const Futopt&, const Slots& s) {
        take_account(s[0]);
        take<std::vector<futopt::FutOptOrderResult>>(s[1], "orders");
        return frame::not_available(batch_cancel_order_def);
    });
}

PyObject* batch_change(const MethodDef& def, std::string_view class_name, PyObject* self, PyObject* args,
                       PyObject* kwargs) {
    return frame::method<Futopt>(def, self, args, kwargs, [&](const Futopt&, const Slots& s) {
        take_account(s[0]);
        frame::refuse_unbuilt_list(s[1], "orders", class_name, false);
        return frame::not_available(def);
    });
}

PyObject* batch_modify_lot(PyObject* self, PyObject* args, PyObject* kwargs) {
    return batch_change(batch_modify_lot_def, "FutOptModifyLot", self, args, kwargs);
}
PyObject* batch_modify_price(PyObject* self, PyObject* args, PyObject* kwargs) {
    return batch_change(batch_modify_price_def, "FutOptModifyPrice", self, args, kwargs);
}

PyObject* results(const MethodDef& def, PyObject* self, PyObject* args, PyObject* kwargs) {
    return frame::method<Futopt>(def, self, args, kwargs, [&](const Futopt&, const Slots& s) {
        take_account(s[0]);
        take<std::optional<domain::FutOptMarketType>>(s[1], "market_type");
        return frame::not_available(def);
    });
}

PyObject* get_order_results(PyObject* self, PyObject* args, PyObject* kwargs) {
    return results(get_order_results_def, self, args, kwargs);
}
PyObject* get_order_results_detail(PyObject* self, PyObject* args, PyObject* kwargs) {
    return results(get_order_results_detail_def, self, args, kwargs);
}

PyObject* order_history(PyObject* self, PyObject* args, PyObject* kwargs) {
    return frame::method<Futopt>(order_history_def, self, args, kwargs, [](const Futopt&, const Slots& s) {
        take_account(s[0]);
        take<std::string>(s[1], "start_date");
        take<std::string>(s[2], "end_date");
        take<std::optional<domain::FutOptMarketType>>(s[3], "market_type");
        return frame::not_available(order_history_def);
    });
}

PyObject* filled_history(PyObject* self, PyObject* args, PyObject* kwargs) {
    return frame::method<Futopt>(filled_history_def, self, args, kwargs, [](const Futopt&, const Slots& s) {
        take_account(s[0]);
        take<domain::FutOptMarketType>(s[1], "market_type");
        take<std::string>(s[2], "start_date");
        take<std::optional<std::string>>(s[3], "end_date");
        return frame::not_available(filled_history_def);
    });
}

PyObject* batch_order_lists(PyObject* self, PyObject* args, PyObject* kwargs) {
    return frame::unavailable_account_query<Futopt>(batch_order_lists_def, self, args, kwargs);
}

PyObject* batch_order_detail(PyObject* self, PyObject* args, PyObject* kwargs) {
    return frame::method<Futopt>(batch_order_detail_def, self, args, kwargs, [](const Futopt&, const Slots& s) {
        take_account(s[0]);
        take<sdk_core::models::stock::BatchResult>(s[1], "batch");
        return frame::not_available(batch_order_detail_def);
    });
}

PyObject* query_estimate_margin(PyObject* self, PyObject* args, PyObject* kwargs) {
    return frame::method<Futopt>(query_estimate_margin_def, self, args, kwargs, [](const Futopt&, const Slots& s) {
        take_account(s[0]);
        take<futopt::FutOptOrder>(s[1], "order");
        return frame::not_available(query_estimate_margin_def);
    });
}

PyObject* make_modify_price_obj(PyObject* self, PyObject* args, PyObject* kwargs) {
    return frame::method<Futopt>(make_modify_price_obj_def, self, args, kwargs,
                                 [](const Futopt&, const Slots& s) -> PyObject* {
                                     take<futopt::FutOptOrderResult>(s[0], "order");
                                     take<std::optional<std::string>>(s[1], "price");
                                     take<std::optional<domain::FutOptPriceType>>(s[2], "price_type");
                                     frame::raise_not_available(make_modify_price_obj_def);
                                 });
}

PyObject* make_modify_lot_obj(PyObject* self, PyObject* args, PyObject* kwargs) {
    return frame::method<Futopt>(make_modify_lot_obj_def, self, args, kwargs,
                                 [](const Futopt&, const Slots& s) -> PyObject* {
                                     take<futopt::FutOptOrderResult>(s[0], "order");
                                     take<std::int64_t>(s[1], "lot");
                                     frame::raise_not_available(make_modify_lot_obj_def);
                                 });
}

PyObject* convert_symbol(PyObject* self, PyObject* args, PyObject* kwargs) {
    return frame::method<Futopt>(convert_symbol_def, self, args, kwargs,
                                 [](const Futopt&, const Slots& s) -> PyObject* {
                                     take<std::string>(s[0], "stock_symbol");
                                     take<std::string>(s[1], "expiry_date");
                                     take<std::optional<double>>(s[2], "strike_price");
                                     take<std::optional<domain::CallPut>>(s[3], "call_put");
                                     frame::raise_not_available(convert_symbol_def);
                                 });
}

}  // namespace

PyMethodDef futopt_methods[] = {
    frame::table_entry(place_order_def, &place_order),
    frame::table_entry(cancel_order_def, &cancel_order),
    frame::table_entry(modify_price_def, &modify_price),
    frame::table_entry(modify_lot_def, &modify_lot),
    frame::table_entry(batch_place_order_def, &batch_place_order),
    frame::table_entry(batch_modify_lot_def, &batch_modify_lot),
    frame::table_entry(batch_modify_price_def, &batch_modify_price),
    frame::table_entry(batch_cancel_order_def, &batch_cancel_order),
    frame::table_entry(get_order_results_def, &get_order_results),
    frame::table_entry(get_order_results_detail_def, &get_order_results_detail),
    frame::table_entry(order_history_def, &order_history),
    frame::table_entry(filled_history_def, &filled_history),
    frame::table_entry(batch_order_lists_def, &batch_order_lists),
    frame::table_entry(batch_order_detail_def, &batch_order_detail),
    frame::table_entry(query_estimate_margin_def, &query_estimate_margin),
    frame::table_entry(make_modify_price_obj_def, &make_modify_price_obj),
    frame::table_entry(make_modify_lot_obj_def, &make_modify_lot_obj),
    frame::table_entry(convert_symbol_def, &convert_symbol),
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace dorvi_qev::sdk
