// Test-only module: builds objects of classes that the real module does not register.
#include <Python.h>

#include <string>
#include <utility>

#include "framework/errors.hpp"
#include "framework/pyclass.hpp"
#include "model/recover.hpp"
#include "models/recovery/recover.hpp"

namespace {

using namespace dorvi_qev::framework;

// recover_list(reply_json_text) -> list of Recover, or ValueError with the failure's text.
PyObject* recover_list(PyObject*, PyObject* arg) {
    return guarded_object([&]() -> PyObject* {
        // from_py converts the single argument to std::string before any JSON work starts.
        const auto text = from_py<std::string>(arg);
        namespace recover = sdk_core::models::recovery;
        // The text is decoded as a whole RecoverResponse, and only its recs member goes on to the
        // list parser.
        auto reply = sdk_core::schema::decode<recover::RecoverResponse>(sdk_core::Json::parse(text));
        // Decode errors carry a message field, while list errors below are shown through
        // display(), so the two failures reach Python as ValueError with differently sourced
        // texts.
        if (!reply) raise(PyExc_ValueError, reply.error().message);
        auto list = recover::parse_recover_list(reply->recs);
        if (!list) raise(PyExc_ValueError, list.error().display());
        return to_py(std::move(*list));
    });
}

PyMethodDef functions[] = {
    {"recover_list", &recover_list, METH_O, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT, "_qev_probe", nullptr, -1, functions, nullptr, nullptr, nullptr, nullptr};

}  // namespace

// The name after PyInit_ must equal the module name _qev_probe, or Python's import cannot find
// this entry point.
extern "C" __attribute__((visibility("default"))) PyObject* PyInit__qev_probe() { return PyModule_Create(&module_def); }
