/*
 * Checks the clock layer's fake time and its date and offset helpers. Each case installs a
 * ScopedFakeClock with a UTC instant and a local offset, then reads the results back through
 * local_date_compact, utc_date_compact, date_compact_at_offset, time_at_offset and
 * local_offset(now()). Fake clocks nest, and on scope exit each one puts back the clock it
 * replaced. Once none is left, now() and monotonic_now() follow the system and steady clocks
 * again. The last test drives the real offset path by setting TZ with setenv and tzset, then
 * restores the caller's TZ.
 */
#include "clock/clock.hpp"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace clock_test {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;
namespace clk = sdk_core::clock;

// Midnight UTC of ymd plus since_midnight. duration_cast truncates since_midnight toward zero to
// TimePoint's own tick before the addition.
clk::TimePoint utc(year_month_day ymd, nanoseconds since_midnight = 0ns) {
    return clk::TimePoint{sys_days{ymd}} + duration_cast<clk::TimePoint::duration>(since_midnight);
}

TEST(ClockTest, LocalDateFollowsFakeInstantAndOffset) {
    struct Case {
        clk::TimePoint instant;
        seconds offset;
        const char* local_date;
        const char* utc_date;
    };
    // Each row gives the expected local and UTC dates for an instant and offset. For example,
    // 2024-02-28 23:59 UTC plus 1min is 00:00 local on 2024-02-29, which checks that the leap day
    // comes out.
    const Case cases[] = {
        {utc(2024y / May / 2, 1h + 30min), 8h, "20240502", "20240502"},
        {utc(2024y / May / 2, 16h), 8h, "20240503", "20240502"},                  // local midnight at +08:00
        {utc(2024y / January / 1, 3h), -5h, "20231231", "20240101"},              // west of UTC, back a day
        {utc(2024y / February / 28, 23h + 59min), 1min, "20240229", "20240228"},  // leap day
    };
    for (const auto& c : cases) {
        // The fake clock lives for one iteration only, so each case starts from its own instant
        // and offset and none leaks into the next.
        clk::ScopedFakeClock fake(c.instant, c.offset);
        EXPECT_EQ(clk::local_date_compact(), c.local_date);
        EXPECT_EQ(clk::utc_date_compact(), c.utc_date);
        // Offsets are read for the faked now(), and the fake's offset is returned, not the
        // machine's.
        EXPECT_EQ(clk::local_offset(clk::now()), c.offset);
    }
}

TEST(ClockTest, DateAtUtcPlus8AcrossUtcDayBoundary) {
    struct Case {
        clk::TimePoint instant;
        const char* date;
    };
    // The boundary for +8h is 16:00 UTC. One nanosecond before it is still the 2nd, and 16:00
    // exactly is the 3rd. 2024-12-31 16:00 UTC rolls both the day and the year, to 20250101.
    const Case cases[] = {
        {utc(2024y / May / 2, 15h + 59min + 59s + 999'999'999ns), "20240502"},
        {utc(2024y / May / 2, 16h), "20240503"},
        {utc(2024y / May / 2, 23h + 59min + 59s), "20240503"},
        {utc(2024y / May / 3), "20240503"},
        {utc(2024y / December / 31, 16h), "20250101"},
    };
    for (const auto& c : cases) {
        // The machine's own offset must not matter.
        clk::ScopedFakeClock fake(c.instant, -7h);
        EXPECT_EQ(clk::date_compact_at_offset(8h), c.date);
    }
}

TEST(ClockTest, TimeAtOffsetBreaksDownFields) {
    // 01:30:15 UTC plus 8h30m is 10:00:15 local on the same day, and the sub-second part is
    // carried unchanged.
    const auto t = clk::time_at_offset(utc(2024y / May / 2, 1h + 30min + 15s + 123'456'700ns), 8h + 30min);
    EXPECT_EQ(t.year, 2024);
    EXPECT_EQ(t.month, 5);
    EXPECT_EQ(t.day, 2);
    EXPECT_EQ(t.hour, 10);
    EXPECT_EQ(t.minute, 0);
    EXPECT_EQ(t.second, 15);
    EXPECT_EQ(t.nanos, 123'456'700);
    EXPECT_EQ(t.offset, 8h + 30min);

    // Before the epoch the sub-second part still counts forward within the second.
    const auto before = clk::time_at_offset(clk::TimePoint{} - 1ns, 0s);
    // date_compact formats the broken-down fields, so here it yields the day before the epoch.
    EXPECT_EQ(clk::date_compact(before), "19691231");
    EXPECT_EQ(before.hour, 23);
    EXPECT_EQ(before.second, 59);
    EXPECT_EQ(before.nanos, 999'999'999);
}

TEST(ClockTest, FakeClockAdvancesAndRestores) {
    const auto start = utc(2024y / May / 2, 12h);
    {
        clk::ScopedFakeClock outer(start, 8h);
        const auto mono0 = clk::monotonic_now();
        // advance moves wall time and monotonic time by the same 90s, as the next two checks show.
        outer.advance(90s);
        EXPECT_EQ(clk::now(), start + 90s);
        EXPECT_EQ(clk::monotonic_now() - mono0, 90s);
        {
            // The inner fake replaces both instant and offset while it lives. Its destructor
            // brings back the outer values, including the 90s already advanced.
            clk::ScopedFakeClock inner(start + 3 * 24h, -3h);
            EXPECT_EQ(clk::now(), start + 3 * 24h);
            EXPECT_EQ(clk::local_offset(clk::now()), -3h);
        }
        EXPECT_EQ(clk::now(), start + 90s);
        EXPECT_EQ(clk::local_offset(clk::now()), 8h);
        // The inner clock's lifetime leaves the outer monotonic reading where it was.
        EXPECT_EQ(clk::monotonic_now() - mono0, 90s);
    }
    // Real clocks again: wall time is near the system's and monotonic time moves.
    EXPECT_LT(abs(clk::now() - system_clock::now()), 5s);
    EXPECT_LT(abs(clk::monotonic_now() - steady_clock::now()), 5s);
}

TEST(ClockTest, RealLocalOffsetHonoursTz) {
    // The old TZ is copied into a string because a later setenv may overwrite the memory getenv
    // pointed at.
    const char* old = std::getenv("TZ");
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    struct Case {
        const char* tz;
        seconds offset;
    };
    // POSIX TZ strings: the sign is the opposite of the UTC offset.
    const Case cases[] = {{"<+0530>-5:30", 5h + 30min}, {"<-03>3", -3h}, {"UTC0", 0s}};
    for (const auto& c : cases) {
        setenv("TZ", c.tz, 1);
        // tzset makes the C library reread TZ. Without it, local conversions could keep the
        // previous zone.
        tzset();
        EXPECT_EQ(clk::local_offset(clk::now()), c.offset) << c.tz;
    }
    if (saved) {
        setenv("TZ", saved->c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    // Rereads the restored TZ so that later tests see the original zone.
    tzset();
}

}  // namespace
}  // namespace clock_test
