// Test-only module: stock reply and modification records from JSON texts and constructors, and back.
#include <Python.h>

#include <optional>
#include <string>
#include <utility>

#include "framework/errors.hpp"
#include "framework/pyclass.hpp"
#include "model/modify.hpp"
#include "model/quota.hpp"
#include "model/stock_records.hpp"
#include "probe_support.hpp"
#include "schema/text_form.hpp"

namespace {

using namespace dorvi_qev::framework;
namespace stock = sdk_core::models::stock;
using sdk_core::domain::MarketType;
using sdk_core::domain::PriceType;

using qev_probe::give;
using qev_probe::parse;

// order_result(json_text) -> OrderResult; order_results(reply_text) -> list of them.
PyObject* order_result(PyObject*, PyObject* arg) {
    // Each parser probe follows one path: parse turns the str into JSON or raises ValueError "not
    // JSON", the stock parser decodes it, and give hands the value to Python or raises ValueError
    // with the error's message or display text.
    return guarded_object([&] { return give(stock::OrderResult::deserialize(parse(arg))); });
}
PyObject* order_results(PyObject*, PyObject* arg) {
    return guarded_object([&] { return give(stock::parse_order_results(parse(arg))); });
}
PyObject* batch(PyObject*, PyObject* arg) {
    return guarded_object([&] { return give(stock::BatchResult::from_value(parse(arg))); });
}
PyObject* filled(PyObject*, PyObject* arg) {
    return guarded_object([&] { return give(stock::FilledData::from_value(parse(arg))); });
}
PyObject* margin_quota(PyObject*, PyObject* arg) {
    return guarded_object([&] { return give(stock::parse_margin_short_quota(parse(arg))); });
}
PyObject* daytrade(PyObject*, PyObject* arg) {
    return guarded_object([&] { return give(stock::parse_daytrade_stock_info(parse(arg))); });
}

// modify_price(new_price, new_price_type position or None) and modify_quantity(quantity): built as
// the builders do for an order "S1" / "O1" / "20231016" / "2330".
PyObject* modify_price(PyObject*, PyObject* args) {
    return guarded_object([&] {
        PyObject* price = nullptr;
        PyObject* type = nullptr;
        // Exactly two positional arguments are required; on any other count PyArg_UnpackTuple has
        // already set a Python error, and PythonError is thrown to leave the lambda with it.
        if (!PyArg_UnpackTuple(args, "modify_price", 2, 2, &price, &type)) throw PythonError{};
        // the type as its position: the probe's enumeration classes are not the module's
        std::optional<PriceType> new_type;
        // None keeps new_type empty; otherwise the integer is cast straight to PriceType, so
        // passing 3 yields the enumerator whose value is 3.
        if (type != Py_None) new_type = static_cast<PriceType>(from_py<std::int32_t>(type));
        // The order identifiers and the original Limit price type are fixed, so only the new price
        // and the new type vary between calls.
        return to_py(stock::ModifyPrice::make("S1", "O1", "20231016", "2330", PriceType::Limit,
                                              from_py<std::optional<std::string>>(price), new_type));
    });
}
PyObject* modify_quantity(PyObject*, PyObject* arg) {
    // The order is fixed as an odd-lot order for 2330; the argument must convert to a 64-bit
    // integer and is passed unchanged as the new quantity.
    return guarded_object([&] {
        return to_py(
            stock::ModifyQuantity::make("S1", "O1", "20231016", MarketType::Odd, "2330", from_py<std::int64_t>(arg)));
    });
}

// take_*(obj) -> the one-line debug text of the copy the core would get.
template <class T>
PyObject* take(PyObject* arg, const char* name) {
    // extract_argument turns the Python object into a T, with name given as the argument name;
    // schema::debug renders that copy and the text is returned to Python.
    return guarded_object([&] { return to_py(sdk_core::schema::debug(extract_argument<T>(arg, name))); });
}
PyObject* take_order_result(PyObject*, PyObject* arg) { return take<stock::OrderResult>(arg, "order_res"); }
PyObject* take_batch(PyObject*, PyObject* arg) { return take<stock::BatchResult>(arg, "batch"); }
PyObject* take_modify_price(PyObject*, PyObject* arg) { return take<stock::ModifyPrice>(arg, "order_res"); }
PyObject* take_modify_quantity(PyObject*, PyObject* arg) { return take<stock::ModifyQuantity>(arg, "order_res"); }
// modify_price alone is METH_VARARGS because it takes two arguments; every other entry is METH_O
// and receives its one argument directly.
PyMethodDef functions[] = {
    {"order_result", &order_result, METH_O, nullptr},
    {"order_results", &order_results, METH_O, nullptr},
    {"batch", &batch, METH_O, nullptr},
    {"filled", &filled, METH_O, nullptr},
    {"margin_quota", &margin_quota, METH_O, nullptr},
    {"daytrade", &daytrade, METH_O, nullptr},
    {"modify_price", &modify_price, METH_VARARGS, nullptr},
    {"modify_quantity", &modify_quantity, METH_O, nullptr},
    {"take_order_result", &take_order_result, METH_O, nullptr},
    {"take_batch", &take_batch, METH_O, nullptr},
    {"take_modify_price", &take_modify_price, METH_O, nullptr},
    {"take_modify_quantity", &take_modify_quantity, METH_O, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

// The name must match the PyInit__qev_stock_probe suffix for import to succeed; size -1 declares
// no per-interpreter module state.
PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT, "_qev_stock_probe", nullptr, -1, functions, nullptr, nullptr, nullptr, nullptr};

}  // namespace

extern "C" __attribute__((visibility("default"))) PyObject* PyInit__qev_stock_probe() {
    return PyModule_Create(&module_def);
}
