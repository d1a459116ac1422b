#pragma once

// Line layouts of the log files.

#include <memory>
#include <string>

#include <spdlog/formatter.h>

#include "clock/clock.hpp"

namespace sdk_core::logging {

// "YYYY-MM-DD HH:MM:SS[.fff|.ffffff|.fffffffff] +HH:MM[:SS]"; the fraction
// is left out when zero and otherwise uses the shortest of 3/6/9 digits that
// is exact.
std::string format_time_field(const clock::CivilTime& t);

// "ERROR", "WARN", "INFO", "DEBUG" or "TRACE".
const char* level_text(spdlog::level::level_enum level) noexcept;

// "[time LEVEL] message\n"
class PlainLineFormatter final : public spdlog::formatter {
public:
    void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override;
    std::unique_ptr<spdlog::formatter> clone() const override;
};

// base64("[time LEVEL target] message") + "\n": a record stays on one line
// whatever its message contains.
class Base64LineFormatter final : public spdlog::formatter {
public:
    void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override;
    std::unique_ptr<spdlog::formatter> clone() const override;
};

}  // namespace sdk_core::logging
