/*
 * Turns a Python call's positional tuple and keyword dict into one slot per declared parameter,
 * checked against a Signature, and formats the signature text. parse_arguments fills slots by
 * position first, then by keyword, then checks the required ones. Each bad call ends in raise(),
 * which sets a TypeError and throws PythonError for the caller's guard.
 */
#include "framework/args.hpp"

#include <fmt/format.h>

#include "framework/errors.hpp"

namespace dorvi_qev::framework {

std::string Signature::text() const {
    std::string out = "(";
    for (std::size_t i = 0; i < params.size(); ++i) {
        if (i) out += ", ";
        out += params[i];
        // Parameters at or past index required are optional, so params x, y with required 1 give
        // "(x, y=None)".
        if (i >= required) out += "=None";
    }
    return out + ")";
}

namespace {

std::string quoted_list(const std::vector<std::string_view>& names) {
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Joins with a serial comma: two names give 'a' and 'b', three give 'a', 'b', and 'c'.
        if (i) out += names.size() == 2 ? " and " : (i + 1 == names.size() ? ", and " : ", ");
        out += fmt::format("'{}'", names[i]);
    }
    return out;
}

}  // namespace

std::vector<PyObject*> parse_arguments(const Signature& sig, PyObject* args, PyObject* kwargs) {
    const std::string callable = fmt::format("{}.{}()", sig.class_name, sig.function);
    std::vector<PyObject*> slots(sig.params.size(), nullptr);

    // A null args counts as no positional arguments; a negative size means the call failed with a
    // Python error already set.
    const Py_ssize_t given = args ? PyTuple_Size(args) : 0;
    if (given < 0) throw_if_error_set();
    if (static_cast<std::size_t>(given) > sig.params.size()) {
        const char* verb = given == 1 ? "was" : "were";
        // With optional parameters the message gives a range: three parameters, one required and
        // four given read "takes from 1 to 3 positional arguments but 4 were given".
        if (sig.required < sig.params.size())
            raise(PyExc_TypeError, fmt::format("{} takes from {} to {} positional arguments but {} {} given", callable,
                                               sig.required, sig.params.size(), given, verb));
        raise(PyExc_TypeError, fmt::format("{} takes {} positional arguments but {} {} given", callable,
                                           sig.params.size(), given, verb));
    }
    // Slots hold borrowed references from the tuple and the dict; no reference counts change.
    for (Py_ssize_t i = 0; i < given; ++i) slots[i] = PyTuple_GetItem(args, i);

    if (kwargs) {
        PyObject* key = nullptr;
        PyObject* value = nullptr;
        Py_ssize_t pos = 0;
        while (PyDict_Next(kwargs, &pos, &key, &value)) {
            Py_ssize_t size = 0;
            const char* name = PyUnicode_AsUTF8AndSize(key, &size);
            if (!name) throw_if_error_set();
            const std::string_view keyword(name, size);
            std::size_t index = 0;
            while (index < sig.params.size() && sig.params[index] != keyword) ++index;
            if (index == sig.params.size())
                raise(PyExc_TypeError, fmt::format("{} got an unexpected keyword argument '{}'", callable, keyword));
            // An index below the positional count means that parameter was already filled by
            // position.
            if (static_cast<Py_ssize_t>(index) < given)
                raise(PyExc_TypeError, fmt::format("{} got multiple values for argument '{}'", callable, keyword));
            slots[index] = value;
        }
    }

    // Only the first required slots are checked; optional parameters that were left out stay
    // nullptr.
    std::vector<std::string_view> missing;
    for (std::size_t i = 0; i < sig.required; ++i)
        if (!slots[i]) missing.push_back(sig.params[i]);
    if (!missing.empty())
        raise(PyExc_TypeError, fmt::format("{} missing {} required positional argument{}: {}", callable, missing.size(),
                                           missing.size() == 1 ? "" : "s", quoted_list(missing)));

    return slots;
}

}  // namespace dorvi_qev::framework
