/*
 * Holds at most one strong reference to a Python object: steal adopts a reference the caller
 * already owns, while borrow and copying add one, and the destructor gives back whatever is held.
 */
#pragma once
// An owned reference to a Python object. Every use happens with the interpreter lock held.
#include <Python.h>

#include <utility>

namespace dorvi_qev::framework {

class PyRef {
public:
    PyRef() = default;
    static PyRef steal(PyObject* o) noexcept { return PyRef(o); }
    static PyRef borrow(PyObject* o) noexcept {
        Py_XINCREF(o);
        return PyRef(o);
    }
    PyRef(const PyRef& other) noexcept : p_(other.p_) { Py_XINCREF(p_); }
    PyRef(PyRef&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    // Takes its argument by value, so copy and move assignment share one path; the old object is
    // dropped when the argument is destroyed.
    PyRef& operator=(PyRef other) noexcept {
        std::swap(p_, other.p_);
        return *this;
    }
    ~PyRef() { Py_XDECREF(p_); }

    PyObject* get() const noexcept { return p_; }
    // Hands the reference to the caller and leaves this empty, so the destructor drops nothing.
    PyObject* release() noexcept { return std::exchange(p_, nullptr); }
    PyObject* new_ref() const noexcept {
        Py_XINCREF(p_);
        return p_;
    }
    explicit operator bool() const noexcept { return p_ != nullptr; }

private:
    explicit PyRef(PyObject* o) noexcept : p_(o) {}
    PyObject* p_ = nullptr;
};

}  // namespace dorvi_qev::framework
