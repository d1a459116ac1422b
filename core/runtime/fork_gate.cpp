#include "runtime/fork_gate.hpp"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace sdk_core::runtime {

namespace {

// Entering costs two atomic operations while no fork is under way; the mutex and the condition
// variable serve only the fork and the threads it keeps waiting.
struct Gate {
    std::mutex mutex;  // held by the forking thread from its wait to the end of the fork
    std::condition_variable changed;
    std::atomic<int> inside{0};
    std::atomic<bool> forking{false};
    int busy_at_fork = 0;  // under the mutex: threads still inside when the fork went on
    std::chrono::milliseconds waited{};
};

// Never destroyed: a thread of ours may pass the gate while static objects are torn down.
Gate& gate() {
    static Gate* const made = new Gate;
    return *made;
}
// Made when the program or module is loaded, before any thread of ours can first reach it.
const bool gate_made_at_load = (gate(), true);

thread_local int depth = 0;  // this thread's nested sections

std::atomic<long long> wait_limit_ms{fork_wait_limit.count()};
std::atomic<BusyForkReport> busy_fork_report{nullptr};

// One thread less inside; a fork under way may be waiting for it.
void step_out(Gate& g) {
    g.inside.fetch_sub(1);
    if (!g.forking.load()) return;
    { const std::lock_guard lock(g.mutex); }  // the fork is between its check and its wait, or waits
    g.changed.notify_all();
}

void step_in(Gate& g) {
    for (;;) {
        g.inside.fetch_add(1);
        // Both sequentially consistent: a fork that did not see this thread inside has set the
        // flag before its check, and this load sees it.
        if (!g.forking.load()) return;
        step_out(g);
        std::unique_lock lock(g.mutex);
        g.changed.wait(lock, [&] { return !g.forking.load(); });
    }
}

void close_gate() {
    auto& g = gate();
    std::unique_lock lock(g.mutex);
    g.forking.store(true);
    const int own = depth > 0 ? 1 : 0;  // a thread that forks inside a section waits for the others
    const auto limit = std::chrono::milliseconds(wait_limit_ms.load());
    if (!g.changed.wait_for(lock, limit, [&] { return g.inside.load() <= own; })) {
        g.busy_at_fork = g.inside.load() - own;
        g.waited = limit;
    }
    lock.release();  // held to the end of the fork: no thread enters meanwhile
}

void open_gate_in_parent() {
    auto& g = gate();
    g.forking.store(false);
    const int busy = g.busy_at_fork;
    const auto waited = g.waited;
    g.busy_at_fork = 0;
    g.mutex.unlock();
    g.changed.notify_all();
    if (busy > 0)
        if (const BusyForkReport report = busy_fork_report.load()) report(busy, waited);
}

// The other threads, inside or waiting, stayed in the parent.
void open_gate_in_child() {
    auto& g = gate();
    g.forking.store(false);
    g.inside.store(depth > 0 ? 1 : 0);
    g.busy_at_fork = 0;
    forget_waiters(g.changed);
    g.mutex.unlock();
}

}  // namespace

ForkGateSection::ForkGateSection() noexcept {
    if (depth++ == 0) step_in(gate());
}

ForkGateSection::~ForkGateSection() {
    if (--depth == 0) step_out(gate());
}

bool inside_fork_gate() noexcept { return depth > 0; }

const ForkSteps fork_gate_fork_steps{&close_gate, &open_gate_in_parent, &open_gate_in_child};

void set_fork_wait_limit(std::chrono::milliseconds limit) { wait_limit_ms.store(limit.count()); }

void report_busy_forks_with(BusyForkReport report) { busy_fork_report.store(report); }

}  // namespace sdk_core::runtime
