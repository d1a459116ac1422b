#pragma once
// CustomReturnType: what nearly every Python call returns. A success carries the call's data
// (a record object, a list of them, a text or None); a failure carries the error's display text.
#include <optional>
#include <string>
#include <tuple>

#include "framework/pyclass.hpp"

namespace dorvi_qev::model {

struct CustomReturnType {
    bool is_success = false;
    std::optional<std::string> message;
    framework::PyRef data;  // the held object itself; reads give it back, not a copy
};

// New CustomReturnType objects (new references).
PyObject* success(framework::PyRef data);
PyObject* failure(std::string message);

// "Result {\n  is_success: ...,\n  message: ...,\n  data: ...\n}"
PyObject* result_repr(PyObject* self);

}  // namespace dorvi_qev::model

namespace sdk_core::schema {
QEV_RECORD(dorvi_qev::model::CustomReturnType, "CustomReturnType",
           {QEV_OPTIONS(.keyed = false), QEV_FIELD(is_success), QEV_FIELD(message), QEV_FIELD(data)});
}  // namespace sdk_core::schema

template <>
struct dorvi_qev::framework::ClassSpec<dorvi_qev::model::CustomReturnType> {
    static constexpr TextForm text_form = TextForm::Custom;
    static constexpr auto repr = &dorvi_qev::model::result_repr;
    // The data is the caller's own object, which may well hold the result itself.
    static int traverse(dorvi_qev::model::CustomReturnType& result, visitproc visit, void* arg) {
        Py_VISIT(result.data.get());
        return 0;
    }
    static void clear(dorvi_qev::model::CustomReturnType& result) {
        dorvi_qev::framework::PyRef gone = std::move(result.data);
    }
};
