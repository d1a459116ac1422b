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

constexpr int report_step_count = static_cast<int>(ReportStep::count);

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The reports' stamps, and for each report the call in progress when it was read.
struct Reports {
    std::vector<std::array<std::atomic<std::int64_t>, report_step_count>> stamps{max_calls};
    std::vector<std::atomic<std::size_t>> call_of = std::vector<std::atomic<std::size_t>>(max_calls);
    std::array<std::atomic<std::size_t>, report_step_count> passed{};

    ~Reports() { print(); }

    void print() const {
        const std::size_t reports = std::min(passed[0].load(), max_calls);
        if (reports < 2) return;
        std::fprintf(stderr, "\nreport step times: median us from the step before, %zu reports\n", reports - 1);
        for (int step = 1; step < report_step_count; ++step) {
            std::vector<double> gaps;
            for (std::size_t r = 1; r < reports; ++r) {
                const std::int64_t at = stamps[r][step].load(), prev = stamps[r][step - 1].load();
                if (at && prev) gaps.push_back(static_cast<double>(at - prev) / 1000.0);
            }
            if (gaps.empty()) continue;
            std::fprintf(stderr, "  %-14s %8.1f   (%zu reports)\n", report_step_names[step].data(), median(gaps),
                         gaps.size());
        }
        // Where the report stands against the reply of the call read before it, and how often its
        // callable took the interpreter lock before that call's Python caller had it back.
        const auto& call_stamps = calls().stamps;
        const auto at = [&](std::size_t call, Step step) { return call_stamps[call][static_cast<int>(step)].load(); };
        std::vector<double> after_reply, after_woken;
        std::size_t locked_first = 0, compared = 0;
        for (std::size_t r = 1; r < reports; ++r) {
            const std::size_t call = call_of[r].load();
            if (call >= max_calls) continue;
            const std::int64_t read = stamps[r][0].load();
            if (const std::int64_t reply = at(call, Step::Read))
                after_reply.push_back(static_cast<double>(read - reply) / 1000.0);
            if (const std::int64_t woken = at(call, Step::Woken))
                after_woken.push_back(static_cast<double>(read - woken) / 1000.0);
            const std::int64_t locked = stamps[r][static_cast<int>(ReportStep::Locked)].load();
            if (const std::int64_t back = at(call, Step::LockBack); back && locked) {
                ++compared;
                if (locked < back) ++locked_first;
            }
        }
        if (!after_reply.empty()) std::fprintf(stderr, "  read after the reply's read   %8.1f\n", median(after_reply));
        if (!after_woken.empty()) std::fprintf(stderr, "  read after the caller woke    %8.1f\n", median(after_woken));
        if (compared)
            std::fprintf(stderr, "  callable locked before the caller's lock back: %zu of %zu\n", locked_first,
                         compared);
    }
};

Reports& reports() {
    calls();  // made first, so gone last: the reports' table reads it
    static Reports all;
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

void mark(ReportStep step, std::int64_t at) noexcept {
    auto& all = reports();
    const int index = static_cast<int>(step);
    if (!at) at = now();
    const std::size_t report = all.passed[index].fetch_add(1);
    if (report >= max_calls) return;
    all.stamps[report][index].store(at);
    if (step == ReportStep::Read) all.call_of[report].store(calls().current.load() - 1);
}

}  // namespace sdk_core::logging::step_times

#endif
