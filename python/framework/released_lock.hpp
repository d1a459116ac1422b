#pragma once
// Work done with the interpreter lock let go, and the way back to it at interpreter exit.
//
// Once the interpreter has begun to finalise, CPython 3.11 ends a thread that asks for the lock
// with a forced unwind from inside the request; run through a noexcept C++ frame, that unwind
// aborts the process. So a thread of ours takes the lock through the way back, which is closed
// once the exit functions have all run, just before the interpreter finalises: from then on every
// thread but the one that ends the interpreter waits there for ever (it is a daemon thread:
// nothing waits for it, and the process ends around it).
//
// Should the way back close too late (see python/sdk/exit_hook.cpp), the unwind still passes:
// no frame between a request for the lock and the start of the thread is noexcept or keeps the
// unwind (a catch-all lets abi::__forced_unwind through), and nothing undone on the way needs the
// interpreter lock. The thread then ends as the interpreter's own daemon threads do.
#include <Python.h>

#include <chrono>
#include <exception>
#include <optional>
#include <utility>

#include "logging/step_times.hpp"
#include "runtime/process_fork.hpp"

namespace dorvi_qev::framework {

namespace detail {
// One pass through the way back: returns at once while it is open (or to the thread that closed
// it), never once it is closed. The thread counts as on its way until the pass ends, once it holds
// the lock or when the interpreter ends it on the way. `returning`: the thread let go of the lock
// with let_go_of_interpreter_lock() and is no longer away.
class Passage {
public:
    explicit Passage(bool returning) noexcept;
    ~Passage();
    Passage(const Passage&) = delete;
    Passage& operator=(const Passage&) = delete;
};
}  // namespace detail

// The first time a thread of ours enters the interpreter: makes the thread's state, which the
// PyGILState functions then know as this thread's, and takes the interpreter lock with it through
// the way back. The state is the thread's own: PyGILState_Release(PyGILState_UNLOCKED), with the
// lock held, deletes it and lets go of the lock.
PyThreadState* enter_interpreter(PyInterpreterState* interpreter);

// Lets go of the interpreter lock, with it held, for work of ours. Until the thread takes the lock
// back (take_lock_back) it counts as away: running our code, which the end of the process waits
// for (wait_for_threads_away).
PyThreadState* let_go_of_interpreter_lock() noexcept;

// Takes the interpreter lock back with the saved thread state, or never returns once the
// interpreter is ending.
void take_lock_back(PyThreadState* state);

// Runs `work` (which must not touch Python objects) with the interpreter lock released, and
// returns its result with the lock held again. An exception of `work` passes once the lock is back.
template <class F>
auto without_interpreter_lock(F&& work) -> decltype(work()) {
    using Result = decltype(work());
    PyThreadState* state = let_go_of_interpreter_lock();
    std::optional<Result> result;
    std::exception_ptr failure;
    try {
        result.emplace(std::forward<F>(work)());
    } catch (...) {
        failure = std::current_exception();
    }
    take_lock_back(state);
    sdk_core::logging::step_times::mark(sdk_core::logging::step_times::Step::LockBack);
    if (failure) std::rethrow_exception(failure);
    return std::move(*result);
}

// At interpreter exit, right before finalisation, with the lock held: from now on no thread but this
// one takes the lock back through the way back; waits, with the lock released, for those already
// on their way to get it. This thread may still call in (an atexit function that runs after the
// hook, an object's __del__ while the interpreter finalises).
void close_way_back_to_interpreter();

// The way back around a fork: the child has none of the parent's threads on their way or away.
extern const sdk_core::runtime::ForkSteps way_back_fork_steps;

// At the very end of the interpreter, before the process destroys its static objects (the log
// files among them): waits at most `limit` until no thread is away, each one having come back to
// the way back (where it waits, or is ended by the interpreter). A daemon thread whose order had
// not returned yet would otherwise log through objects being destroyed.
void wait_for_threads_away(std::chrono::milliseconds limit);

}  // namespace dorvi_qev::framework
