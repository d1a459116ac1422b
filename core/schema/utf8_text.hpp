#pragma once
// UTF-8 texts the SDK receives, cuts or logs: checking them, reading them leniently and finding
// character boundaries, on Boost.Locale's UTF-8 traits (as quoted_text.hpp's escaping is).
#include <cstddef>
#include <string>
#include <string_view>

namespace sdk_core::schema {

inline constexpr std::string_view replacement_character = "\xEF\xBF\xBD";  // U+FFFD

// Well-formed throughout: no stray or truncated sequence, overlong form, surrogate or code point
// above U+10FFFF.
bool is_utf8(std::string_view text);

// The text with every ill-formed part replaced by U+FFFD, as the Unicode standard recommends: the
// longest start of a sequence that could still have been completed becomes one U+FFFD, and so does
// every other byte that starts none ("\xE4\xB8" gives one, "\xE0\x80" two, "\xED\xA0\x80" three).
std::string lossy_utf8(std::string_view text);

// The first `limit` bytes read as lossy_utf8 reads them: a character cut by the limit becomes one
// U+FFFD.
std::string lossy_utf8_prefix(std::string_view text, std::size_t limit);

// The first `count` characters, counted by the bytes that are not continuation bytes.
std::string_view first_characters(std::string_view text, std::size_t count);

// The start of the character that holds byte `at` (below the text's size): back over at most three
// continuation bytes, the most a character has.
std::size_t character_start(std::string_view text, std::size_t at);

}  // namespace sdk_core::schema
