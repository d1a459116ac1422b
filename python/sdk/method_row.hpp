#pragma once
// A Python method is one row of its class's method table:
//
//   method<Stock, "place_order(account, py_order, unblock=None)", ops::place_order>(
//       "Send in a new order\n\n..."),
//
// the receiving class, the signature text, the core function it calls and its doc text. The
// signature text names the Python parameters in order ("=None": one that may be left out, as
// None); their kinds are the parameter types of the core function (argument_kinds.hpp), and the
// compiler checks that both list as many. From the row come the method-table entry, the doc text
// after its signature line "place_order($self, account, py_order, unblock=None)", the argument
// parsing with the interpreter's own TypeError texts, the copies of the arguments and the call.
//
// What the core function takes first decides how it is called:
//   session::SdkCore&     with the interpreter lock and the core held for the whole call (queries);
//   session::SharedCore&  with the interpreter lock let go for the whole call (order writes, which
//                         take the core themselves while they send);
//   const Obj&            the receiving object itself;
//   anything else         is a Python parameter: the function needs no core.
// `method` gives a CustomReturnType: {True, None, data} or {False, the error's text, None};
// `plain_method` gives the value itself (None for void) and raises ValueError with the error's text.
// In the child of a fork, a method of an SDK made before it answers as on a closed connection
// without running (answer_of_closed_connection).
#include <Python.h>
#include <cxxabi.h>

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/system/result.hpp>

#include "framework/args.hpp"
#include "framework/errors.hpp"
#include "framework/pyclass.hpp"
#include "framework/released_lock.hpp"
#include "model/result.hpp"
#include "sdk/argument_kinds.hpp"
#include "sdk/core_sdk.hpp"
#include "sdk/exit_hook.hpp"

namespace dorvi_qev::sdk {

// A broken invariant of the system reaches Python as this exception class, derived directly from
// BaseException so that handlers of ordinary errors do not swallow it.
PyObject* internal_failure_type();

namespace row {

namespace session = sdk_core::session;

inline constexpr std::size_t max_params = 12;

// "name(a, b, c=None)" read at compile time; a text of another shape does not compile.
struct Signature {
    std::string_view name;
    std::array<std::string_view, max_params> params{};
    std::size_t count = 0;
    std::size_t required = 0;
};

constexpr Signature parse_signature(std::string_view text) {
    Signature sig;
    const std::size_t open = text.find('(');
    if (open == std::string_view::npos || open == 0 || !text.ends_with(")")) throw "a signature reads name(params)";
    sig.name = text.substr(0, open);
    std::string_view rest = text.substr(open + 1, text.size() - open - 2);
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        std::string_view param = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
        while (param.starts_with(" ")) param.remove_prefix(1);
        const bool optional = param.ends_with("=None");
        if (optional) param.remove_suffix(5);
        if (param.empty() || sig.count == max_params) throw "a parameter name is missing, or too many";
        if (!optional && sig.required != sig.count) throw "a required parameter follows an optional one";
        if (!optional) ++sig.required;
        sig.params[sig.count++] = param;
    }
    return sig;
}

template <class F>
struct FunctionTraits;
template <class R, class... A>
struct FunctionTraits<R (*)(A...)> {
    using result = R;
    using params = std::tuple<A...>;
};
template <class R, class... A>
struct FunctionTraits<R (*)(A...) noexcept> : FunctionTraits<R (*)(A...)> {};

enum class Receiver { None, Core, SharedCore, Object };

template <class Obj, class Params>
constexpr Receiver receiver_of() {
    if constexpr (std::tuple_size_v<Params> == 0) {
        return Receiver::None;
    } else {
        using First = std::tuple_element_t<0, Params>;
        if constexpr (std::is_same_v<First, session::SdkCore&>)
            return Receiver::Core;
        else if constexpr (std::is_same_v<First, session::SharedCore&>)
            return Receiver::SharedCore;
        else if constexpr (std::is_same_v<First, const Obj&>)
            return Receiver::Object;
        else
            return Receiver::None;
    }
}

template <std::size_t Skip, class Params, std::size_t... I>
auto drop_front(std::index_sequence<I...>) -> std::tuple<std::decay_t<std::tuple_element_t<Skip + I, Params>>...>;

template <class T>
constexpr bool is_result = false;
template <class T, class E>
constexpr bool is_result<boost::system::result<T, E>> = true;

enum class Gives { CustomReturnType, Value };

// "name($self, a, b=None)\n--\n\n" followed by the description; lives for the process.
const char* doc_text(const Signature& sig, std::string_view description);
// The method name, NUL-terminated, for the process.
const char* kept_name(std::string_view name);

// Runs a method body: Python exceptions pass as they are; any other failure becomes the
// internal-failure exception (CoreSDK's own methods: the interpreter's RuntimeError or MemoryError,
// as its constructor reports them). Nothing else crosses into the interpreter, but for the
// unwind with which the interpreter ends a thread (framework/released_lock.hpp).
void set_internal_failure() noexcept;
template <class Obj, class F>
PyObject* guard(F&& body) {
    if constexpr (std::is_same_v<Obj, CoreSdk>) {
        return framework::guarded_object(std::forward<F>(body));
    } else {
        try {
            return body();
        } catch (abi::__forced_unwind&) {
            throw;
        } catch (const framework::PythonError&) {
            if (!PyErr_Occurred()) PyErr_SetString(PyExc_SystemError, "error return without exception set");
            return nullptr;
        } catch (...) {
            set_internal_failure();
            return nullptr;
        }
    }
}

template <class Obj, Text SignatureText, auto Fn, Gives How>
struct Row {
    static constexpr Signature sig = parse_signature(SignatureText.view());
    using Traits = FunctionTraits<decltype(Fn)>;
    using Result = typename Traits::result;
    static constexpr Receiver receiver = receiver_of<Obj, typename Traits::params>();
    static constexpr std::size_t skip = receiver == Receiver::None ? 0 : 1;
    using Arguments = decltype(drop_front<skip, typename Traits::params>(
        std::make_index_sequence<std::tuple_size_v<typename Traits::params> - skip>{}));
    static_assert(std::tuple_size_v<Arguments> == sig.count,
                  "the signature text names as many parameters as the core function takes from Python");

    static PyMethodDef entry(std::string_view description) {
        if constexpr (sig.count == 0)
            return {kept_name(sig.name), &call_without_arguments, METH_NOARGS, doc_text(sig, description)};
        else
            return {kept_name(sig.name), framework::as_method(&call), METH_VARARGS | METH_KEYWORDS,
                    doc_text(sig, description)};
    }

    static PyObject* call(PyObject* self, PyObject* args, PyObject* kwargs) {
        return guard<Obj>([&] { return run(self, args, kwargs); });
    }
    static PyObject* call_without_arguments(PyObject* self, PyObject*) {
        return guard<Obj>([&] { return run(self, nullptr, nullptr); });
    }

    static PyObject* run(PyObject* self, PyObject* args, PyObject* kwargs) {
        settle_exit_hook();
        const std::string_view class_name = framework::class_name<Obj>();
        const framework::Signature parsing{class_name, sig.name, std::span(sig.params.data(), sig.count), sig.required};
        const std::vector<PyObject*> slots = framework::parse_arguments(parsing, args, kwargs);
        if (!framework::is_instance<Obj>(self)) framework::raise_cannot_convert(self, class_name);
        framework::SharedBorrow<Obj> use(self);
        if constexpr (receiver != Receiver::None) {
            if (!use.value().core->made_in_this_process()) return answer_of_closed_connection();
        }
        Arguments arguments = take(slots, std::make_index_sequence<sig.count>{});
        if constexpr (std::is_void_v<Result>) {
            invoke(use.value(), arguments);
            Py_RETURN_NONE;
        } else {
            return give(invoke(use.value(), arguments));
        }
    }

    // In the child of a fork, an SDK made before it: its connection and threads are the
    // parent's. Its calls answer as on a closed connection and never reach its core, whose locks a
    // thread of the parent may have held at the fork.
    static PyObject* answer_of_closed_connection() {
        if constexpr (is_result<Result>) {
            const std::string text = sdk_core::domain::ErrorBox(sdk_core::domain::ConnectionClosed{}).display();
            if constexpr (How == Gives::Value) framework::raise(PyExc_ValueError, text);
            return model::failure(text);
        } else if constexpr (std::is_same_v<Result, bool>) {
            return wrap(true);  // logout: nothing is left to close
        } else {
            static_assert(std::is_void_v<Result>, "say how a call on a closed connection answers");
            Py_RETURN_NONE;  // a callable set now would never be called
        }
    }

    // Left to right, as the arguments stand.
    template <std::size_t... I>
    static Arguments take(const std::vector<PyObject*>& slots, std::index_sequence<I...>) {
        return Arguments{ArgumentKind<std::tuple_element_t<I, Arguments>>::take(slots[I], sig.params[I])...};
    }

    static Result invoke(const Obj& object, Arguments& arguments) {
        auto call_with = [&](auto&... receiving) -> Result {
            return std::apply([&](auto&... a) -> Result { return Fn(receiving..., std::move(a)...); }, arguments);
        };
        if constexpr (receiver == Receiver::Core)
            return with_core(*object.core, [&](session::SdkCore& core) -> Result { return call_with(core); });
        else if constexpr (receiver == Receiver::SharedCore)
            return framework::without_interpreter_lock([&]() -> Result { return call_with(*object.core); });
        else if constexpr (receiver == Receiver::Object)
            return call_with(object);
        else
            return call_with();
    }

    template <class Outcome>
    static PyObject* give(Outcome outcome) {
        if constexpr (is_result<Outcome>) {
            if (!outcome) {
                if constexpr (How == Gives::Value)
                    framework::raise(PyExc_ValueError, outcome.error().display());
                else
                    return model::failure(outcome.error().display());
            }
            return wrap(std::move(*outcome));
        } else {
            return wrap(std::move(outcome));
        }
    }

    template <class V>
    static PyObject* wrap(V value) {
        if constexpr (How == Gives::Value)
            return framework::to_py(std::move(value));
        else
            return model::success(framework::PyRef::steal(framework::to_py(std::move(value))));
    }
};

}  // namespace row

template <class Obj, Text SignatureText, auto Fn>
PyMethodDef method(std::string_view description) {
    return row::Row<Obj, SignatureText, Fn, row::Gives::CustomReturnType>::entry(description);
}

template <class Obj, Text SignatureText, auto Fn>
PyMethodDef plain_method(std::string_view description) {
    return row::Row<Obj, SignatureText, Fn, row::Gives::Value>::entry(description);
}

inline constexpr PyMethodDef end_of_table{nullptr, nullptr, 0, nullptr};

}  // namespace dorvi_qev::sdk
