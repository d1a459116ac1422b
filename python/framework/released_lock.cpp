#include "framework/released_lock.hpp"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "runtime/fork_gate.hpp"

namespace dorvi_qev::framework {

namespace {

struct WayBack {
    std::mutex mutex;
    std::condition_variable changed;
    bool closed = false;
    std::thread::id closer;  // the thread that ends the interpreter: it alone still passes
    int on_the_way = 0;      // threads that passed and are taking the lock
    // Threads that let go of the lock for work of ours and have not come back to the way back.
    // Counted without the mutex (each call adds one); taken off under it.
    std::atomic<int> away{0};
};

WayBack& way_back();

void hold_way_back_for_fork() { way_back().mutex.lock(); }
void release_way_back_after_fork() { way_back().mutex.unlock(); }
// The forking thread holds the interpreter lock, so every thread on its way is another: the
// parent's, gone in the child, whose end would wait for them for ever.
void restart_way_back_in_child() {
    auto& w = way_back();
    w.on_the_way = 0;
    w.away.store(0);
    sdk_core::runtime::forget_waiters(w.changed);
    w.mutex.unlock();
}

// Never destroyed: parked threads wait on it while static objects are torn down.
WayBack& way_back() {
    static auto* const state = new WayBack;
    return *state;
}
// Made when the module is loaded, before any thread of ours can first reach it.
const bool way_back_made_at_load = (way_back(), true);

}  // namespace

const sdk_core::runtime::ForkSteps way_back_fork_steps{&hold_way_back_for_fork, &release_way_back_after_fork,
                                                       &restart_way_back_in_child};

namespace detail {

Passage::Passage(bool returning) noexcept {
    auto& w = way_back();
    std::unique_lock lock(w.mutex);
    if (returning && w.away.fetch_sub(1) == 1) w.changed.notify_all();
    const auto self = std::this_thread::get_id();
    while (w.closed && w.closer != self) w.changed.wait(lock);  // parked: the interpreter is ending
    ++w.on_the_way;
}

Passage::~Passage() {
    auto& w = way_back();
    {
        std::lock_guard lock(w.mutex);
        --w.on_the_way;
    }
    w.changed.notify_all();
}

}  // namespace detail

namespace {

// Making a thread state takes the interpreter's runtime lock, without the interpreter lock. The
// child of a fork on CPython 3.11 takes that lock before it makes it anew (in os.fork() itself),
// so a fork waits while a thread of ours makes its state (runtime/fork_gate.hpp). 3.12 makes the
// lock anew first; 3.13 holds it itself across the fork, before the fork's steps run, and would
// wait for the section while the section waits for the lock.
PyThreadState* make_thread_state(PyInterpreterState* interpreter) {
    static const bool fork_waits = Py_Version < 0x030C0000;
    if (!fork_waits) return PyThreadState_New(interpreter);
    const sdk_core::runtime::ForkGateSection section;
    return PyThreadState_New(interpreter);
}

}  // namespace

PyThreadState* enter_interpreter(PyInterpreterState* interpreter) {
    detail::Passage passage(false);
    PyThreadState* state = make_thread_state(interpreter);
    if (state == nullptr) Py_FatalError("_dorvi_qev: cannot make a thread state for a thread of its own");
    PyEval_RestoreThread(state);  // the wait for the lock, outside the section
    return state;
}

PyThreadState* let_go_of_interpreter_lock() noexcept {
    way_back().away.fetch_add(1);
    return PyEval_SaveThread();
}

void take_lock_back(PyThreadState* state) {
    detail::Passage passage(true);
    PyEval_RestoreThread(state);
}

void close_way_back_to_interpreter() {
    auto& w = way_back();
    {
        std::lock_guard lock(w.mutex);
        w.closed = true;
        w.closer = std::this_thread::get_id();
    }
    Py_BEGIN_ALLOW_THREADS;
    {
        std::unique_lock lock(w.mutex);
        w.changed.wait(lock, [&] { return w.on_the_way == 0; });
    }
    Py_END_ALLOW_THREADS;
}

void wait_for_threads_away(std::chrono::milliseconds limit) {
    auto& w = way_back();
    std::unique_lock lock(w.mutex);
    w.changed.wait_for(lock, limit, [&] { return w.away.load() == 0; });
}

}  // namespace dorvi_qev::framework
