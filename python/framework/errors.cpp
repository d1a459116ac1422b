/*
 * Raises Python exceptions from C++ and maps C++ exceptions back to them. raise sets the Python
 * error and then throws PythonError, which only marks that an error is pending. Guarded code
 * catches the throw and calls set_error_from_current_exception, which must run inside a catch
 * handler because it rethrows the exception in flight to classify it.
 */
#include "framework/errors.hpp"

#include <new>
#include <stdexcept>

#include "framework/py_ref.hpp"

namespace dorvi_qev::framework {

void raise(PyObject* exception_type, std::string_view message) {
    PyErr_SetString(exception_type, std::string(message).c_str());
    throw PythonError{};
}

std::string type_qualname(PyObject* object) {
    // PyType_GetQualName returns a new reference, which is stolen here. A failure there or in the
    // UTF-8 conversion is cleared, so the fallback text comes back with no error pending.
    PyRef name = PyRef::steal(PyType_GetQualName(Py_TYPE(object)));
    if (name) {
        Py_ssize_t size = 0;
        if (const char* text = PyUnicode_AsUTF8AndSize(name.get(), &size)) return std::string(text, size);
    }
    PyErr_Clear();
    return "<failed to extract type name>";
}

void raise_cannot_convert(PyObject* object, std::string_view expected) {
    raise(PyExc_TypeError,
          "'" + type_qualname(object) + "' object cannot be converted to '" + std::string(expected) + "'");
}

void name_argument_error(std::string_view argument) {
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    // The check compares by identity, so subclasses of TypeError pass through unchanged.
    if (type != PyExc_TypeError) {
        PyErr_Restore(type, value, traceback);
        return;
    }
    // Normalising makes value an exception instance, and the traceback is attached to it so the
    // cause keeps where it was raised.
    PyErr_NormalizeException(&type, &value, &traceback);
    if (traceback && value) PyException_SetTraceback(value, traceback);
    PyRef first = PyRef::steal(value);
    Py_XDECREF(type);
    Py_XDECREF(traceback);

    std::string text = "argument '" + std::string(argument) + "': ";
    if (PyRef message = PyRef::steal(first ? PyObject_Str(first.get()) : nullptr)) {
        Py_ssize_t size = 0;
        if (const char* utf8 = PyUnicode_AsUTF8AndSize(message.get(), &size)) text.append(utf8, size);
    }
    // Clears any error from str(); if that call failed, the text is only the "argument '<name>': "
    // prefix.
    PyErr_Clear();
    PyRef renamed = PyRef::steal(PyObject_CallFunction(PyExc_TypeError, "s", text.c_str()));
    if (!renamed) return;  // the failure to build it is what the caller sees
    // PyException_SetCause steals a reference, hence release().
    if (first) PyException_SetCause(renamed.get(), first.release());
    PyErr_SetObject(PyExc_TypeError, renamed.get());
}

void set_error_from_current_exception() noexcept {
    try {
        // This rethrows the exception in flight, so calling it outside a catch handler ends in
        // std::terminate.
        throw;
    } catch (const PythonError&) {
        // A PythonError with no Python error set becomes a SystemError, so the failed return still
        // carries an exception.
        if (!PyErr_Occurred()) PyErr_SetString(PyExc_SystemError, "error return without exception set");
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::exception& e) {
        PyErr_SetString(PyExc_RuntimeError, e.what());
    } catch (...) {
        PyErr_SetString(PyExc_RuntimeError, "unknown internal error");
    }
}

}  // namespace dorvi_qev::framework
