/*
 * Turns Python arguments into the core's account and flag values for the argument kinds of
 * argument_kinds.hpp. take_account extracts the login's Account and makes it the request's
 * account. take_flag reads None or a left-out argument as no value, and otherwise accepts only
 * True, False or a numpy bool scalar, answered by its __bool__. A failure throws
 * framework::PythonError with the Python error left set, and take_flag has name_argument_error add
 * the argument's name before rethrowing.
 */
#include "sdk/argument_kinds.hpp"

#include <string>

#include <fmt/format.h>

#include "framework/errors.hpp"
#include "framework/py_ref.hpp"

namespace dorvi_qev::sdk {

using framework::PyRef;

sdk_core::domain::Account take_account(PyObject* slot, std::string_view name) {
    return sdk_core::domain::request_account(
        framework::extract_argument<sdk_core::domain::shared::Account>(slot, name));
}

namespace {

// Gives an empty string when the attribute is missing, is not a str or cannot be encoded as UTF-8,
// clearing the error in each case, so a caller that only compares the result leaves no exception
// pending.
std::string attribute_text(PyObject* object, const char* attribute) {
    PyRef value = PyRef::steal(PyObject_GetAttrString(object, attribute));
    if (!value || !PyUnicode_Check(value.get())) {
        PyErr_Clear();
        return {};
    }
    Py_ssize_t size = 0;
    const char* text = PyUnicode_AsUTF8AndSize(value.get(), &size);
    if (!text) {
        PyErr_Clear();
        return {};
    }
    return std::string(text, static_cast<std::size_t>(size));
}

// numpy's bool scalars ("numpy.bool_", "numpy.bool") stand for a bool.
bool is_numpy_bool(PyObject* object) {
    // Recognised by the type's __module__ and __name__ rather than by importing numpy, so numpy
    // need not be loaded; a type lacking either attribute yields empty text and is no numpy bool.
    auto* type = reinterpret_cast<PyObject*>(Py_TYPE(object));
    const std::string module = attribute_text(type, "__module__");
    const std::string name = attribute_text(type, "__name__");
    return module == "numpy" && (name == "bool_" || name == "bool");
}

// Only the True and False singletons and numpy bools pass: an int such as 1 or 0 falls through to
// raise_cannot_convert.
bool flag_value(PyObject* o) {
    if (o == Py_True) return true;
    if (o == Py_False) return false;
    if (is_numpy_bool(o)) {
        PyRef method = PyRef::steal(PyObject_GetAttrString(o, "__bool__"));
        if (!method) {
            PyErr_Clear();
            framework::raise(PyExc_TypeError, fmt::format("object of type '{}' does not define a '__bool__' conversion",
                                                          framework::type_qualname(o)));
        }
        PyRef result = PyRef::steal(PyObject_CallObject(method.get(), nullptr));
        if (!result) throw framework::PythonError{};
        // The __bool__ result must itself be one of the two singletons; anything else is a
        // TypeError.
        if (result.get() == Py_True) return true;
        if (result.get() == Py_False) return false;
        framework::raise(PyExc_TypeError,
                         fmt::format("__bool__ of '{}' returned '{}', not a bool", framework::type_qualname(o),
                                     framework::type_qualname(result.get())));
    }
    framework::raise_cannot_convert(o, "bool");
}

}  // namespace

// A null slot is an argument left out; ArgumentKind<bool> turns the resulting nullopt into false.
std::optional<bool> take_flag(PyObject* slot, std::string_view name) {
    if (!slot || slot == Py_None) return std::nullopt;
    try {
        return flag_value(slot);
    } catch (const framework::PythonError&) {
        framework::name_argument_error(name);
        throw;
    }
}

}  // namespace dorvi_qev::sdk
