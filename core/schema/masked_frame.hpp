#pragma once
// Log-line forms of JSON that may hold secrets: the secret values are shown as SecretText::mask,
// everything else as it is.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "schema/json.hpp"

namespace sdk_core::schema {

// `body` as compact JSON with the value at each of `secrets` replaced by SecretText::mask;
// pointers that lead nowhere are skipped.
std::string masked_dump(Json body, std::span<const Json::json_pointer> secrets);

// A received frame (a header value, then a body value) for a log line. A reply carrying the
// market-data authorisation text (/XPSAUTHN/auth of its body) shows that text masked: the header
// and anything after the body as received, the body as masked_dump writes it. Every other frame
// is written as it is; only a frame that names XPSAUTHN is parsed for this.
struct FrameForLog {
    std::string_view text;
};

// The masked form of a frame that names XPSAUTHN (what FrameForLog prints for it).
std::string masked_frame(std::string_view text);

// A received frame (or a text made from one: its body, a reply's debug text, a decoder's text that
// quotes a value of it) for a log line that quotes it without being the line that holds it whole,
// or for a frame that could not be read: it may be of any size, so only its first
// `max_logged_frame_bytes` bytes (masked as FrameForLog does, and never cutting a UTF-8 sequence)
// are written, then "... (<size> bytes)". A shorter text is written whole.
struct FramePrefixForLog {
    std::string_view text;
};
inline constexpr std::size_t max_logged_frame_bytes = 1024;

// What FramePrefixForLog prints.
std::string frame_prefix(std::string_view text);

}  // namespace sdk_core::schema

template <>
struct fmt::formatter<sdk_core::schema::FrameForLog> : fmt::formatter<std::string_view> {
    auto format(const sdk_core::schema::FrameForLog& frame, fmt::format_context& ctx) const {
        if (frame.text.find("XPSAUTHN") == std::string_view::npos)
            return fmt::formatter<std::string_view>::format(frame.text, ctx);
        return fmt::formatter<std::string_view>::format(sdk_core::schema::masked_frame(frame.text), ctx);
    }
};

template <>
struct fmt::formatter<sdk_core::schema::FramePrefixForLog> : fmt::formatter<std::string_view> {
    auto format(const sdk_core::schema::FramePrefixForLog& frame, fmt::format_context& ctx) const {
        return fmt::formatter<std::string_view>::format(sdk_core::schema::frame_prefix(frame.text), ctx);
    }
};
