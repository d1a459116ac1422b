#pragma once
// What every method of Stock, Futopt, Accounting and FutoptAccounting shares: the guard, argument
// parsing and copying, the shared use of the receiving object, the two calling patterns and the
// wrapping of outcomes into CustomReturnType.
//
//   (a) queries and local methods: the interpreter lock stays held; the core mutex is held for the
//       one core call, which includes the whole exchange with the service.
//   (b) order writes: after every argument is copied the interpreter lock is let go; the core mutex
//       is held only while the request is checked, signed and sent; the reply is waited for with no
//       lock at all; the interpreter lock is taken back to decode and wrap the reply.
#include <Python.h>

#include <array>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/system/result.hpp>

#include "clock/clock.hpp"
#include "domain/command.hpp"
#include "domain/errors.hpp"
#include "framework/args.hpp"
#include "framework/errors.hpp"
#include "framework/pyclass.hpp"
#include "framework/released_lock.hpp"
#include "logging/duration_text.hpp"
#include "logging/logging.hpp"
#include "model/account.hpp"
#include "model/result.hpp"
#include "sdk/core_sdk.hpp"
#include "session/ws_connector.hpp"

namespace dorvi_qev::sdk::frame {

// One method's fixed description; its documentation starts with the text signature.
struct MethodDef {
    std::string_view class_name;
    std::string_view name;
    std::span<const std::string_view> params;
    std::size_t required;
    std::string_view description;

    framework::Signature signature() const { return {class_name, name, params, required}; }
};

// A method's parameter names, in order.
template <std::size_t N>
using Params = std::array<std::string_view, N>;

// "name($self, a, b=None)\n--\n\n" followed by the description; lives for the process.
const char* method_doc(const MethodDef& def);

template <class F>
PyMethodDef table_entry(const MethodDef& def, F* function) {
    return PyMethodDef{def.name.data(), framework::as_method(function), METH_VARARGS | METH_KEYWORDS, method_doc(def)};
}

// A broken invariant of the system reaches Python as this exception class, derived directly from
// BaseException so that handlers of ordinary errors do not swallow it.
PyObject* internal_failure_type();
void set_internal_failure() noexcept;

// Every method body runs inside this: Python exceptions pass as they are, anything else becomes
// the internal-failure exception. Nothing crosses into the interpreter otherwise.
template <class F>
PyObject* guard(F&& body) noexcept {
    try {
        return body();
    } catch (const framework::PythonError&) {
        if (!PyErr_Occurred()) PyErr_SetString(PyExc_SystemError, "error return without exception set");
        return nullptr;
    } catch (...) {
        set_internal_failure();
        return nullptr;
    }
}

using Slots = std::vector<PyObject*>;

// Parses the arguments, takes a shared use of the receiving object and runs the body with it.
template <class Obj, class Body>
PyObject* method(const MethodDef& def, PyObject* self, PyObject* args, PyObject* kwargs, Body&& body) {
    return guard([&]() -> PyObject* {
        const Slots slots = framework::parse_arguments(def.signature(), args, kwargs);
        if (!framework::is_instance<Obj>(self)) framework::raise_cannot_convert(self, framework::class_name<Obj>());
        framework::SharedBorrow<Obj> use(self);
        return body(use.value(), slots);
    });
}

// ---- copying arguments (the Python objects are not read again once copied) ----

// A value of the argument's kind; a TypeError names the argument. Optional kinds take None or an
// omitted argument as absent.
template <class V>
V take(PyObject* slot, std::string_view name) {
    return framework::extract_argument<V>(slot, name);
}

// The trading account of the call (the login account class; the settlement account is refused).
sdk_core::domain::Account take_account(PyObject* slot, std::string_view name = "account");

// A bool (numpy's bool too, through its __bool__); None or omitted is absent.
std::optional<bool> take_flag(PyObject* slot, std::string_view name);

// An argument whose class this build does not provide yet: no object can be one, so every value
// is refused like an object of a wrong class. `Many` takes a sequence of them.
void refuse_unbuilt(PyObject* slot, std::string_view name, std::string_view class_name, bool optional);
void refuse_unbuilt_list(PyObject* slot, std::string_view name, std::string_view class_name, bool optional);

// ---- outcomes ----

inline PyObject* success_of(framework::PyRef data) { return model::success(std::move(data)); }

template <class V>
PyObject* success_value(V value) {
    return model::success(framework::PyRef::steal(framework::to_py(std::move(value))));
}

// {True, None, data} or {False, the error's display text, None}. The outcome is consumed.
template <class V, class E>
PyObject* wrap_outcome(boost::system::result<V, E> outcome) {
    if (!outcome) return model::failure(outcome.error().display());
    return success_value(std::move(*outcome));
}

// What a method returns while the core operation behind it is not in this build.
std::string not_available_text(const MethodDef& def);
PyObject* not_available(const MethodDef& def);
[[noreturn]] void raise_not_available(const MethodDef& def);

// A method of `Obj` taking one account whose core operation is not in this build: the account is
// copied (and checked), then the method reports that it is not available.
template <class Obj>
PyObject* unavailable_account_query(const MethodDef& def, PyObject* self, PyObject* args, PyObject* kwargs) {
    return method<Obj>(def, self, args, kwargs, [&](const Obj&, const Slots& s) {
        take_account(s[0]);
        return not_available(def);
    });
}

// ---- pattern (a): sdk::with_core (core_sdk.hpp) ----

// ---- pattern (b) ----

using ReplyOutcome = boost::system::result<sdk_core::Json, sdk_core::domain::SdkError>;

// Runs `send` (which returns a pending call or an error) under the core mutex with the interpreter
// lock released, waits for the reply with no lock, logs "<tag><elapsed>" when both succeeded, and
// returns with the interpreter lock held again. Nothing here touches a Python object.
template <class Send>
ReplyOutcome send_and_wait(std::shared_ptr<SharedCore> shared, std::string_view tag, Send&& send) {
    using sdk_core::domain::SdkError;
    return framework::without_interpreter_lock([&]() -> ReplyOutcome {
        const auto start = sdk_core::clock::monotonic_now();
        auto pending = [&] {
            std::lock_guard lock(shared->mutex);
            return send(*shared->core);
        }();
        if (!pending) return SdkError::from_error(pending.error());
        auto reply = sdk_core::session::wait_order_reply(std::move(pending->reply));
        if (!reply) return SdkError::from_error(reply.error());
        sdk_core::logging::info("client", "{}{}", tag,
                                sdk_core::logging::duration_text(sdk_core::clock::monotonic_now() - start));
        return std::move(*reply);
    });
}

// An order write: send and wait (above), then decode the reply with the interpreter lock held.
template <class Send, class Decode>
PyObject* order_write(std::shared_ptr<SharedCore> shared, std::string_view tag, Send&& send, Decode&& decode) {
    ReplyOutcome reply = send_and_wait(std::move(shared), tag, std::forward<Send>(send));
    if (!reply) return model::failure(reply.error().display());
    return wrap_outcome(decode(*reply));
}

}  // namespace dorvi_qev::sdk::frame
