#pragma once
// How a parameter of a core function is taken from a Python argument (see method_row.hpp). Each
// argument is copied: nothing a caller does later reaches what the core got. A TypeError names
// the argument. By the parameter's type:
//   domain::Account        the login's Account class (the settlement account is refused), made
//                          the request's account;
//   bool, optional<bool>   a flag: True, False or numpy's bool (through its __bool__); None or
//                          left out is false, or absent;
//   models::stock::Order   the Order class, turned into the request's order (lists of them too);
//   PyObject*              the object itself, borrowed for the call;
//   anything else          what the class framework extracts for it (framework/pyclass.hpp).
#include <Python.h>

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "domain/command.hpp"
#include "framework/pyclass.hpp"
#include "model/account.hpp"
#include "model/order.hpp"
#include "models/stock/order_input.hpp"

namespace dorvi_qev::sdk {

// A text as a template argument: a method's signature text.
template <std::size_t N>
struct Text {
    char chars[N]{};
    constexpr Text(const char (&text)[N]) {
        for (std::size_t i = 0; i < N; ++i) chars[i] = text[i];
    }
    constexpr std::string_view view() const { return {chars, N - 1}; }
};

// The helpers of the kinds below.
sdk_core::domain::Account take_account(PyObject* slot, std::string_view name);
std::optional<bool> take_flag(PyObject* slot, std::string_view name);

template <class T>
struct ArgumentKind {
    static T take(PyObject* slot, std::string_view name) { return framework::extract_argument<T>(slot, name); }
};

template <>
struct ArgumentKind<sdk_core::domain::Account> {
    static sdk_core::domain::Account take(PyObject* slot, std::string_view name) { return take_account(slot, name); }
};

template <>
struct ArgumentKind<bool> {
    static bool take(PyObject* slot, std::string_view name) { return take_flag(slot, name).value_or(false); }
};

template <>
struct ArgumentKind<std::optional<bool>> {
    static std::optional<bool> take(PyObject* slot, std::string_view name) { return take_flag(slot, name); }
};

template <>
struct ArgumentKind<sdk_core::models::stock::Order> {
    static sdk_core::models::stock::Order take(PyObject* slot, std::string_view name) {
        return sdk_core::models::stock::convert_order(framework::extract_argument<model::Order>(slot, name));
    }
};

template <>
struct ArgumentKind<std::vector<sdk_core::models::stock::Order>> {
    static std::vector<sdk_core::models::stock::Order> take(PyObject* slot, std::string_view name) {
        auto inputs = framework::extract_argument<std::vector<model::Order>>(slot, name);
        std::vector<sdk_core::models::stock::Order> orders;
        orders.reserve(inputs.size());
        for (auto& input : inputs) orders.push_back(sdk_core::models::stock::convert_order(std::move(input)));
        return orders;
    }
};

template <>
struct ArgumentKind<PyObject*> {
    static PyObject* take(PyObject* slot, std::string_view) { return slot; }
};

}  // namespace dorvi_qev::sdk
