/*
 * Serves wall time, the local UTC offset and monotonic time, either from the machine or from
 * process-wide fake values while a ScopedFakeClock is alive. Each reader checks an atomic flag
 * first and takes the mutex only when it is set, so the real path costs one load. ScopedFakeClock
 * saves the previous fake state when built and puts it back when destroyed. The date helpers go
 * through now() and local_offset(), so they follow any active fake.
 */
#include "clock/clock.hpp"

#include <atomic>
#include <ctime>
#include <mutex>

#include <fmt/format.h>

namespace sdk_core::clock {
namespace {

using std::chrono::seconds;

// The flag keeps the real clock path down to one relaxed-ish atomic load;
// the fake values themselves are only touched under the mutex.
std::atomic<bool> g_fake_active{false};
std::mutex g_fake_mutex;
TimePoint g_fake_now{};
seconds g_fake_offset{0};
MonotonicPoint g_fake_mono{};

// Floors to whole seconds for localtime_r and reads the offset from tm_gmtoff; if the conversion
// fails, the offset is zero (UTC).
seconds real_local_offset(TimePoint when) noexcept {
    const auto secs = std::chrono::floor<seconds>(when).time_since_epoch().count();
    const std::time_t t = static_cast<std::time_t>(secs);
    std::tm tm{};
    if (localtime_r(&t, &tm) == nullptr) {
        return seconds{0};
    }
    return seconds{tm.tm_gmtoff};
}

}  // namespace

TimePoint now() noexcept {
    if (g_fake_active.load(std::memory_order_acquire)) {
        std::lock_guard lock(g_fake_mutex);
        // Checked again under the lock: a fake destroyed between the two loads falls through to
        // the real clock instead of returning stale values.
        if (g_fake_active.load(std::memory_order_relaxed)) {
            return g_fake_now;
        }
    }
    return std::chrono::system_clock::now();
}

seconds local_offset(TimePoint when) noexcept {
    if (g_fake_active.load(std::memory_order_acquire)) {
        std::lock_guard lock(g_fake_mutex);
        if (g_fake_active.load(std::memory_order_relaxed)) {
            return g_fake_offset;
        }
    }
    return real_local_offset(when);
}

MonotonicPoint monotonic_now() noexcept {
    if (g_fake_active.load(std::memory_order_acquire)) {
        std::lock_guard lock(g_fake_mutex);
        if (g_fake_active.load(std::memory_order_relaxed)) {
            return g_fake_mono;
        }
    }
    return std::chrono::steady_clock::now();
}

// Shifts the instant by the offset, then splits it into a day and the time within it; floor keeps
// instants before the epoch on the right day. Example: 2024-12-31 16:30:00 UTC at +08:00 becomes
// 2025-01-01, 00:30:00.
CivilTime time_at_offset(TimePoint when, seconds offset) noexcept {
    using namespace std::chrono;
    const auto shifted = when + offset;
    const auto day = floor<days>(shifted);
    const year_month_day ymd{day};
    const hh_mm_ss hms{floor<nanoseconds>(shifted - day)};

    CivilTime t;
    t.year = static_cast<int>(ymd.year());
    t.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    t.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    t.hour = static_cast<int>(hms.hours().count());
    t.minute = static_cast<int>(hms.minutes().count());
    t.second = static_cast<int>(hms.seconds().count());
    t.nanos = hms.subseconds().count();
    t.offset = offset;
    return t;
}

CivilTime local_time(TimePoint when) noexcept { return time_at_offset(when, local_offset(when)); }

std::string date_compact(const CivilTime& t) { return fmt::format("{:04d}{:02d}{:02d}", t.year, t.month, t.day); }

std::string local_date_compact() { return date_compact(local_time(now())); }

std::string date_compact_at_offset(seconds offset) { return date_compact(time_at_offset(now(), offset)); }

std::string utc_date_compact() { return date_compact_at_offset(seconds{0}); }

ScopedFakeClock::ScopedFakeClock(TimePoint now, seconds local_offset) {
    // Start the fake monotonic clock at the real one so deadlines taken just
    // before stay meaningful.
    const auto mono = std::chrono::steady_clock::now();
    std::lock_guard lock(g_fake_mutex);
    previous_ = Saved{g_fake_active.load(std::memory_order_relaxed), g_fake_now, g_fake_offset, g_fake_mono};
    g_fake_now = now;
    g_fake_offset = local_offset;
    // A nested fake continues from the outer fake's monotonic point, so monotonic time seen by
    // callers does not jump to the real clock.
    g_fake_mono = previous_.active ? previous_.mono : mono;
    // Stored last, after the values, so a reader that sees the flag set finds them written.
    g_fake_active.store(true, std::memory_order_release);
}

ScopedFakeClock::~ScopedFakeClock() {
    std::lock_guard lock(g_fake_mutex);
    g_fake_now = previous_.now;
    g_fake_offset = previous_.offset;
    g_fake_mono = previous_.mono;
    // Restoring an inactive state switches every reader back to the machine's clocks.
    g_fake_active.store(previous_.active, std::memory_order_release);
}

void ScopedFakeClock::set_now(TimePoint now) {
    std::lock_guard lock(g_fake_mutex);
    g_fake_now = now;
}

void ScopedFakeClock::set_local_offset(seconds offset) {
    std::lock_guard lock(g_fake_mutex);
    g_fake_offset = offset;
}

// Both clocks move together, so deadlines from monotonic_now() stay consistent with the wall time.
void ScopedFakeClock::advance(std::chrono::nanoseconds d) {
    std::lock_guard lock(g_fake_mutex);
    g_fake_now += std::chrono::duration_cast<TimePoint::duration>(d);
    g_fake_mono += std::chrono::duration_cast<MonotonicPoint::duration>(d);
}

}  // namespace sdk_core::clock
