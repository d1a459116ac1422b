#pragma once
// Raising Python exceptions, and the guard that every Python-callable entry point runs under:
// no C++ exception may cross into the interpreter.
#include <Python.h>
#include <cxxabi.h>

#include <exception>
#include <string>
#include <string_view>

namespace dorvi_qev::framework {

// Marks "a Python exception is already set"; thrown to unwind, caught by the guard.
struct PythonError {};

[[noreturn]] void raise(PyObject* exception_type, std::string_view message);
[[noreturn]] inline void throw_if_error_set() { throw PythonError{}; }

// The __qualname__ of an object's type, or "<failed to extract type name>".
std::string type_qualname(PyObject* object);

// "'<type>' object cannot be converted to '<Class>'" as a TypeError.
[[noreturn]] void raise_cannot_convert(PyObject* object, std::string_view expected);

// A pending TypeError (exactly that type) becomes "argument '<name>': <message>" with the first
// error as its cause; any other pending exception is left as it is.
void name_argument_error(std::string_view argument);

// Translates whatever escaped a callable into a Python exception.
void set_error_from_current_exception() noexcept;

// Lets through only the unwind with which the interpreter ends a thread that asks for its lock
// once it finalises (framework/released_lock.hpp): kept, it would abort the process.
template <class F>
auto guarded(F&& body, decltype(body()) failure) -> decltype(body()) {
    try {
        return body();
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (...) {
        set_error_from_current_exception();
        return failure;
    }
}

// For slots returning PyObject*: nullptr on failure.
template <class F>
PyObject* guarded_object(F&& body) {
    return guarded(std::forward<F>(body), static_cast<PyObject*>(nullptr));
}

// For slots returning int: -1 on failure.
template <class F>
int guarded_status(F&& body) {
    return guarded(std::forward<F>(body), -1);
}

}  // namespace dorvi_qev::framework
