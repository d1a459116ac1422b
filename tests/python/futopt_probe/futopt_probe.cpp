// Test-only module: futures/options order results and fills from JSON texts, and back.
#include <Python.h>

#include <string>

#include "framework/errors.hpp"
#include "framework/pyclass.hpp"
#include "model/futopt_records.hpp"
#include "probe_support.hpp"

namespace {

using namespace dorvi_qev::framework;
namespace futopt = sdk_core::models::futopt;

using qev_probe::give;
using qev_probe::parse;

// order_result(json_text) -> FutOptOrderResult, or ValueError with the decoder's message.
PyObject* order_result(PyObject*, PyObject* arg) {
    return guarded_object([&] { return give(futopt::FutOptOrderResult::from_value(parse(arg))); });
}

// order_results(reply_json_text) -> list of FutOptOrderResult from a batch reply.
PyObject* order_results(PyObject*, PyObject* arg) {
    return guarded_object([&] { return give(futopt::parse_futopt_order_results(parse(arg))); });
}

// filled(json_text) -> FutOptFilledData.
PyObject* filled(PyObject*, PyObject* arg) {
    return guarded_object([&] { return give(futopt::FutOptFilledData::from_value(parse(arg))); });
}

// take_back(order_res) -> the one-line text of the copy the core would get.
PyObject* take_back(PyObject*, PyObject* arg) {
    return guarded_object([&] {
        const auto copy = extract_argument<futopt::FutOptOrderResult>(arg, "order_res");
        return to_py(sdk_core::schema::compact(copy));
    });
}

PyMethodDef functions[] = {
    {"order_result", &order_result, METH_O, nullptr},
    {"order_results", &order_results, METH_O, nullptr},
    {"filled", &filled, METH_O, nullptr},
    {"take_back", &take_back, METH_O, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT, "_qev_futopt_probe", nullptr, -1, functions, nullptr, nullptr, nullptr, nullptr};

}  // namespace

extern "C" __attribute__((visibility("default"))) PyObject* PyInit__qev_futopt_probe() {
    return PyModule_Create(&module_def);
}
