#pragma once
// The child of a fork starts with one thread, the one that called fork(). The parent's other
// threads, and with them every thread and connection the core had started, stay in the parent,
// and whatever they held at that moment stays held in the child: a lock would be taken for ever,
// a count of running threads would never fall to zero, a condition variable would keep waiters
// that never wake (its next broadcast waits for them). Each part of the process that keeps such
// state says here how to take it before a fork, let it go after it on both sides, and start
// afresh in the child. What the child never touches needs nothing: an object made before the fork
// is known by its generation and left alone.
#include <condition_variable>
#include <cstdint>
#include <initializer_list>
#include <new>
#include <utility>

namespace sdk_core::runtime {

// Changes in the child of every fork (generation_fork_steps). An object stamped with an earlier
// generation belongs to an ancestor process, whose threads and connection are not in this one.
std::uint64_t process_generation();

// One part's steps around a fork. `before` runs in the forking thread and takes the part's locks,
// `in_parent` lets them go, `in_child` lets them go and forgets what the parent's other threads
// left behind. None may wait for the interpreter lock, which the forking thread may hold. Each
// part's state is made when the program or module is loaded, before any thread of ours runs: a
// state first made by a thread while another forks would stay half made in the child.
struct ForkSteps {
    void (*before)() = nullptr;
    void (*in_parent)() = nullptr;
    void (*in_child)() = nullptr;
};

// The generation's own steps: the child counts one more.
extern const ForkSteps generation_fork_steps;

// Registers the parts' steps with the system (pthread_atfork), in the given order: at a fork the
// `before` steps run in the reverse order, the others in this order. Once per process, before any
// thread of ours starts: a registration that falls inside another thread's fork is skipped for
// that fork. Throws std::runtime_error when the system refuses.
void watch_forks(std::initializer_list<ForkSteps> parts);

// In the child: a condition variable made anew over the old one, which is never destroyed. The old
// one still counts the parent's waiters, gone with their threads, and its next broadcast would wait
// for them.
inline void forget_waiters(std::condition_variable& changed) noexcept { ::new (&changed) std::condition_variable; }

// Moves what `value` owns out of it and drops the moved-to object without destroying it, and
// without allocating: its destructor would take locks or end threads of a parent process. What
// it owned (its heap blocks, the objects they hold) is kept to the end of the process; only the
// moved-to object's own storage ends when this returns. `value` is left moved-from.
template <class T>
void abandon(T& value) noexcept {
    alignas(T) unsigned char storage[sizeof(T)];
    ::new (static_cast<void*>(storage)) T(std::move(value));  // never destroyed
}

}  // namespace sdk_core::runtime
