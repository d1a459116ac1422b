#include "framework/released_lock.hpp"

#include <condition_variable>
#include <mutex>

#include "logging/step_times.hpp"

namespace dorvi_qev::framework {

namespace {

// Never destroyed: parked threads wait on it while static objects are torn down.
struct WayBack {
    std::mutex mutex;
    std::condition_variable changed;
    bool closed = false;
    int on_the_way = 0;  // threads that passed the check and are taking the lock
};

WayBack& way_back() {
    static auto* state = new WayBack;
    return *state;
}

}  // namespace

namespace detail {

void take_lock_back(PyThreadState* state) noexcept {
    auto& w = way_back();
    {
        std::unique_lock lock(w.mutex);
        while (w.closed) w.changed.wait(lock);  // parked: the interpreter is ending
        ++w.on_the_way;
    }
    PyEval_RestoreThread(state);
    sdk_core::logging::step_times::mark(sdk_core::logging::step_times::Step::LockBack);
    {
        std::lock_guard lock(w.mutex);
        --w.on_the_way;
    }
    w.changed.notify_all();
}

}  // namespace detail

void close_way_back_to_interpreter() {
    auto& w = way_back();
    {
        std::lock_guard lock(w.mutex);
        w.closed = true;
    }
    Py_BEGIN_ALLOW_THREADS;
    {
        std::unique_lock lock(w.mutex);
        w.changed.wait(lock, [&] { return w.on_the_way == 0; });
    }
    Py_END_ALLOW_THREADS;
}

}  // namespace dorvi_qev::framework
