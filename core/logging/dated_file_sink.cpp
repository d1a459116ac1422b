#include "logging/dated_file_sink.hpp"

#include <cstdio>
#include <exception>

#include <fmt/format.h>

#include "clock/clock.hpp"
#include "logging/line_format.hpp"

namespace sdk_core::logging {
namespace {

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
        open_for(clock::local_date_compact());
    } catch (const std::exception&) {
        // Retried at the first line.
    }
}

void DatedFileSink::open_for(const std::string& suffix) {
    open_suffix_.clear();
    file_.open(prefix_ + suffix);  // appends; closes the former file first
    open_suffix_ = suffix;
}

void DatedFileSink::sink_it_(const spdlog::details::log_msg& msg) {
    if (!filter_.accepts(std::string_view(msg.logger_name.data(), msg.logger_name.size()))) {
        return;
    }
    try {
        spdlog::memory_buf_t line;
        formatter_->format(msg, line);
        const std::string suffix = clock::local_date_compact();
        if (open_suffix_.empty() || suffix != open_suffix_) {
            open_for(suffix);
        }
        file_.write(line);
        file_.flush();
    } catch (const std::exception& e) {
        // Drop the handle so the next line starts with a fresh open.
        file_.close();
        open_suffix_.clear();
        report_failure(msg, e.what());
    } catch (...) {
        file_.close();
        open_suffix_.clear();
        report_failure(msg, "unknown error");
    }
}

void DatedFileSink::flush_() {
    if (!open_suffix_.empty()) {
        try {
            file_.flush();
        } catch (const std::exception&) {
            // Every line is flushed when written; nothing is pending here.
        }
    }
}

}  // namespace sdk_core::logging
