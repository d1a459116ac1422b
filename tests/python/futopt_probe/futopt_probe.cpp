// Test-only module: futures/options order results and fills from JSON texts, and back.
#include <Python.h>

#include <string>
#include <utility>

#include "framework/errors.hpp"
#include "framework/pyclass.hpp"
#include "model/futopt_records.hpp"

namespace {

using namespace dorvi_qev::framework;
namespace futopt = sdk_core::dorvi::models::futopt;

sdk_core::Json parse(PyObject* arg) {
    const auto text = from_py<std::string>(arg);
    auto value = sdk_core::Json::parse(text, nullptr, false);
    if (value.is_discarded()) raise(PyExc_ValueError, "not JSON");
    return value;
}

// order_result(json_text) -> FutOptOrderResult, or ValueError with the decoder's message.
PyObject* order_result(PyObject*, PyObject* arg) {
    return guarded_object([&] {
        auto r = futopt::FutOptOrderResult::from_value(parse(arg));
        if (!r) raise(PyExc_ValueError, r.error().message);
        return dorvi_qev::py_model::into_py(std::move(*r));
    });
}

// order_results(reply_json_text) -> list of FutOptOrderResult from a batch reply.
PyObject* order_results(PyObject*, PyObject* arg) {
    return guarded_object([&] {
        auto r = futopt::parse_futopt_order_results(parse(arg));
        if (!r) raise(PyExc_ValueError, r.error().display());
        return dorvi_qev::py_model::into_py(std::move(*r));
    });
}

// filled(json_text) -> FutOptFilledData.
PyObject* filled(PyObject*, PyObject* arg) {
    return guarded_object([&] {
        auto r = futopt::FutOptFilledData::from_value(parse(arg));
        if (!r) raise(PyExc_ValueError, r.error().message);
        return dorvi_qev::py_model::into_py(std::move(*r));
    });
}

// take_back(order_res) -> the one-line text of the copy the core would get.
PyObject* take_back(PyObject*, PyObject* arg) {
    return guarded_object([&] {
        const auto copy = extract_argument<futopt::FutOptOrderResult>(arg, "order_res");
        return to_py(sdk_core::records::compact(copy));
    });
}

PyMethodDef functions[] = {
    {"order_result", &order_result, METH_O, nullptr},
    {"order_results", &order_results, METH_O, nullptr},
    {"filled", &filled, METH_O, nullptr},
    {"take_back", &take_back, METH_O, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef module_def = {PyModuleDef_HEAD_INIT, "_qev_futopt_probe", nullptr, -1, functions,
                          nullptr, nullptr, nullptr, nullptr};

}  // namespace

extern "C" __attribute__((visibility("default"))) PyObject* PyInit__qev_futopt_probe() {
    return PyModule_Create(&module_def);
}
