#pragma once
// The end of the process. The core's threads are detached; when the process ends while they run
// (an interpreter exit, a program that returns from main), they must stop touching anything before
// static objects are torn down. begin_exit() tells them, runs the registered stoppers (cutting
// connections) and waits a little for every counted thread to end. The child of a fork counts none
// of its parent's threads (runtime/process_fork.hpp).
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <tuple>
#include <utility>

#include "runtime/process_fork.hpp"

namespace sdk_core::runtime {

// True once the process has begun to end.
bool exiting();

// The count of running threads around a fork: the child runs none of its parent's.
extern const ForkSteps counted_threads_fork_steps;

namespace detail {
// Has begin_exit() run by atexit, once; called by the thread that starts the first counted thread.
void end_before_static_objects();
}  // namespace detail

// Counts the calling thread as running for as long as it lives.
class ThreadScope {
public:
    ThreadScope();
    ~ThreadScope();
    ThreadScope(const ThreadScope&) = delete;
    ThreadScope& operator=(const ThreadScope&) = delete;
};

// Starts a detached thread that runs `fn(args...)` and counts as running until everything it was
// given is destroyed: a connection or sender dropped by the thread may still log or free shared
// state, which must not happen after the end of the process stopped waiting for it.
template <class Fn, class... Args>
void start_counted_thread(Fn fn, Args... args) {
    detail::end_before_static_objects();
    auto given = std::make_unique<std::tuple<Fn, Args...>>(std::move(fn), std::move(args)...);
    std::thread([given = std::move(given)]() mutable {
        ThreadScope running;
        std::apply([](Fn& f, Args&... a) { std::invoke(std::move(f), std::move(a)...); }, *given);
        given.reset();
    }).detach();
}

// Sleeps for the duration; false (at once) when the process is ending.
bool sleep_unless_exiting(std::chrono::milliseconds duration);

// Called once by begin_exit(), in the order of registration.
void on_exit(std::function<void()> stopper);

// Sets the flag, wakes sleepers, runs the stoppers and waits up to `limit` for counted threads.
// Also run by atexit once a counted thread has started, for programs without an interpreter.
void begin_exit(std::chrono::milliseconds limit = std::chrono::milliseconds(2000));

}  // namespace sdk_core::runtime
