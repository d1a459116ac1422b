#include "runtime/process_exit.hpp"

#include <openssl/crypto.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "runtime/process_fork.hpp"

namespace sdk_core::runtime {

namespace {

struct State {
    std::mutex mutex;
    std::condition_variable cv;
    int running = 0;
    std::vector<std::function<void()>> stoppers;
};

// Never destroyed: detached threads may wait on it while static objects are torn down.
State& state() {
    static State* const made = new State;
    return *made;
}
// Made when the program or module is loaded, before any thread of ours can first reach it.
const bool state_made_at_load = (state(), true);

// Set under State's mutex, read without it: every call looks at it before it starts.
std::atomic<bool> exit_begun{false};

// OpenSSL registers its own clean-up with atexit when it is first used, unless told not to. That
// clean-up frees its locks and tables while a thread of ours may still be in a TLS read or draw a
// frame mask (the end below waits only a little for our threads), so OpenSSL is initialised here,
// when the program or module is loaded and before anything of ours uses it, without it: the
// system takes back its memory with the process. A program that used OpenSSL before loading the
// module (the interpreter's ssl or hashlib) registered that clean-up already; it then runs after
// everything registered later, the end below among them, which waits for our threads once more.
const bool openssl_kept_to_the_end = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;

void wait_for_counted_threads(std::chrono::milliseconds limit) {
    auto& s = state();
    std::unique_lock lock(s.mutex);
    s.cv.wait_for(lock, limit, [&] { return s.running == 0; });
}

// Also when the exit began earlier (an interpreter's exit hook): what runs after this may be the
// clean-up of what our threads use.
void begin_exit_at_exit() {
    begin_exit(std::chrono::milliseconds::zero());
    wait_for_counted_threads(std::chrono::milliseconds(2000));
}

void hold_state_for_fork() { state().mutex.lock(); }
void release_state_after_fork() { state().mutex.unlock(); }
// The child runs none of the parent's counted threads, and none of them waits on it any more.
void restart_state_in_child() {
    auto& s = state();
    s.running = 0;
    forget_waiters(s.cv);
    s.mutex.unlock();
}

}  // namespace

const ForkSteps counted_threads_fork_steps{&hold_state_for_fork, &release_state_after_fork, &restart_state_in_child};

bool exiting() { return exit_begun.load(); }

void detail::end_before_static_objects() {
    // Registered with the first thread, after the libraries and static objects that the threads
    // use: atexit runs it before their clean-up.
    static const bool registered = (void(openssl_kept_to_the_end), std::atexit(begin_exit_at_exit) == 0);
    (void)registered;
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
    wait_for_counted_threads(limit);
}

}  // namespace sdk_core::runtime
