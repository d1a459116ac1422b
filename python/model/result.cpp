/*
 * Builds the CustomReturnType objects that calls return and gives them a repr that shows the held
 * data by its own str(), or by its type's name when that fails.
 */
#include "model/result.hpp"

namespace dorvi_qev::model {

using framework::PyRef;

PyObject* success(PyRef data) {
    // A missing data reference becomes None, so the object always holds an object.
    if (!data) data = PyRef::borrow(Py_None);
    return framework::wrap(CustomReturnType{true, std::nullopt, std::move(data)});
}

PyObject* failure(std::string message) {
    // A failure's data is always None, and the message is kept as given.
    return framework::wrap(CustomReturnType{false, std::move(message), PyRef::borrow(Py_None)});
}

namespace {

// str() of the data as Python computes it; an object whose str() raises is reported to the
// unraisable hook and shown by its type's name instead.
std::string data_text(PyObject* data) {
    PyRef text = PyRef::steal(PyObject_Str(data));
    if (text) {
        Py_ssize_t size = 0;
        if (const char* utf8 = PyUnicode_AsUTF8AndSize(text.get(), &size)) return std::string(utf8, size);
    }
    // This is reached when str() raises or its text cannot be read as UTF-8; reporting the error
    // here also clears it before the type's name is tried.
    PyErr_WriteUnraisable(data);
    PyRef name = PyRef::steal(PyType_GetName(Py_TYPE(data)));
    if (name) {
        Py_ssize_t size = 0;
        if (const char* utf8 = PyUnicode_AsUTF8AndSize(name.get(), &size))
            return "<unprintable " + std::string(utf8, size) + " object>";
    }
    // This clears any error from reading the name, so the repr still returns normally.
    PyErr_Clear();
    return "<unprintable object>";
}

}  // namespace

PyObject* result_repr(PyObject* self) {
    return framework::guarded_object([&] {
        framework::SharedBorrow<CustomReturnType> borrow(self);
        const auto& r = borrow.value();
        PyObject* data = r.data ? r.data.get() : Py_None;
        std::string text = "Result {\n  is_success: ";
        text += r.is_success ? "True" : "False";
        text += ",\n  message: ";
        text += r.message ? *r.message : std::string("None");
        text += ",\n  data: ";
        text += data_text(data);
        text += "\n}";
        return framework::to_py(text);
    });
}

}  // namespace dorvi_qev::model
