#include "runtime/process_exit.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "runtime/process_fork.hpp"

namespace sdk_core::runtime {

namespace {

// Never destroyed: detached threads may wait on it while static objects are torn down.
struct State {
    std::mutex mutex;
    std::condition_variable cv;
    int running = 0;
    std::vector<std::function<void()>> stoppers;
};

// Set under State's mutex, read without it: every call looks at it before it starts. Kept apart
// from State so that looking at it does not register begin_exit() with std::atexit, which must
// happen after the libraries it outlives (OpenSSL) have registered their own clean-up.
std::atomic<bool> exit_begun{false};

void begin_exit_at_exit() { begin_exit(); }

State& state();

void hold_state_for_fork() { state().mutex.lock(); }
void release_state_after_fork() { state().mutex.unlock(); }
// The child runs none of the parent's counted threads, and none of them waits on it any more.
void restart_state_in_child() {
    auto& s = state();
    s.running = 0;
    forget_waiters(s.cv);
    s.mutex.unlock();
}

State& state() {
    static State* s = [] {
        auto* created = new State;
        std::atexit(begin_exit_at_exit);
        watch_forks(hold_state_for_fork, release_state_after_fork, restart_state_in_child);
        return created;
    }();
    return *s;
}

}  // namespace

bool exiting() { return exit_begun.load(); }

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
    return !s.cv.wait_for(lock, duration, [&] { return exit_begun.load(); });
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
        if (exit_begun.load()) return;
        exit_begun.store(true);
        stoppers.swap(s.stoppers);
    }
    s.cv.notify_all();
    for (auto& stop : stoppers) stop();
    std::unique_lock lock(s.mutex);
    s.cv.wait_for(lock, limit, [&] { return s.running == 0; });
}

}  // namespace sdk_core::runtime
