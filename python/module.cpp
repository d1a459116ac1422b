// The extension module _dorvi_qev: its initialiser registers the public classes in a fixed order
// and the function version(). Importing starts no thread, writes no log and opens no connection.
#include <Python.h>

#include <exception>
#include <string>
#include <string_view>

#include "domain/endpoints.hpp"
#include "framework/errors.hpp"
#include "framework/pyclass.hpp"
#include "framework/released_lock.hpp"
#include "logging/logging.hpp"
#include "model/account.hpp"
#include "model/condition.hpp"
#include "model/enums.hpp"
#include "model/order.hpp"
#include "model/realtime.hpp"
#include "model/result.hpp"
#include "runtime/fork_gate.hpp"
#include "runtime/process_exit.hpp"
#include "runtime/process_fork.hpp"
#include "sdk/callback.hpp"
#include "sdk/core_sdk.hpp"
#include "sdk/exit_hook.hpp"
#include "transport/owned_sockets.hpp"
#include "transport/random_words.hpp"
#include "transport/websocket_connection.hpp"

namespace dorvi_qev {
namespace {

using namespace framework;
using namespace model;

PyObject* text(std::string_view s) { return PyUnicode_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size())); }

PyObject* version(PyObject*, PyObject*) { return text(sdk_core::domain::version); }
PyObject* realtime_rest_url(PyObject*, PyObject*) { return text(sdk_core::domain::realtime_rest_url); }
PyObject* realtime_ws_normal_url(PyObject*, PyObject*) { return text(sdk_core::domain::realtime_ws_normal_url); }
PyObject* realtime_ws_speed_url(PyObject*, PyObject*) { return text(sdk_core::domain::realtime_ws_speed_url); }

// The public classes in registration order.
struct Registration {
    const char* name;
    PyObject* (*type)();
};
constexpr Registration registered_classes[] = {
    {"CoreSDK", &type_for_registration<sdk::CoreSdk>},
    {"Order", &type_for_registration<Order>},
    {"TimeInForce", &type_for_registration<TimeInForce>},
    {"OrderType", &type_for_registration<OrderType>},
    {"PriceType", &type_for_registration<PriceType>},
    {"MarketType", &type_for_registration<MarketType>},
    {"BSAction", &type_for_registration<BSAction>},
    {"CallPut", &type_for_registration<CallPut>},
    {"GrelmRealtime", &type_for_registration<GrelmRealtime>},
    {"Condition", &type_for_registration<Condition>},
    {"TriggerContent", &type_for_registration<TriggerContent>},
    {"TradingType", &type_for_registration<TradingType>},
    {"Operator", &type_for_registration<Operator>},
    {"TimeSliceOrderType", &type_for_registration<TimeSliceOrderType>},
    {"StopSign", &type_for_registration<StopSign>},
    {"TPSLOrder", &type_for_registration<TPSLOrder>},
    {"TPSLWrapper", &type_for_registration<TPSLWrapper>},
    {"ConditionOrder", &type_for_registration<ConditionOrder>},
    {"ConditionMarketType", &type_for_registration<ConditionMarketType>},
    {"ConditionOrderType", &type_for_registration<ConditionOrderType>},
    {"ConditionPriceType", &type_for_registration<ConditionPriceType>},
    {"ConditionDayTrade", &type_for_registration<ConditionDayTrade>},
    {"ConditionStatus", &type_for_registration<ConditionStatus>},
    {"SplitDescription", &type_for_registration<SplitDescription>},
    {"TrailOrder", &type_for_registration<TrailOrder>},
    {"Direction", &type_for_registration<Direction>},
    {"HistoryStatus", &type_for_registration<HistoryStatus>},
    {"FutOptOrder", &type_for_registration<FutOptOrder>},
    {"FutOptOrderType", &type_for_registration<FutOptOrderType>},
    {"TrailFutOptOrder", &type_for_registration<TrailFutOptOrder>},
    {"FutOptPriceType", &type_for_registration<FutOptPriceType>},
    {"FutOptMarketType", &type_for_registration<FutOptMarketType>},
};

// Every part's steps around a fork, registered at import, before the module starts any thread. A
// part may log, count a thread or look at the connections while it holds its own lock, never the
// reverse: a lower part's locks are taken inside a higher part's. A fork takes the `before` steps
// in the reverse of this order, so the higher parts' locks first, as every thread does.
void watch_forks_of_every_part() {
    using namespace sdk_core;
    runtime::watch_forks({
        runtime::generation_fork_steps,       // first: the child's other steps see its new generation
        runtime::counted_threads_fork_steps,  // the count of counted threads
        logging::log_files_fork_steps,        // the log outputs and each file's lock
        transport::random_words_fork_steps,   // the forking thread's stored WebSocket keys and masks
        transport::owned_sockets_fork_steps,  // the sockets we opened: the child closes them
        transport::live_connections_fork_steps, framework::way_back_fork_steps, sdk::callback_threads_fork_steps,
        runtime::fork_gate_fork_steps,  // last: a fork first waits for our threads to leave OpenSSL
    });
}

// The fork steps are registered once per process: a second registration of the same steps would
// take a lock twice at the next fork. A refusal fails this import and every later one.
int watch_forks_once() {
    static const std::string refusal = [] {
        try {
            watch_forks_of_every_part();
            return std::string();
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
    }();
    if (refusal.empty()) return 0;
    PyErr_SetString(PyExc_ImportError, ("_dorvi_qev cannot be imported: " + refusal).c_str());
    return -1;
}

// Appends the name to __all__ (made on first use) and sets the attribute.
int add_to_module(PyObject* module, const char* name, PyObject* value) {
    PyRef all = PyRef::steal(PyObject_GetAttrString(module, "__all__"));
    if (!all) {
        PyErr_Clear();
        all = PyRef::steal(PyList_New(0));
        if (!all || PyObject_SetAttrString(module, "__all__", all.get()) < 0) return -1;
    }
    PyRef key = PyRef::steal(PyUnicode_FromString(name));
    if (!key || PyList_Append(all.get(), key.get()) < 0) return -1;
    return PyObject_SetAttrString(module, name, value);
}

PyMethodDef module_functions[] = {
    {"version", &version, METH_NOARGS, "version()\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

int init_module(PyObject* module) {
    if (watch_forks_once() < 0) return -1;
    for (const auto& entry : registered_classes) {
        PyObject* type = entry.type();
        if (!type || add_to_module(module, entry.name, type) < 0) return -1;
    }
    PyRef module_name = PyRef::steal(PyUnicode_FromString("_dorvi_qev"));
    PyRef function = PyRef::steal(PyCFunction_NewEx(&module_functions[0], module, module_name.get()));
    if (!function) return -1;
    if (add_to_module(module, "version", function.get()) < 0) return -1;
    return sdk::register_exit_hook();
}

// No copy of the module is kept by the interpreter (a size of 0, not -1): every import, in any
// interpreter, comes to the initialiser, which refuses a sub-interpreter's.
PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT,
    "_dorvi_qev",
    "Trading interface to the broker's electronic trading service.",
    0,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// The module of the first import, for the life of the process: an import after it (a module
// taken out of sys.modules, reloaded) gets it again, with the classes it registered.
PyObject* made_module = nullptr;

// The module's threads, its exit hook, the way back into the interpreter and the end of every
// connection at exit serve one interpreter, the main one; nothing is made for another.
bool in_main_interpreter() { return PyInterpreterState_GetID(PyInterpreterState_Get()) == 0; }

}  // namespace

namespace model {
PyMethodDef grelm_realtime_methods[] = {
    {"realtime_rest_url", &realtime_rest_url, METH_NOARGS | METH_STATIC, "realtime_rest_url()\n--\n\n"},
    {"realtime_ws_normal_url", &realtime_ws_normal_url, METH_NOARGS | METH_STATIC, "realtime_ws_normal_url()\n--\n\n"},
    {"realtime_ws_speed_url", &realtime_ws_speed_url, METH_NOARGS | METH_STATIC, "realtime_ws_speed_url()\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};
}  // namespace model

}  // namespace dorvi_qev

extern "C" __attribute__((visibility("default"))) PyObject* PyInit__dorvi_qev() {
    using namespace dorvi_qev;
    return framework::guarded_object([]() -> PyObject* {
        if (!in_main_interpreter()) {
            PyErr_SetString(PyExc_ImportError,
                            "_dorvi_qev cannot be imported in a sub-interpreter: its threads, connections and exit "
                            "hook serve the main interpreter only");
            return nullptr;
        }
        if (made_module) return Py_NewRef(made_module);
        PyObject* module = PyModule_Create(&module_def);
        if (!module) return nullptr;
        if (init_module(module) < 0) {
            Py_DECREF(module);
            return nullptr;
        }
        made_module = Py_NewRef(module);
        return module;
    });
}
