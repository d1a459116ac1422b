/*
 * Writes formatted log lines to a file named by a fixed prefix plus the local compact date,
 * opening a new file whenever that date text differs from the one the open file was opened for.
 * sink_it_ filters by record target, formats the line, reopens when needed, then writes and
 * flushes it. Any failure closes the handle, so the next line tries a fresh open, and is reported
 * on stderr instead of reaching the caller.
 */
#include "logging/dated_file_sink.hpp"

#include <cerrno>
#include <cstdio>
#include <exception>
#include <system_error>

#include <fmt/format.h>

#include "clock/clock.hpp"
#include "logging/line_format.hpp"

namespace sdk_core::logging {
namespace {

// Builds the whole report first so stderr gets a single write; if formatting or allocation throws,
// a fixed short text is written instead, which keeps this noexcept.
void report_failure(const spdlog::details::log_msg& msg, const char* what) noexcept {
    try {
        const std::string text = fmt::format(
            "Error performing logging.\n\tattempted to log: {}\n\trecord: level={} target={}\n\tlogging error: {}\n",
            msg.payload, level_text(msg.level), msg.logger_name, what);
        std::fwrite(text.data(), 1, text.size(), stderr);
    } catch (...) {
        std::fputs("Error performing logging.\n", stderr);
    }
}

}  // namespace

DatedFileSink::DatedFileSink(std::string prefix, TargetFilter filter, std::unique_ptr<spdlog::formatter> formatter)
    : spdlog::sinks::base_sink<std::mutex>(std::move(formatter)),
      prefix_(std::move(prefix)),
      filter_(std::move(filter)) {
    try {
        // A failed open leaves open_suffix_ empty, which makes the first sink_it_ call open again.
        open_for(clock::local_date_compact());
    } catch (const std::exception&) {
        // Retried at the first line.
    }
}

void DatedFileSink::open_for(const std::string& suffix) {
    // Closing first means a failed open below leaves no handle and an empty suffix.
    close();
    const std::string name = prefix_ + suffix;
    // "e", close-on-exec: a program the process starts must not hold the log file.
    std::FILE* f = std::fopen(name.c_str(), "abe");
    if (f == nullptr) {
        // errno is copied before the message is built, because that allocation could change it.
        const int err = errno;
        throw std::system_error(err, std::generic_category(), "cannot open " + name);
    }
    file_.reset(f);
    open_suffix_ = suffix;
}

void DatedFileSink::close() noexcept {
    file_.reset();
    open_suffix_.clear();
}

void DatedFileSink::sink_it_(const spdlog::details::log_msg& msg) {
    // Checked here as well, so a line logged straight into this sink still obeys the filter.
    if (!filter_.accepts(std::string_view(msg.logger_name.data(), msg.logger_name.size()))) {
        return;
    }
    try {
        spdlog::memory_buf_t line;
        formatter_->format(msg, line);
        const std::string suffix = clock::local_date_compact();
        // An empty suffix means no file is open, either at start or after a failure closed it.
        if (open_suffix_.empty() || suffix != open_suffix_) {
            open_for(suffix);
        }
        if (std::fwrite(line.data(), 1, line.size(), file_.get()) != line.size() || std::fflush(file_.get()) != 0) {
            const int err = errno;
            throw std::system_error(err, std::generic_category(), "cannot write " + prefix_ + open_suffix_);
        }
    } catch (const std::exception& e) {
        // Drop the handle so the next line starts with a fresh open.
        close();
        report_failure(msg, e.what());
    } catch (...) {
        close();
        report_failure(msg, "unknown error");
    }
}

void DatedFileSink::flush_() {
    // Every line is flushed when written; nothing is pending here.
    if (file_) std::fflush(file_.get());
}

}  // namespace sdk_core::logging
