#pragma once
// The callables a program registers on its CoreSDK, and the thread that calls them with the
// events of the callback channel: one thread per CoreSDK, holding the interpreter lock only while
// it hands one event to Python.
#include <Python.h>

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

#include "runtime/process_fork.hpp"
#include "session/callback_event.hpp"

namespace dorvi_qev::sdk {

inline constexpr std::string_view callback_log_target = "dorvi_qev::callback";

// How long the end of the interpreter waits for a callable that is still running. After that the
// callable's thread is left as the interpreter leaves a daemon thread: nothing waits for it, and
// it never runs Python code again once the interpreter has finalised.
inline constexpr auto callable_exit_wait = std::chrono::seconds(1);

// One slot per report kind, at its row in session/pushed_reports.hpp, then on_event's. A report's
// callable is called with (message or None, record), an event's with (code, display text).
// Everything but listened() runs with the interpreter lock held, which orders them; the slots take
// no lock of their own, so that the child of a fork, which may collect or release an SDK made
// before it, never finds one taken by a thread of the parent.
class CallbackSlots {
public:
    static constexpr std::size_t event_slot = sdk_core::session::report_kind_count;
    static constexpr std::size_t count = event_slot + 1;
    ~CallbackSlots();
    // Stores a new reference (None empties the slot); the old callable is released after the store.
    void set(std::size_t slot, PyObject* callable);
    // Whether the slot holds a callable; needs no interpreter lock.
    bool listened(std::size_t slot) const;
    // A new reference of the slot's callable, or nullptr.
    PyObject* get(std::size_t slot) const;
    // For the cyclic garbage collector: visits every stored callable, and empties every slot.
    int traverse(visitproc visit, void* arg) const;
    void clear();

private:
    std::array<std::atomic<PyObject*>, count> slots_{};
};

// The callback threads around a fork: the child has none of its parent's.
extern const sdk_core::runtime::ForkSteps callback_threads_fork_steps;

// Starts the callback thread of one CoreSDK, in the calling thread's interpreter (its lock held).
void start_callback_thread(sdk_core::session::CallbackReceiver events, std::shared_ptr<CallbackSlots> slots,
                           std::shared_ptr<std::atomic<bool>> stop);

// At interpreter exit, before finalisation: stops every callback thread and cuts every connection
// (runtime::begin_exit, so that no call waits any more and none starts), then waits with the
// interpreter lock released for the callback threads to end, a callable still running at most
// callable_exit_wait.
void stop_everything_for_exit();

}  // namespace dorvi_qev::sdk
