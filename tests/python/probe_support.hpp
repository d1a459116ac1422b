#pragma once
// What the test-only probe modules share: reading a JSON argument and handing a decoded value to
// Python, a decoding failure becoming a ValueError with its text.
#include <Python.h>

#include <string>
#include <utility>

#include "framework/errors.hpp"
#include "framework/pyclass.hpp"

namespace qev_probe {

// The argument, a str, parsed as JSON; ValueError "not JSON" otherwise.
inline sdk_core::Json parse(PyObject* arg) {
    const auto text = dorvi_qev::framework::from_py<std::string>(arg);
    auto value = sdk_core::Json::parse(text, nullptr, false);
    if (value.is_discarded()) dorvi_qev::framework::raise(PyExc_ValueError, "not JSON");
    return value;
}

// The decoded value as a new Python object, or ValueError with the decoder's message (or the
// error's display text when it has no message).
template <class R>
PyObject* give(R result) {
    if (!result) {
        if constexpr (requires { result.error().message; })
            dorvi_qev::framework::raise(PyExc_ValueError, result.error().message);
        else
            dorvi_qev::framework::raise(PyExc_ValueError, result.error().display());
    }
    return dorvi_qev::framework::to_py(std::move(*result));
}

}  // namespace qev_probe
