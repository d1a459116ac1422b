// Bench-only module: the inventory reply's decoding into Python Inventory objects, timed against
// parsing the same reply text with the JSON library.
#include <Python.h>

#include <chrono>
#include <string>
#include <utility>

#include "framework/errors.hpp"
#include "framework/pyclass.hpp"
#include "model/account_records.hpp"
#include "models/stock/inventory.hpp"

namespace {

using namespace dorvi_qev::framework;
using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// time(reply_text, rounds) -> (parse seconds, decode-and-convert seconds, rows), each a total over
// the rounds, the two alternating round by round.
PyObject* time_rounds(PyObject*, PyObject* args) {
    return guarded_object([&]() -> PyObject* {
        const char* text = nullptr;
        int rounds = 0;
        if (!PyArg_ParseTuple(args, "si", &text, &rounds)) return nullptr;
        const std::string reply_text(text);
        Clock::duration parsing{}, decoding{};
        Py_ssize_t rows = 0;
        for (int i = 0; i < rounds; ++i) {
            auto start = Clock::now();
            sdk_core::Json reply = sdk_core::Json::parse(reply_text);
            parsing += Clock::now() - start;
            start = Clock::now();
            auto list = sdk_core::models::stock::parse_inventories(reply);
            if (!list) raise(PyExc_ValueError, list.error().display());
            PyObject* objects = to_py(std::move(*list));
            decoding += Clock::now() - start;
            if (!objects) return nullptr;
            rows = PyList_Size(objects);
            Py_DECREF(objects);
        }
        return Py_BuildValue("(ddn)", seconds(parsing), seconds(decoding), rows);
    });
}

PyMethodDef functions[] = {
    {"time", &time_rounds, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT, "_qev_account_bench", nullptr, -1, functions, nullptr, nullptr, nullptr, nullptr};

}  // namespace

extern "C" __attribute__((visibility("default"))) PyObject* PyInit__qev_account_bench() {
    return PyModule_Create(&module_def);
}
