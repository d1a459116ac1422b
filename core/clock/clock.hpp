#pragma once

// The one place the process reads time from. Everything that depends on the
// current date or on elapsed time goes through here so that tests can pin or
// move the clock with ScopedFakeClock.

#include <chrono>
#include <cstdint>
#include <string>

namespace sdk_core::clock {

using TimePoint = std::chrono::system_clock::time_point;
using MonotonicPoint = std::chrono::steady_clock::time_point;

// Current instant (wall clock).
TimePoint now() noexcept;

// The machine's UTC offset at `when`, as the C library sees it (honours TZ).
std::chrono::seconds local_offset(TimePoint when) noexcept;

// For time-outs and intervals.
MonotonicPoint monotonic_now() noexcept;

// An instant broken down at a given UTC offset.
struct CivilTime {
    int year = 1970;
    int month = 1;  // 1..12
    int day = 1;    // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    std::int64_t nanos = 0;  // 0..999'999'999
    std::chrono::seconds offset{0};
};

CivilTime time_at_offset(TimePoint when, std::chrono::seconds offset) noexcept;
CivilTime local_time(TimePoint when) noexcept;

// "%Y%m%d" of the given broken-down date.
std::string date_compact(const CivilTime& t);

// "%Y%m%d" of today at the local offset, at a fixed offset, and in UTC.
std::string local_date_compact();
std::string date_compact_at_offset(std::chrono::seconds offset);
std::string utc_date_compact();

// Test replacement: while alive, now(), local_offset() and monotonic_now()
// return the values held here instead of the machine's. The previous clock
// (real or an outer fake) comes back on destruction, so instances must be
// destroyed in reverse order of creation. Other threads may read the clock
// at any time.
class ScopedFakeClock {
public:
    explicit ScopedFakeClock(TimePoint now, std::chrono::seconds local_offset = std::chrono::seconds{0});
    ~ScopedFakeClock();

    ScopedFakeClock(const ScopedFakeClock&) = delete;
    ScopedFakeClock& operator=(const ScopedFakeClock&) = delete;

    void set_now(TimePoint now);
    void set_local_offset(std::chrono::seconds offset);
    // Moves both the wall clock and the monotonic clock forward by `d`.
    void advance(std::chrono::nanoseconds d);

private:
    struct Saved {
        bool active;
        TimePoint now;
        std::chrono::seconds offset;
        MonotonicPoint mono;
    };
    Saved previous_;
};

}  // namespace sdk_core::clock
