#pragma once

// Logging facade used by every component. Records carry a level and a target
// (e.g. "sdk_core::transport::websocket_connection"); until setup_logging()
// has succeeded once they go nowhere. Every function here may be called from
// any thread and never throws.

#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "runtime/process_fork.hpp"

namespace sdk_core::logging {

enum class Level { Error, Warn, Info, Debug, Trace };

namespace detail {
// Most detailed level any output keeps, as int(Level); -1 = nothing.
extern std::atomic<int> max_level;
void write_formatted(Level level, std::string_view target, fmt::string_view format, fmt::format_args args) noexcept;
}  // namespace detail

// Cheap pre-check so callers can skip building the message. Only the global
// maximum is consulted; per-target limits are applied by write().
inline bool enabled(Level level, std::string_view /*target*/ = {}) noexcept {
    return static_cast<int>(level) <= detail::max_level.load(std::memory_order_relaxed);
}

void write(Level level, std::string_view target, std::string_view message) noexcept;

// The message is formatted only when the level is enabled. Pass payloads as
// ("{}", payload): the format string is always run through fmt.
template <typename... Args>
void error(std::string_view target, fmt::format_string<Args...> format, Args&&... args) noexcept {
    if (enabled(Level::Error, target)) {
        detail::write_formatted(Level::Error, target, format, fmt::make_format_args(args...));
    }
}

template <typename... Args>
void warn(std::string_view target, fmt::format_string<Args...> format, Args&&... args) noexcept {
    if (enabled(Level::Warn, target)) {
        detail::write_formatted(Level::Warn, target, format, fmt::make_format_args(args...));
    }
}

template <typename... Args>
void info(std::string_view target, fmt::format_string<Args...> format, Args&&... args) noexcept {
    if (enabled(Level::Info, target)) {
        detail::write_formatted(Level::Info, target, format, fmt::make_format_args(args...));
    }
}

template <typename... Args>
void debug(std::string_view target, fmt::format_string<Args...> format, Args&&... args) noexcept {
    if (enabled(Level::Debug, target)) {
        detail::write_formatted(Level::Debug, target, format, fmt::make_format_args(args...));
    }
}

template <typename... Args>
void trace(std::string_view target, fmt::format_string<Args...> format, Args&&... args) noexcept {
    if (enabled(Level::Trace, target)) {
        detail::write_formatted(Level::Trace, target, format, fmt::make_format_args(args...));
    }
}

// A record whose format text is data rather than code (an operation's declared log lines):
// {0}, {1}... name the arguments. A text that does not fit its arguments loses this record only.
template <typename... Args>
void write_format(Level level, std::string_view target, std::string_view format, const Args&... args) noexcept {
    if (enabled(level, target)) {
        detail::write_formatted(level, target, format, fmt::make_format_args(args...));
    }
}

// Creates ./log and installs the process-wide outputs (program, client and
// notify logs, rolled by local date). `verbosity`: 0 = info (warn for the
// noisiest target), 1 = debug (info for it), 2 = debug, anything else = trace.
// Returns an error text when the directory cannot be created or when outputs
// were already installed by an earlier call (those stay as they are).
std::optional<std::string> setup_logging(unsigned verbosity) noexcept;

// The outputs and each log file's lock around a fork: the child writes to the same files.
extern const runtime::ForkSteps log_files_fork_steps;

// Test-only: uninstalls the outputs so the next setup_logging() starts from
// scratch. Never call this from product code.
void reset_logging_for_testing() noexcept;

}  // namespace sdk_core::logging
