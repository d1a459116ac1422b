#include "logging/step_times.hpp"

#ifdef QEV_STEP_TIMES

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace sdk_core::logging::step_times {

namespace {

constexpr int step_count = static_cast<int>(Step::count);
constexpr std::size_t max_calls = 1 << 18;

// One call's stamps, nanoseconds of the steady clock; 0 = not passed. Calls follow each other in
// the benches, so the steps of one call never race with those of the next.
struct Calls {
    std::vector<std::array<std::atomic<std::int64_t>, step_count>> stamps{max_calls};
    std::atomic<std::size_t> current{0};
    std::atomic<int> last_step{step_count};

    ~Calls() { print(); }

    void print() const {
        const std::size_t calls = std::min(current.load(), max_calls);
        if (calls < 2) return;
        std::fprintf(stderr, "\nstep times: median us from the step before, %zu calls\n", calls - 1);
        // The first call is a warm-up of everything: left out.
        for (int step = 1; step < step_count; ++step) {
            std::vector<double> gaps;
            for (std::size_t c = 1; c < calls; ++c) {
                const std::int64_t at = stamps[c][step].load();
                if (!at) continue;
                for (int before = step - 1; before >= 0; --before) {
                    if (const std::int64_t prev = stamps[c][before].load()) {
                        gaps.push_back(static_cast<double>(at - prev) / 1000.0);
                        break;
                    }
                }
            }
            if (gaps.empty()) continue;
            std::sort(gaps.begin(), gaps.end());
            std::fprintf(stderr, "  %-14s %8.1f   (p90 %.1f, %zu calls)\n", step_names[step].data(),
                         gaps[gaps.size() / 2], gaps[gaps.size() * 9 / 10], gaps.size());
        }
    }
};

Calls& calls() {
    static Calls all;
    return all;
}

}  // namespace

std::int64_t now() noexcept {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void mark(Step step, std::int64_t at) noexcept {
    auto& all = calls();
    const int index = static_cast<int>(step);
    if (!at) at = now();
    // A step at or before the last one stamped belongs to a new call.
    if (index <= all.last_step.load()) all.current.fetch_add(1);
    all.last_step.store(index);
    const std::size_t call = all.current.load() - 1;
    if (call < max_calls) all.stamps[call][index].store(at);
}

}  // namespace sdk_core::logging::step_times

#endif
