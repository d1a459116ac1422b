/*
 * Holds the process-lifetime pieces behind the method rows: the internal-failure exception class,
 * made on first request; the mapping of the C++ exception in flight onto it; and stores that keep
 * doc texts and method names alive for the raw pointers a PyMethodDef keeps.
 */
#include "sdk/method_row.hpp"

#include <deque>
#include <exception>
#include <new>

namespace dorvi_qev::sdk {

PyObject* internal_failure_type() {
    static PyObject* type = nullptr;
    if (!type)
        type = PyErr_NewExceptionWithDoc("_dorvi_qev.InternalFailure",
                                         "A broken internal invariant of the trading module.", PyExc_BaseException,
                                         nullptr);
    return type;
}

void row::set_internal_failure() noexcept {
    std::string text = "unknown internal error";
    try {
        // Rethrows the exception being handled, so this may only be called from inside a catch
        // handler, as guard does.
        throw;
    } catch (const std::bad_alloc&) {
        text = "memory allocation failed";
    } catch (const std::exception& e) {
        text = e.what();
    } catch (...) {
    }
    if (PyObject* type = internal_failure_type())
        PyErr_SetString(type, text.c_str());
    else if (!PyErr_Occurred())
        PyErr_SetString(PyExc_SystemError, text.c_str());
}

namespace row {

const char* doc_text(const Signature& sig, std::string_view description) {
    static std::deque<std::string> docs;  // PyMethodDef keeps the pointer for the process
    std::string text(sig.name);
    text += "($self";
    for (std::size_t i = 0; i < sig.count; ++i) {
        text += ", ";
        text += sig.params[i];
        // Parameters from index required on are optional, so with required 1, "f(a, b)" reads
        // "f($self, a, b=None)".
        if (i >= sig.required) text += "=None";
    }
    text += ")\n--\n\n";
    text += description;
    return docs.emplace_back(std::move(text)).c_str();
}

const char* kept_name(std::string_view name) {
    static std::deque<std::string> names;
    return names.emplace_back(name).c_str();
}

}  // namespace row

}  // namespace dorvi_qev::sdk
