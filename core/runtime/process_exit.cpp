#include "runtime/process_exit.hpp"

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace sdk_core::runtime {

namespace {

// Never destroyed: detached threads may wait on it while static objects are torn down.
struct State {
    std::mutex mutex;
    std::condition_variable cv;
    bool exiting = false;
    int running = 0;
    std::vector<std::function<void()>> stoppers;
};

void begin_exit_at_exit() { begin_exit(); }

State& state() {
    static State* s = [] {
        auto* created = new State;
        std::atexit(begin_exit_at_exit);
        return created;
    }();
    return *s;
}

}  // namespace

bool exiting() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.exiting;
}

ThreadScope::ThreadScope() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    ++s.running;
}

ThreadScope::~ThreadScope() {
    auto& s = state();
    {
        std::lock_guard lock(s.mutex);
        --s.running;
    }
    s.cv.notify_all();
}

bool sleep_unless_exiting(std::chrono::milliseconds duration) {
    auto& s = state();
    std::unique_lock lock(s.mutex);
    return !s.cv.wait_for(lock, duration, [&] { return s.exiting; });
}

void on_exit(std::function<void()> stopper) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.stoppers.push_back(std::move(stopper));
}

void begin_exit(std::chrono::milliseconds limit) {
    auto& s = state();
    std::vector<std::function<void()>> stoppers;
    {
        std::lock_guard lock(s.mutex);
        if (s.exiting) return;
        s.exiting = true;
        stoppers.swap(s.stoppers);
    }
    s.cv.notify_all();
    for (auto& stop : stoppers) stop();
    std::unique_lock lock(s.mutex);
    s.cv.wait_for(lock, limit, [&] { return s.running == 0; });
}

}  // namespace sdk_core::runtime
