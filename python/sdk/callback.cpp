#include "sdk/callback.hpp"

#include <cxxabi.h>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <thread>
#include <vector>

#include "framework/errors.hpp"
#include "framework/py_ref.hpp"
#include "framework/released_lock.hpp"
#include "logging/logging.hpp"
#include "logging/step_times.hpp"
#include "model/futopt_records.hpp"
#include "model/stock_records.hpp"
#include "runtime/process_exit.hpp"
#include "runtime/process_fork.hpp"

namespace dorvi_qev::sdk {

namespace {

using framework::PyRef;
namespace session = sdk_core::session;

// How long the thread waits for an event before it looks at its stop flag again.
constexpr auto stop_check_interval = std::chrono::milliseconds(100);

struct Running {
    std::shared_ptr<std::atomic<bool>> stop;
    std::thread thread;
    bool done = false;  // under the registry's mutex: the thread no longer needs the interpreter
};

struct Registry {
    std::mutex mutex;
    std::condition_variable ended;
    std::vector<std::shared_ptr<Running>> threads;
};
Registry& registry();

void hold_registry_for_fork() { registry().mutex.lock(); }
void release_registry_after_fork() { registry().mutex.unlock(); }
// The child has none of the parent's callback threads: its end must neither wait for them nor
// join or detach them (a std::thread of another process cannot be), so they are abandoned.
void forget_threads_in_child() {
    auto& r = registry();
    sdk_core::runtime::abandon(r.threads);
    sdk_core::runtime::forget_waiters(r.ended);
    r.mutex.unlock();
}

// Never destroyed: threads may look at it while static objects are torn down.
Registry& registry() {
    static auto* const r = new Registry;
    return *r;
}
// Made when the module is loaded, before any thread of ours can first reach it.
const bool registry_made_at_load = (registry(), true);

PyObject* text(const std::string& s) {
    return PyUnicode_DecodeUTF8(s.data(), static_cast<Py_ssize_t>(s.size()), "replace");
}

// The two arguments of the event's callable.
PyRef arguments(session::CallbackEvent& event) {
    return std::visit(
        [](auto& e) -> PyRef {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, session::SdkEvent>) {
                PyRef code = PyRef::steal(text(e.code()));
                PyRef display = PyRef::steal(text(e.fmt_display()));
                if (!code || !display) return PyRef{};
                return PyRef::steal(PyTuple_Pack(2, code.get(), display.get()));
            } else {
                PyRef message = e.message ? PyRef::steal(text(*e.message)) : PyRef::borrow(Py_None);
                if (!message) return PyRef{};
                PyRef record = PyRef::steal(framework::wrap(std::move(e.record)));
                return PyRef::steal(PyTuple_Pack(2, message.get(), record.get()));
            }
        },
        event);
}

std::size_t slot_of(const session::CallbackEvent& event) {
    return std::visit(
        [](const auto& e) -> std::size_t {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, session::SdkEvent>)
                return CallbackSlots::event_slot;
            else
                return static_cast<std::size_t>(E::kind);
        },
        event);
}

// Runs with the interpreter lock held; nothing escapes, every Python error is discarded.
void deliver(CallbackSlots& slots, session::CallbackEvent& event) {
    PyRef callable = PyRef::steal(slots.get(slot_of(event)));
    if (!callable) return;  // nobody listens: the event is dropped
    PyRef args;
    try {
        args = arguments(event);
        if (!args) {
            PyErr_Clear();
            return;
        }
        PyRef result = PyRef::steal(PyObject_CallObject(callable.get(), args.get()));
        if (!result) PyErr_Clear();  // a callable's exception is discarded
    } catch (abi::__forced_unwind&) {
        // The callable asked for the lock after the interpreter had finalised, and the interpreter
        // ends this thread: without the lock, what it holds is left to the end of the process.
        (void)callable.release();
        (void)args.release();
        throw;
    } catch (...) {
        PyErr_Clear();
    }
}

void run_callbacks(PyInterpreterState* interpreter, session::CallbackReceiver& events,
                   std::shared_ptr<CallbackSlots>& slots, const std::atomic<bool>& stop) {
    const auto generation = sdk_core::runtime::process_generation();
    // One thread state for the thread's whole life: taking the lock per event is then cheap.
    framework::enter_interpreter(interpreter);
    PyThreadState* state = framework::let_go_of_interpreter_lock();
    bool forked_in_a_callable = false;
    while (!stop.load()) {
        sdk_core::channel::RecvError why{};
        auto event = events.recv_for(stop_check_interval, &why);
        if (!event && why == sdk_core::channel::RecvError::Timeout) continue;
        if (!event) {
            sdk_core::logging::info(callback_log_target, "error: RecvError");
            break;  // no sender is left: no event can ever come again
        }
        if (stop.load()) break;  // released meanwhile, or the interpreter is ending
        // An event nobody listens to is dropped without the interpreter lock, which the caller of
        // the order that caused it is likely taking back at this moment.
        if (!slots->listened(slot_of(*event))) continue;
        framework::take_lock_back(state);
        const bool report = !std::holds_alternative<session::SdkEvent>(*event);  // for the step times
        if (report) sdk_core::logging::step_times::mark(sdk_core::logging::step_times::ReportStep::Locked);
        deliver(*slots, *event);
        event.reset();  // the record is released with the lock held
        if (report) sdk_core::logging::step_times::mark(sdk_core::logging::step_times::ReportStep::Called);
        state = framework::let_go_of_interpreter_lock();
        if (sdk_core::runtime::process_generation() != generation) {
            // The callable forked, and this is the child: the channel is fed by the parent's
            // threads, and its lock may have been theirs at the fork. The thread ends here, as a
            // thread of the interpreter's own that forked ends the child when it returns.
            sdk_core::runtime::abandon(events);
            forked_in_a_callable = true;
            break;
        }
    }
    sdk_core::logging::info(callback_log_target, "====stop callback loop====");
    framework::take_lock_back(state);
    slots.reset();  // callables still stored are released with the lock held
    if (forked_in_a_callable) {
        // This thread's state is the child's only one (the parent's other threads are gone).
        // Deleted, it would leave the interpreter none, and the next thread to enter (the callback
        // thread of an SDK the child made) would be given the interpreter's first state again,
        // which CPython 3.11 and 3.12 refuse with a fatal error ("thread state already
        // initialized"). It is kept, unused, to the end of the child.
        (void)PyEval_SaveThread();
        return;
    }
    PyGILState_Release(PyGILState_UNLOCKED);  // ends the state enter_interpreter made
}

void callback_loop(PyInterpreterState* interpreter, session::CallbackReceiver events,
                   std::shared_ptr<CallbackSlots> slots, std::shared_ptr<std::atomic<bool>> stop,
                   std::shared_ptr<Running> self) {
    try {
        run_callbacks(interpreter, events, slots, *stop);
    } catch (abi::__forced_unwind&) {
        // Ended by the interpreter, without the lock (see deliver): the callables stay unreleased.
        sdk_core::runtime::abandon(slots);
        throw;
    }
    // Only now, when it no longer needs the interpreter, may the exit hook stop waiting for it:
    // taking the lock once the interpreter finalises would end the thread mid-way.
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    self->done = true;
    if (auto it = std::find(r.threads.begin(), r.threads.end(), self); it != r.threads.end()) {
        self->thread.detach();  // nobody will join it: it ends by itself
        r.threads.erase(it);
    }
    r.ended.notify_all();
}

}  // namespace

const sdk_core::runtime::ForkSteps callback_threads_fork_steps{&hold_registry_for_fork, &release_registry_after_fork,
                                                               &forget_threads_in_child};

CallbackSlots::~CallbackSlots() {
    for (auto& slot : slots_) Py_XDECREF(slot.load());
}

void CallbackSlots::set(std::size_t slot, PyObject* callable) {
    PyObject* fresh = callable == Py_None ? nullptr : (Py_INCREF(callable), callable);
    // Released after the store: its release may run Python code that registers callables.
    Py_XDECREF(slots_[slot].exchange(fresh));
}

bool CallbackSlots::listened(std::size_t slot) const { return slots_[slot].load() != nullptr; }

PyObject* CallbackSlots::get(std::size_t slot) const {
    PyObject* callable = slots_[slot].load();
    Py_XINCREF(callable);  // no set() runs in between: both hold the interpreter lock
    return callable;
}

int CallbackSlots::traverse(visitproc visit, void* arg) const {
    for (const auto& slot : slots_) Py_VISIT(slot.load());
    return 0;
}

void CallbackSlots::clear() {
    std::array<PyObject*, count> taken{};
    for (std::size_t i = 0; i < count; ++i) taken[i] = slots_[i].exchange(nullptr);
    for (auto* callable : taken) Py_XDECREF(callable);  // after every store, as in set()
}

void start_callback_thread(session::CallbackReceiver events, std::shared_ptr<CallbackSlots> slots,
                           std::shared_ptr<std::atomic<bool>> stop) {
    auto running = std::make_shared<Running>();
    running->stop = stop;
    std::lock_guard lock(registry().mutex);
    running->thread = std::thread(callback_loop, PyInterpreterState_Get(), std::move(events), std::move(slots),
                                  std::move(stop), running);
    registry().threads.push_back(std::move(running));
}

void stop_everything_for_exit() {
    auto& r = registry();
    std::vector<std::shared_ptr<Running>> threads;
    {
        std::lock_guard lock(r.mutex);
        threads.swap(r.threads);
    }
    for (auto& t : threads) t->stop->store(true);
    const auto deadline = std::chrono::steady_clock::now() + callable_exit_wait;
    const auto self = std::this_thread::get_id();
    std::exception_ptr failure;
    Py_BEGIN_ALLOW_THREADS;
    try {  // the interpreter lock must be taken back whatever happens here
        // Connections first: a call that a callable waits in ends now, and none starts any more.
        sdk_core::runtime::begin_exit();
        std::unique_lock lock(r.mutex);
        r.ended.wait_until(lock, deadline, [&] {
            return std::all_of(threads.begin(), threads.end(),
                               [&](const auto& t) { return t->done || t->thread.get_id() == self; });
        });
        std::vector<std::shared_ptr<Running>> finished;
        for (auto& t : threads) {
            if (t->done && t->thread.get_id() != self)
                finished.push_back(t);
            else if (t->thread.joinable())
                t->thread.detach();  // still running a callable: left as a daemon thread
        }
        lock.unlock();
        for (auto& t : finished) t->thread.join();  // it is returning: only its last steps are left
    } catch (...) {
        failure = std::current_exception();
    }
    Py_END_ALLOW_THREADS;
    if (failure) std::rethrow_exception(failure);
}

}  // namespace dorvi_qev::sdk
