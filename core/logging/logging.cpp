/*
 * Holds the process-wide log outputs behind a mutex-guarded shared pointer and routes records to
 * them. A record passes three gates: the atomic max_level for a cheap early exit, the installed
 * LevelFilter that gives the verbose target its own limit, and each sink's target filter.
 * setup_logging builds the three dated sinks and installs them once, publishing max_level only
 * after they are in place. The fork steps take the outputs mutex and then every sink's lock, and
 * release them in reverse order.
 */
#include "logging/logging.hpp"

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

#include <spdlog/details/log_msg.h>

#include "clock/clock.hpp"
#include "logging/dated_file_sink.hpp"
#include "logging/line_format.hpp"
#include "runtime/fork_gate.hpp"

namespace sdk_core::logging {

// -1 is below every Level value, so enabled() rejects all records until setup_logging stores a
// real limit.
std::atomic<int> detail::max_level{-1};

namespace {

constexpr std::string_view kVerboseTarget = "overly-verbose-target";

spdlog::level::level_enum to_spdlog(Level level) noexcept {
    switch (level) {
        case Level::Error:
            return spdlog::level::err;
        case Level::Warn:
            return spdlog::level::warn;
        case Level::Info:
            return spdlog::level::info;
        case Level::Debug:
            return spdlog::level::debug;
        case Level::Trace:
            break;
    }
    return spdlog::level::trace;
}

// "overly-verbose-target::x" matches but "overly-verbose-targetx" does not, because the prefix
// must either end the string or be followed by "::".
bool is_verbose_target(std::string_view target) noexcept {
    // The target itself and anything nested below it ("...::sub").
    return target.substr(0, kVerboseTarget.size()) == kVerboseTarget &&
           (target.size() == kVerboseTarget.size() || target.substr(kVerboseTarget.size(), 2) == "::");
}

struct LevelFilter {
    Level general;
    Level verbose_target;

    // Levels grow more detailed from Error (0) to Trace (4), so verbosity 0 keeps Info and coarser
    // in general, but only Warn and coarser for the verbose target.
    static LevelFilter from_verbosity(unsigned verbosity) noexcept {
        switch (verbosity) {
            case 0:
                return {Level::Info, Level::Warn};
            case 1:
                return {Level::Debug, Level::Info};
            case 2:
                return {Level::Debug, Level::Debug};
            default:
                return {Level::Trace, Level::Trace};
        }
    }

    // The larger enum value is the more detailed level. For verbosity 0 that is Info, so max_level
    // becomes 2 and Debug records stop at enabled().
    Level most_detailed() const noexcept { return general > verbose_target ? general : verbose_target; }

    bool allows(Level level, std::string_view target) const noexcept {
        return level <= (is_verbose_target(target) ? verbose_target : general);
    }
};

struct Outputs {
    LevelFilter filter;
    std::vector<std::shared_ptr<DatedFileSink>> sinks;
};

// A mutex rather than std::atomic<std::shared_ptr>: libstdc++ 12 releases that type's internal
// lock after a load with relaxed order, leaving the load's read unordered with a later store.
std::mutex g_outputs_mutex;
std::shared_ptr<const Outputs> g_outputs;

// The copy is taken under the lock and keeps the outputs and their sinks alive for the whole
// write, even if they are uninstalled meanwhile.
std::shared_ptr<const Outputs> current_outputs() {
    std::lock_guard lock(g_outputs_mutex);
    return g_outputs;
}

// The outputs mutex is taken first so the sink list cannot be swapped while each sink's lock is
// taken; release unlocks the sinks before this mutex.
void hold_outputs_for_fork() {
    g_outputs_mutex.lock();
    if (g_outputs)
        for (const auto& sink : g_outputs->sinks) sink->hold_for_fork();
}

void release_outputs_after_fork() {
    if (g_outputs)
        for (const auto& sink : g_outputs->sinks) sink->release_after_fork();
    g_outputs_mutex.unlock();
}

}  // namespace

// The same release function fills both remaining steps.
const runtime::ForkSteps log_files_fork_steps{&hold_outputs_for_fork, &release_outputs_after_fork,
                                              &release_outputs_after_fork};

namespace {

// A fork that did not wait for every thread of ours to leave its OpenSSL or time-zone call: its
// child may wait for ever on a lock that one of them held.
void report_busy_fork(int busy, std::chrono::milliseconds waited) {
    warn("sdk_core::runtime::fork_gate", "a fork went on after {} ms while {} thread(s) of the SDK were still busy",
         waited.count(), busy);
}
// The comma expression runs the registration during static initialization; the bool only carries
// it.
const bool busy_forks_reported = (runtime::report_busy_forks_with(&report_busy_fork), true);

}  // namespace

void write(Level level, std::string_view target, std::string_view message) noexcept {
    if (!enabled(level, target)) {
        return;
    }
    const auto outputs = current_outputs();
    // Null is possible for a record that passed enabled() just as reset_logging_for_testing
    // cleared the outputs.
    if (!outputs || !outputs->filter.allows(level, target)) {
        return;
    }
    // The target becomes the record's logger name, which each sink's TargetFilter compares.
    const spdlog::details::log_msg msg(clock::now(), spdlog::source_loc{}, target, to_spdlog(level), message);
    for (const auto& sink : outputs->sinks) {
        if (!sink->accepts(target)) continue;
        try {
            sink->log(msg);
        } catch (...) {
            // The sinks report their own failures; nothing may reach the caller.
        }
    }
}

void detail::write_formatted(Level level, std::string_view target, fmt::string_view format,
                             fmt::format_args args) noexcept {
    try {
        const std::string message = fmt::vformat(format, args);
        write(level, target, message);
    } catch (...) {
        // A failing formatter or allocation loses this record only.
    }
}

std::optional<std::string> setup_logging(unsigned verbosity) noexcept {
    try {
        std::error_code ec;
        std::filesystem::create_directories("log", ec);
        if (ec) {
            return "cannot create directory ./log: " + ec.message();
        }

        auto outputs = std::make_shared<Outputs>();
        outputs->filter = LevelFilter::from_verbosity(verbosity);
        // Constructing the sinks creates today's files even when the install
        // below fails.
        outputs->sinks.push_back(std::make_shared<DatedFileSink>("./log/program.log.",
                                                                 TargetFilter{TargetFilter::Mode::AllBut, "notify"},
                                                                 std::make_unique<Base64LineFormatter>()));
        outputs->sinks.push_back(std::make_shared<DatedFileSink>("./log/client.log.",
                                                                 TargetFilter{TargetFilter::Mode::Only, "client"},
                                                                 std::make_unique<PlainLineFormatter>()));
        outputs->sinks.push_back(std::make_shared<DatedFileSink>("./log/notify.log.",
                                                                 TargetFilter{TargetFilter::Mode::Only, "notify"},
                                                                 std::make_unique<PlainLineFormatter>()));

        const int max = static_cast<int>(outputs->filter.most_detailed());
        {
            std::lock_guard lock(g_outputs_mutex);
            // On a second call the sinks just built are discarded, but their files have already
            // been opened and created.
            if (g_outputs) return std::string("a logger is already installed");
            g_outputs = std::move(outputs);
        }
        // Stored only after the install, so a record that passes enabled() finds outputs present
        // unless they are reset.
        detail::max_level.store(max, std::memory_order_relaxed);
        return std::nullopt;
    } catch (const std::exception& e) {
        return std::string("cannot set up logging: ") + e.what();
    } catch (...) {
        return std::string("cannot set up logging");
    }
}

void reset_logging_for_testing() noexcept {
    detail::max_level.store(-1, std::memory_order_relaxed);
    std::shared_ptr<const Outputs> dropped;
    {
        std::lock_guard lock(g_outputs_mutex);
        // Swapping moves this reference into a local, so the outputs and their files are released
        // when dropped leaves scope, after the lock is already gone.
        dropped.swap(g_outputs);
    }
}

}  // namespace sdk_core::logging
