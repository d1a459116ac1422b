/*
 * Tests the logging set-up, the routing of records and the line formats. setup_logging(verbosity)
 * returns nullopt on success or an error text. After it, each record goes to a program file, where
 * every line is one base64-encoded record that includes its target. Records with target client or
 * notify also go to a client or notify file as plain lines without the target. File names end in
 * the local date. The LoggingTest fixture gives each test a fresh temporary working directory and
 * a fake clock pinned at kStart, and it resets the process-wide logger before and after every
 * test.
 */
#include "logging/logging.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "clock/clock.hpp"
#include "logging/line_format.hpp"
#include "support/log_capture.hpp"

namespace logging_test {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace clk = sdk_core::clock;
namespace lg = sdk_core::logging;

// 2024-05-02 09:30:15.123456700 at +08:00.
const clk::TimePoint kStart = clk::TimePoint{sys_days{2024y / May / 2}} + 1h + 30min + 15s + 123'456'700ns;
// kStart is 01:30:15 UTC; adding this offset gives the 09:30:15 local time shown in kTime.
constexpr auto kOffset = 8h;
constexpr const char* kTime = "2024-05-02 09:30:15.123456700 +08:00";

// Binary mode avoids newline translation, and getline strips each '\n'. A file that does not exist
// simply yields no lines.
std::vector<std::string> read_lines(const fs::path& path) {
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// A record that fails to decode becomes a marker holding the raw text, so comparisons fail visibly
// instead of throwing.
std::string base64_decode(const std::string& text) {
    return qev_test::base64_decode(text).value_or("<invalid base64: " + text + ">");
}

// date is the yyyymmdd suffix of the file name. Each line of the program file is one base64
// record, decoded here.
std::vector<std::string> program_records(const std::string& date) {
    std::vector<std::string> records;
    for (const auto& line : read_lines("log/program.log." + date)) {
        records.push_back(base64_decode(line));
    }
    return records;
}

bool contains(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

// Each test runs in its own empty working directory with a pinned clock and
// no logger installed, whatever ran before.
class LoggingTest : public ::testing::Test {
protected:
    // The logger is reset first so one left by an earlier test cannot write here. mkdtemp fills in
    // the XXXXXX of the template in place. Changing the working directory makes the relative log/
    // paths land inside the temporary directory.
    void SetUp() override {
        lg::reset_logging_for_testing();
        old_cwd_ = fs::current_path();
        std::string tmpl = (fs::temp_directory_path() / "logging_test_XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        fs::current_path(dir_);
        fake_.emplace(kStart, kOffset);
    }

    // Teardown undoes SetUp in reverse: it drops the logger and the fake clock, then leaves the
    // directory before removing it. remove_all takes an error_code so that a failed removal cannot
    // throw from teardown.
    void TearDown() override {
        lg::reset_logging_for_testing();
        fake_.reset();
        fs::current_path(old_cwd_);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    fs::path old_cwd_;
    fs::path dir_;
    // Kept optional so SetUp can construct the clock and TearDown can destroy it, while tests move
    // time through fake_->.
    std::optional<clk::ScopedFakeClock> fake_;
};

// Before set-up, records are dropped and even Error is disabled. Set-up itself creates all three
// of today's files, empty, before any line is written.
TEST_F(LoggingTest, SetupCreatesTodaysFilesBeforeAnyLine) {
    lg::info("some::target", "{}", "before setup");  // goes nowhere
    EXPECT_FALSE(lg::enabled(lg::Level::Error));

    ASSERT_EQ(lg::setup_logging(2), std::nullopt);
    for (const char* name : {"program", "client", "notify"}) {
        const fs::path file = fs::path("log") / (std::string(name) + ".log.20240502");
        ASSERT_TRUE(fs::is_regular_file(file)) << file;
        EXPECT_EQ(fs::file_size(file), 0u) << file;
    }
}

TEST_F(LoggingTest, RoutesRecordsByTarget) {
    ASSERT_EQ(lg::setup_logging(2), std::nullopt);
    struct Case {
        const char* target;
        bool program, client, notify;
    };
    // A client record goes to both program and client, and a notify record goes to notify only.
    // Any other target goes to program only.
    const Case cases[] = {
        {"client", true, true, false},
        {"notify", false, false, true},
        {"some::target", true, false, false},
        {"notify::sub", true, false, false},  // only the exact target is special
    };
    for (const auto& c : cases) {
        lg::info(c.target, "msg for {}", c.target);
    }
    const auto program = program_records("20240502");
    const auto client = read_lines("log/client.log.20240502");
    const auto notify = read_lines("log/notify.log.20240502");
    for (const auto& c : cases) {
        const std::string msg = std::string("msg for ") + c.target;
        // Plain files drop the target, giving [time LEVEL] message. Program records put the target
        // after the level.
        const std::string plain = std::string("[") + kTime + " INFO] " + msg;
        EXPECT_EQ(contains(program, std::string("[") + kTime + " INFO " + c.target + "] " + msg), c.program)
            << c.target;
        EXPECT_EQ(contains(client, plain), c.client) << c.target;
        EXPECT_EQ(contains(notify, plain), c.notify) << c.target;
    }
    // The three program records come from client, some::target and notify::sub; the notify record
    // is absent.
    EXPECT_EQ(program.size(), 3u);
    EXPECT_EQ(client.size(), 1u);
    EXPECT_EQ(notify.size(), 1u);
}

TEST_F(LoggingTest, LinesHaveExactForm) {
    ASSERT_EQ(lg::setup_logging(2), std::nullopt);
    lg::info("some::target", "{}", "message");
    lg::error("client", "{} {}", "code", 42);
    // Braces inside an argument are written literally. This warn goes to notify only, which is why
    // program holds three lines.
    lg::warn("notify", "{}", "ünïcode {x}");
    lg::debug("some::target", "{}", "");

    const auto program = read_lines("log/program.log.20240502");
    ASSERT_EQ(program.size(), 3u);
    // Pins the stored text exactly, padding included, as well as its decoded form checked below.
    EXPECT_EQ(program[0], "WzIwMjQtMDUtMDIgMDk6MzA6MTUuMTIzNDU2NzAwICswODowMCBJTkZPIHNvbWU6OnRhcmdldF0gbWVzc2FnZQ==");
    EXPECT_EQ(base64_decode(program[0]), std::string("[") + kTime + " INFO some::target] message");
    EXPECT_EQ(base64_decode(program[1]), std::string("[") + kTime + " ERROR client] code 42");
    EXPECT_EQ(base64_decode(program[2]), std::string("[") + kTime + " DEBUG some::target] ");
    EXPECT_EQ(read_lines("log/client.log.20240502"),
              std::vector<std::string>{std::string("[") + kTime + " ERROR] code 42"});
    EXPECT_EQ(read_lines("log/notify.log.20240502"),
              std::vector<std::string>{std::string("[") + kTime + " WARN] ünïcode {x}"});
}

// The fraction is omitted when zero. Otherwise it takes 3, 6 or 9 digits, the fewest that hold it:
// 5 ms gives .005, 1 µs gives .000001, 123456700 ns keeps all nine. The offset prints as ±HH:MM,
// with :SS only when seconds are nonzero. A negative offset can move the date back: 01:30:15 minus
// 5h is 20:30:15 on the previous day.
TEST(LineFormatTest, TimeFieldFractionAndOffsetForms) {
    struct Case {
        nanoseconds sub;
        seconds offset;
        const char* expected;
    };
    const auto base = clk::TimePoint{sys_days{2024y / May / 2}} + 1h + 30min + 15s;
    const Case cases[] = {
        {0ns, 8h, "2024-05-02 09:30:15 +08:00"},
        {123'000'000ns, 8h, "2024-05-02 09:30:15.123 +08:00"},
        {5'000'000ns, 8h, "2024-05-02 09:30:15.005 +08:00"},
        {123'456'000ns, 8h, "2024-05-02 09:30:15.123456 +08:00"},
        {1'000ns, 8h, "2024-05-02 09:30:15.000001 +08:00"},
        {123'456'700ns, 8h, "2024-05-02 09:30:15.123456700 +08:00"},
        {1ns, 8h, "2024-05-02 09:30:15.000000001 +08:00"},
        {0ns, 0s, "2024-05-02 01:30:15 +00:00"},
        {0ns, -5h, "2024-05-01 20:30:15 -05:00"},
        {0ns, 5h + 45min, "2024-05-02 07:15:15 +05:45"},
        {0ns, -30min, "2024-05-02 01:00:15 -00:30"},
        {0ns, 1h + 2min + 3s, "2024-05-02 02:32:18 +01:02:03"},
        {0ns, -(3h + 25min + 7s), "2024-05-01 22:05:08 -03:25:07"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lg::format_time_field(clk::time_at_offset(base + c.sub, c.offset)), c.expected);
    }
}

// The program file keeps the record as one base64 line, newline included. The client file gets the
// raw text, so the second part becomes its own line without a prefix.
TEST_F(LoggingTest, LineBreakKeepsOneProgramLine) {
    ASSERT_EQ(lg::setup_logging(2), std::nullopt);
    lg::info("client", "{}", "first\nsecond");
    const auto program = read_lines("log/program.log.20240502");
    ASSERT_EQ(program.size(), 1u);
    EXPECT_EQ(base64_decode(program[0]), std::string("[") + kTime + " INFO client] first\nsecond");
    EXPECT_EQ(read_lines("log/client.log.20240502"),
              (std::vector<std::string>{std::string("[") + kTime + " INFO] first", "second"}));
}

// Verbosity 0 enables up to Info, 1 and 2 up to Debug, and 3 or more up to Trace. The target
// overly-verbose-target and its :: children are held one or two levels lower (Warn at 0, Info at
// 1), and from verbosity 2 they follow the global level. overly-verbose-targets is a different
// target and is not held back.
TEST_F(LoggingTest, VerbosityFiltersByLevelAndTarget) {
    struct Probe {
        const char* target;
        lg::Level level;
        bool written;
    };
    struct Case {
        unsigned verbosity;
        lg::Level max;
        std::vector<Probe> probes;
    };
    using L = lg::Level;
    const Case cases[] = {
        {0,
         L::Info,
         {{"a::b", L::Info, true},
          {"a::b", L::Debug, false},
          {"overly-verbose-target", L::Warn, true},
          {"overly-verbose-target", L::Info, false},
          {"overly-verbose-target::inner", L::Info, false},
          {"overly-verbose-targets", L::Info, true}}},
        {1,
         L::Debug,
         {{"a::b", L::Debug, true},
          {"a::b", L::Trace, false},
          {"overly-verbose-target", L::Info, true},
          {"overly-verbose-target", L::Debug, false}}},
        {2, L::Debug, {{"a::b", L::Debug, true}, {"a::b", L::Trace, false}, {"overly-verbose-target", L::Debug, true}}},
        {3, L::Trace, {{"a::b", L::Trace, true}, {"overly-verbose-target", L::Trace, true}}},
        {1000, L::Trace, {{"a::b", L::Trace, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.verbosity);
        // Each case installs a fresh logger and deletes the earlier case's files, so earlier
        // probes cannot be found.
        lg::reset_logging_for_testing();
        fs::remove_all("log");
        ASSERT_EQ(lg::setup_logging(c.verbosity), std::nullopt);
        EXPECT_TRUE(lg::enabled(c.max));
        if (c.max != L::Trace) {
            // Relies on Level values rising toward more verbose levels: the level just past the
            // maximum must be disabled.
            EXPECT_FALSE(lg::enabled(static_cast<L>(static_cast<int>(c.max) + 1)));
        }
        for (std::size_t i = 0; i < c.probes.size(); ++i) {
            // Each message ends with the probe's index, so each record can be matched to its row
            // by target and index.
            lg::write(c.probes[i].level, c.probes[i].target, "probe " + std::to_string(i));
        }
        const auto program = program_records("20240502");
        for (std::size_t i = 0; i < c.probes.size(); ++i) {
            const bool found = std::any_of(program.begin(), program.end(), [&](const std::string& r) {
                return r.ends_with(std::string(c.probes[i].target) + "] probe " + std::to_string(i));
            });
            EXPECT_EQ(found, c.probes[i].written)
                << c.probes[i].target << " level " << static_cast<int>(c.probes[i].level);
        }
    }
}

// Counts how often fmt formats it, showing whether a record's arguments were formatted at all.
struct FormatProbe {
    int* calls;
};

}  // namespace
}  // namespace logging_test

// The specialization is declared in the global scope, outside the anonymous namespaces. It
// delegates to the string_view formatter, so it prints probe and counts one call per format.
template <>
struct fmt::formatter<logging_test::FormatProbe> : fmt::formatter<std::string_view> {
    template <typename FormatContext>
    auto format(const logging_test::FormatProbe& p, FormatContext& ctx) const {
        ++*p.calls;
        return fmt::formatter<std::string_view>::format("probe", ctx);
    }
};

namespace logging_test {
namespace {

// Neither a record with no logger nor a trace record at verbosity 2 formats its arguments. The
// debug record is formatted exactly once, although it is written only to the program file.
TEST_F(LoggingTest, DisabledRecordsAreNotFormatted) {
    int calls = 0;
    lg::error("a::b", "{}", FormatProbe{&calls});  // no logger yet
    EXPECT_EQ(calls, 0);

    ASSERT_EQ(lg::setup_logging(2), std::nullopt);
    lg::trace("a::b", "{}", FormatProbe{&calls});
    EXPECT_EQ(calls, 0);
    lg::debug("a::b", "{}", FormatProbe{&calls});
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(program_records("20240502"), std::vector<std::string>{std::string("[") + kTime + " DEBUG a::b] probe"});
}

// The second call returns a non-empty error. The debug record still being written shows the
// verbosity 2 configuration remains. A single line in each file shows no second set of outputs was
// added.
TEST_F(LoggingTest, SecondSetupFailsAndKeepsFirstLogger) {
    ASSERT_EQ(lg::setup_logging(2), std::nullopt);
    const auto second = lg::setup_logging(0);
    ASSERT_TRUE(second.has_value());
    EXPECT_FALSE(second->empty());

    // Still the first configuration (debug kept), and each record written once.
    lg::debug("client", "{}", "once");
    EXPECT_EQ(program_records("20240502"), std::vector<std::string>{std::string("[") + kTime + " DEBUG client] once"});
    EXPECT_EQ(read_lines("log/client.log.20240502"),
              std::vector<std::string>{std::string("[") + kTime + " DEBUG] once"});
}

// 15:59:59.900 UTC plus 8h gives 23:59:59.900 local. Advancing 200 ms crosses local midnight to
// 00:00:00.100, so the next record opens the next day's program file.
TEST_F(LoggingTest, NewLocalDateOpensNewFile) {
    // 23:59:59.900 local time.
    fake_->set_now(clk::TimePoint{sys_days{2024y / May / 2}} + 15h + 59min + 59s + 900ms);
    ASSERT_EQ(lg::setup_logging(2), std::nullopt);
    lg::info("a::b", "{}", "before");
    fake_->advance(200ms);
    lg::info("a::b", "{}", "after");

    EXPECT_EQ(program_records("20240502"),
              std::vector<std::string>{"[2024-05-02 23:59:59.900 +08:00 INFO a::b] before"});
    EXPECT_EQ(program_records("20240503"),
              std::vector<std::string>{"[2024-05-03 00:00:00.100 +08:00 INFO a::b] after"});
    EXPECT_FALSE(fs::exists("log/client.log.20240503"));  // no client line that day

    // The jump skips a whole day: no file exists for the skipped date, and the earlier file still
    // holds its single record.
    fake_->advance(48h);
    lg::info("a::b", "{}", "later");
    EXPECT_FALSE(fs::exists("log/program.log.20240504"));
    EXPECT_EQ(program_records("20240505").size(), 1u);
    EXPECT_EQ(program_records("20240503").size(), 1u);
}

// With a regular file named log, set-up returns an error without throwing and installs nothing.
// Logging stays disabled, error records are dropped silently, and the file is left as it was.
TEST_F(LoggingTest, SetupFailsWhenLogIsARegularFile) {
    std::ofstream("log") << "not a directory";
    std::optional<std::string> result;
    EXPECT_NO_THROW(result = lg::setup_logging(2));
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->empty());
    EXPECT_FALSE(lg::enabled(lg::Level::Error));
    EXPECT_NO_THROW(lg::error("a::b", "{}", "dropped"));
    EXPECT_TRUE(fs::is_regular_file("log"));

    // Nothing was installed, so a later set-up can still succeed.
    fs::remove("log");
    EXPECT_EQ(lg::setup_logging(2), std::nullopt);
}

// After the day advances, the next line must open a new file. Replacing the directory with a
// regular file makes that open fail. The failure is reported on standard error with the message,
// the record and the error. There is only one report because an a::b record goes to the program
// file alone. Once the directory is back, the next line opens the file and is written, so a failed
// open is not remembered.
TEST_F(LoggingTest, UnwritableFileReportsOnStderrAndRetries) {
    ASSERT_EQ(lg::setup_logging(2), std::nullopt);
    fake_->advance(24h);  // forces a fresh open for the next line
    fs::remove_all("log");
    std::ofstream("log") << "in the way";

    ::testing::internal::CaptureStderr();
    lg::info("a::b", "{}", "lost line");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("Error performing logging.\n\tattempted to log: lost line\n\trecord: ", 0), 0u) << err;
    EXPECT_NE(err.find("\n\tlogging error: "), std::string::npos) << err;
    EXPECT_EQ(err.find("Error performing logging.", 1), std::string::npos) << err;  // one report: one output wanted it

    fs::remove("log");
    fs::create_directory("log");
    lg::info("a::b", "{}", "kept line");
    const auto records = program_records("20240503");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(records[0].ends_with("INFO a::b] kept line")) << records[0];
}

// The times the calling thread gave up its core to wait: for a sleep, a lock, a disk. Being
// preempted on a busy machine is not counted.
long voluntary_switches() {
    rusage usage{};
    EXPECT_EQ(::getrusage(RUSAGE_THREAD, &usage), 0);
    return usage.ru_nvcsw;
}

// Counts occurrences that do not overlap. part must be non-empty, since an empty one would be
// found at the same spot forever.
std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// A file that cannot be opened costs the caller one attempt per line, never a wait: logging runs
// on the connection's and the order path's threads. Each attempt is seen by its report on standard
// error; a wait between attempts (a sleep before trying again) by the caller's voluntary context
// switches, which no load on the machine adds.
TEST_F(LoggingTest, FailedOpenDoesNotStallTheCaller) {
    // Five lines that each fail at two outputs give ten reports, and each message must appear in
    // exactly two of them.
    ASSERT_EQ(lg::setup_logging(2), std::nullopt);
    fake_->advance(24h);
    fs::remove_all("log");
    std::ofstream("log") << "in the way";

    constexpr int kLines = 5;
    constexpr int kOutputs = 2;  // the program and client files want a "client" line
    ::testing::internal::CaptureStderr();
    const long switches_before = voluntary_switches();
    for (int i = 0; i < kLines; ++i) {
        lg::info("client", "{}", i);
    }
    const long switches = voluntary_switches() - switches_before;
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(count_of(err, "Error performing logging.\n"), std::size_t{kLines * kOutputs}) << err;
    for (int i = 0; i < kLines; ++i) {
        EXPECT_EQ(count_of(err, "attempted to log: " + std::to_string(i) + "\n"), std::size_t{kOutputs}) << err;
    }
    // Fewer than one per failed attempt: a wait before each retry would make several.
    EXPECT_LT(switches, kLines * kOutputs) << "the caller waited";
}

// Four threads each write 200 lines padded to over 100 characters. Lines from concurrent writes
// that interleaved would show up as extra or broken lines. Both lists are sorted because the order
// across threads is not fixed.
TEST_F(LoggingTest, ConcurrentLinesDoNotMix) {
    ASSERT_EQ(lg::setup_logging(2), std::nullopt);
    constexpr int kThreads = 4;
    constexpr int kLines = 200;
    const std::string pad(100, 'x');
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kLines; ++i) {
                lg::info("client", "{}-{}-{}", t, i, pad);
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }

    std::vector<std::string> expected;
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kLines; ++i) {
            expected.push_back(std::string("[") + kTime + " INFO] " + std::to_string(t) + "-" + std::to_string(i) +
                               "-" + pad);
        }
    }
    std::sort(expected.begin(), expected.end());
    auto client = read_lines("log/client.log.20240502");
    std::sort(client.begin(), client.end());
    EXPECT_EQ(client, expected);

    auto program = program_records("20240502");
    for (auto& r : program) {
        const std::string head = std::string("[") + kTime + " INFO client] ";
        ASSERT_TRUE(r.starts_with(head)) << r;
        // Each program record is rewritten into the client file's plain form by dropping the
        // target, so both files are compared against the same expected list.
        r = std::string("[") + kTime + " INFO] " + r.substr(head.size());
    }
    std::sort(program.begin(), program.end());
    EXPECT_EQ(program, expected);
}

}  // namespace
}  // namespace logging_test
