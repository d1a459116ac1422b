#pragma once
// Argument parsing for constructors and methods: positional arguments fill the parameters in
// order, keywords by name; "=None" parameters may be left out (same as passing None).
#include <Python.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dorvi_qev::framework {

struct Signature {
    std::string_view class_name;
    std::string_view function;  // "__new__" for a constructor
    std::span<const std::string_view> params;
    std::size_t required;

    // "(a, b, c=None)"
    std::string text() const;
};

// One borrowed object per parameter, nullptr where a parameter was left out.
// Raises TypeError with the interpreter's usual wording on a bad call.
std::vector<PyObject*> parse_arguments(const Signature& sig, PyObject* args, PyObject* kwargs);

}  // namespace dorvi_qev::framework

namespace dorvi_qev::framework {
// A METH_VARARGS | METH_KEYWORDS function in a method table (the table's slot is typed PyCFunction).
template <class F>
PyCFunction as_method(F* f) {
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(f));
}
}  // namespace dorvi_qev::framework
