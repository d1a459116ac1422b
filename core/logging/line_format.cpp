/*
 * Turns log records into text lines made of a civil-time field with a trimmed fraction and a
 * signed UTC offset, a level word, and either the plain message or a Base64 encoding of the whole
 * bracketed line including the target. Both formatters append into spdlog's buffer through back
 * inserters and keep no state, so clone just hands out fresh instances.
 */
#include "logging/line_format.hpp"

#include <cstdint>
#include <cstdlib>
#include <iterator>

#include <fmt/format.h>
#include <openssl/evp.h>

namespace sdk_core::logging {
namespace {

template <typename Out>
void append_time_field(Out out, const clock::CivilTime& t) {
    out = fmt::format_to(out, "{:04d}-{:02d}-{:02d} {:02d}:{:02d}:{:02d}", t.year, t.month, t.day, t.hour, t.minute,
                         t.second);
    // For example, nanos 120000000 is a multiple of 1000000 and prints ".120", 120500000 prints
    // ".120500", and 7 prints ".000000007".
    if (t.nanos != 0) {
        if (t.nanos % 1'000'000 == 0) {
            out = fmt::format_to(out, ".{:03d}", t.nanos / 1'000'000);
        } else if (t.nanos % 1'000 == 0) {
            out = fmt::format_to(out, ".{:06d}", t.nanos / 1'000);
        } else {
            out = fmt::format_to(out, ".{:09d}", t.nanos);
        }
    }
    const std::int64_t total = t.offset.count();
    const std::int64_t mag = total < 0 ? -total : total;
    // The offset is in seconds, and its magnitude is split so the sign comes first: -19800 becomes
    // " -05:30". A seconds part is added only when nonzero, so 3661 gives " +01:01:01".
    out = fmt::format_to(out, " {}{:02d}:{:02d}", total < 0 ? '-' : '+', mag / 3600, mag / 60 % 60);
    if (mag % 60 != 0) {
        out = fmt::format_to(out, ":{:02d}", mag % 60);
    }
}

template <typename Out>
void append_record_time(Out out, const spdlog::details::log_msg& msg) {
    // out is passed by value, which works because a back inserter appends to its container rather
    // than holding a position.
    append_time_field(out, clock::local_time(msg.time));
}

void append_base64(const char* data, std::size_t size, spdlog::memory_buf_t& dest) {
    // Whole 3-byte groups per chunk, so chunk encodings simply concatenate.
    constexpr std::size_t chunk = 3 * 4096;
    // EVP_EncodeBlock writes 4 characters per 3 input bytes plus a terminating NUL, hence the
    // extra byte, and len excludes the NUL. Only the last chunk can end in padding.
    unsigned char encoded[4 * (chunk / 3) + 1];
    while (size > 0) {
        const std::size_t n = size < chunk ? size : chunk;
        const int len = EVP_EncodeBlock(encoded, reinterpret_cast<const unsigned char*>(data), static_cast<int>(n));
        dest.append(reinterpret_cast<const char*>(encoded), reinterpret_cast<const char*>(encoded) + len);
        data += n;
        size -= n;
    }
}

}  // namespace

std::string format_time_field(const clock::CivilTime& t) {
    std::string s;
    append_time_field(std::back_inserter(s), t);
    return s;
}

const char* level_text(spdlog::level::level_enum level) noexcept {
    switch (level) {
        // critical shares ERROR with err; any other value, off included, falls through to TRACE.
        case spdlog::level::critical:
        case spdlog::level::err:
            return "ERROR";
        case spdlog::level::warn:
            return "WARN";
        case spdlog::level::info:
            return "INFO";
        case spdlog::level::debug:
            return "DEBUG";
        default:
            return "TRACE";
    }
}

void PlainLineFormatter::format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) {
    auto out = std::back_inserter(dest);
    *out++ = '[';
    append_record_time(out, msg);
    fmt::format_to(out, " {}] {}\n", level_text(msg.level), msg.payload);
}

std::unique_ptr<spdlog::formatter> PlainLineFormatter::clone() const { return std::make_unique<PlainLineFormatter>(); }

void Base64LineFormatter::format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) {
    spdlog::memory_buf_t line;
    auto out = std::back_inserter(line);
    *out++ = '[';
    append_record_time(out, msg);
    fmt::format_to(out, " {} {}] {}", level_text(msg.level), msg.logger_name, msg.payload);
    // Empty input runs no chunk, and the line is then just the newline pushed below.
    append_base64(line.data(), line.size(), dest);
    dest.push_back('\n');
}

std::unique_ptr<spdlog::formatter> Base64LineFormatter::clone() const {
    return std::make_unique<Base64LineFormatter>();
}

}  // namespace sdk_core::logging
