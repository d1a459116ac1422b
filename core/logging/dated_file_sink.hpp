#pragma once

// File output whose name is prefix + local date ("%Y%m%d"), switching files
// when the date changes. Each line is flushed before log() returns. Failures
// lose the line, are reported on stderr and never reach the caller.

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <spdlog/sinks/base_sink.h>

namespace sdk_core::logging {

// Which record targets an output accepts.
struct TargetFilter {
    enum class Mode { Only, AllBut };
    Mode mode;
    std::string target;

    bool accepts(std::string_view t) const noexcept { return (t == target) == (mode == Mode::Only); }
};

class DatedFileSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    // Opens today's file right away (creating it); a failure here is silent
    // and the open is retried with the first line.
    DatedFileSink(std::string prefix, TargetFilter filter, std::unique_ptr<spdlog::formatter> formatter);

    // Whether lines of the target go to this file. Asked before log(), it spares a line that
    // goes elsewhere this file's lock, which a thread writing here holds for a whole write.
    bool accepts(std::string_view target) const noexcept { return filter_.accepts(target); }

    // Around a fork: a thread of the parent writing a line would leave the child this file's
    // lock taken for ever (runtime/process_fork.hpp).
    void hold_for_fork() { mutex_.lock(); }
    void release_after_fork() { mutex_.unlock(); }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override;
    void flush_() override;

private:
    // Opens prefix + suffix for appending; throws on failure, leaving no file open.
    void open_for(const std::string& suffix);
    void close() noexcept;

    // A plain stdio handle: a failed open costs one attempt, never a sleep-and-retry on the
    // logging thread, and never recreates a removed directory.
    struct FileCloser {
        void operator()(std::FILE* f) const noexcept { std::fclose(f); }
    };

    std::string prefix_;
    TargetFilter filter_;
    std::unique_ptr<std::FILE, FileCloser> file_;
    std::string open_suffix_;  // empty while no file is open
};

}  // namespace sdk_core::logging
