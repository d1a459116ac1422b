#pragma once
// The end of the process. The core's threads are detached; when the process ends while they run
// (an interpreter exit, a program that returns from main), they must stop touching anything before
// static objects are torn down. begin_exit() tells them, runs the registered stoppers (cutting
// connections) and waits a little for every counted thread to end.
#include <chrono>
#include <functional>

namespace sdk_core::runtime {

// True once the process has begun to end.
bool exiting();

// Counts the calling thread as running for as long as it lives.
class ThreadScope {
public:
    ThreadScope();
    ~ThreadScope();
    ThreadScope(const ThreadScope&) = delete;
    ThreadScope& operator=(const ThreadScope&) = delete;
};

// Sleeps for the duration; false (at once) when the process is ending.
bool sleep_unless_exiting(std::chrono::milliseconds duration);

// Called once by begin_exit(), in the order of registration.
void on_exit(std::function<void()> stopper);

// Sets the flag, wakes sleepers, runs the stoppers and waits up to `limit` for counted threads.
// Also registered with std::atexit on first use, for programs without an interpreter.
void begin_exit(std::chrono::milliseconds limit = std::chrono::milliseconds(2000));

}  // namespace sdk_core::runtime
