#pragma once
// A fork copies every lock as it stands, and the child has only the forking thread: a lock that
// another thread held at that moment stays held there for ever. Most of the process's locks are
// ours, and each part takes its own before a fork (process_fork.hpp). Those of OpenSSL (its random
// generators, its stores, its ex_data) and the C library's time-zone lock are not: nothing resets
// them at a fork, and a child that then opens a TLS connection or writes a local time waits for
// them for ever. So a thread of ours makes every such call inside a section that the fork waits
// for: the gate's fork step closes the gate, waits until no thread of ours is inside, and keeps new
// ones out until the fork is done on both sides. The parent's threads go on right after.
//
// A thread may enter again while it is inside; the fork waits only for the others. A section must
// be short and take no lock that a thread may hold while it enters one: the gate comes first, and
// a holder never waits for the interpreter lock or a lock that another fork step takes. The wait
// is bounded (fork_wait_limit): past it the fork goes on, and the parent reports the threads that
// were still inside.
#include <chrono>
#include <type_traits>
#include <utility>

#include "runtime/process_fork.hpp"

namespace sdk_core::runtime {

// While it lives, a fork waits (at most fork_wait_limit) before it copies the process.
class ForkGateSection {
public:
    ForkGateSection() noexcept;
    ~ForkGateSection();
    ForkGateSection(const ForkGateSection&) = delete;
    ForkGateSection& operator=(const ForkGateSection&) = delete;
};

// Runs `work` inside a section and returns its result.
template <class F>
auto outside_forks(F&& work) -> std::invoke_result_t<F> {
    const ForkGateSection section;
    return std::forward<F>(work)();
}

// Deletes an object inside a section, for the shared owners of one whose release calls OpenSSL:
// the last of them may be any thread.
struct DeleteOutsideForks {
    template <class T>
    void operator()(T* object) const {
        const ForkGateSection section;
        delete object;
    }
};

// Whether the calling thread is inside a section.
bool inside_fork_gate() noexcept;

// The gate's steps: registered after every other part's, so that its `before` runs first (a thread
// inside a section may log, count a thread or take any other part's lock).
extern const ForkSteps fork_gate_fork_steps;

// How long a fork waits for the threads inside: a few seconds; tests shorten it.
inline constexpr std::chrono::milliseconds fork_wait_limit{3000};
void set_fork_wait_limit(std::chrono::milliseconds limit);

// Called in the parent, after a fork that went on while `busy` threads were still inside a section
// when it had waited `waited` (a function of the logging, which is above this layer). Set once,
// when the program is loaded.
using BusyForkReport = void (*)(int busy, std::chrono::milliseconds waited);
void report_busy_forks_with(BusyForkReport report);

}  // namespace sdk_core::runtime
