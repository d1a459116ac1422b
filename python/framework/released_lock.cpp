#include "framework/released_lock.hpp"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "logging/step_times.hpp"

namespace dorvi_qev::framework {

namespace {

// Never destroyed: parked threads wait on it while static objects are torn down.
struct WayBack {
    std::mutex mutex;
    std::condition_variable changed;
    bool closed = false;
    std::thread::id closer;  // the thread that ends the interpreter: it alone still passes
    int on_the_way = 0;      // threads that passed and are taking the lock
};

WayBack& way_back() {
    static auto* state = new WayBack;
    return *state;
}

}  // namespace

namespace detail {

void pass_way_back() noexcept {
    auto& w = way_back();
    std::unique_lock lock(w.mutex);
    const auto self = std::this_thread::get_id();
    while (w.closed && w.closer != self) w.changed.wait(lock);  // parked: the interpreter is ending
    ++w.on_the_way;
}

void arrived() noexcept {
    auto& w = way_back();
    {
        std::lock_guard lock(w.mutex);
        --w.on_the_way;
    }
    w.changed.notify_all();
}

void take_lock_back(PyThreadState* state) noexcept {
    pass_way_back();
    PyEval_RestoreThread(state);
    sdk_core::logging::step_times::mark(sdk_core::logging::step_times::Step::LockBack);
    arrived();
}

}  // namespace detail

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

}  // namespace dorvi_qev::framework
