/*
 * Checks, repairs and cuts UTF-8 text on Boost.Locale's UTF-8 traits. is_utf8 and lossy_utf8 both
 * step over ASCII runs byte by byte and hand every other byte to traits::decode. When decoding
 * fails, lossy_utf8 writes one U+FFFD and moves on by maximal_subpart, which sets how many
 * replacements a broken sequence yields. first_characters and character_start never decode: they
 * only count or skip continuation bytes.
 */
#include "schema/utf8_text.hpp"

#include <algorithm>

#include <boost/locale/utf.hpp>

namespace sdk_core::schema {
namespace {

namespace utf = boost::locale::utf;
using traits = utf::utf_traits<char>;

bool is_ascii(char c) { return static_cast<unsigned char>(c) < 0x80; }

// The length of the longest start of a well-formed sequence at `p` (never empty, so at least 1).
// Some lead bytes narrow their second byte's range: that is what keeps out overlong forms (E0, F0),
// surrogates (ED) and code points above U+10FFFF (F4).
std::size_t maximal_subpart(const char* p, const char* end) {
    const auto lead = static_cast<unsigned char>(*p);
    const int trail = traits::trail_length(static_cast<char>(lead));
    // A continuation byte, or any byte that cannot lead a sequence, is one ill-formed part on its
    // own.
    if (trail <= 0) return 1;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    switch (lead) {
        case 0xE0:
            low = 0xA0;
            break;
        case 0xED:
            high = 0x9F;
            break;
        case 0xF0:
            low = 0x90;
            break;
        case 0xF4:
            high = 0x8F;
            break;
        default:
            break;
    }
    std::size_t n = 1;
    // n counts the lead plus each accepted trail byte and stops at the first byte out of range or
    // at the end of the text. "\xE4\xB8" at the end gives 2 (one U+FFFD). "\xE0\x80" breaks at
    // 0x80 < 0xA0 and gives 1, so 0x80 becomes a second U+FFFD.
    for (; n <= static_cast<std::size_t>(trail) && p + n != end; ++n) {
        const auto byte = static_cast<unsigned char>(p[n]);
        if (n == 1 ? (byte < low || byte > high) : !traits::is_trail(static_cast<char>(byte))) break;
    }
    return n;
}

}  // namespace

bool is_utf8(std::string_view text) {
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p != end) {
        if (is_ascii(*p)) {
            ++p;
            continue;
        }
        const utf::code_point cp = traits::decode(p, end);
        if (cp == utf::illegal || cp == utf::incomplete) return false;
    }
    return true;
}

std::string lossy_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p != end) {
        // Each ASCII run is copied in one append instead of byte by byte.
        const char* run = p;
        while (p != end && is_ascii(*p)) ++p;
        out.append(run, p);
        if (p == end) break;
        // decode works on a copy so that, on failure, p still points at the lead byte that
        // maximal_subpart measures from.
        const char* next = p;
        const utf::code_point cp = traits::decode(next, end);
        if (cp == utf::illegal || cp == utf::incomplete) {
            out += replacement_character;
            p += maximal_subpart(p, end);
        } else {
            out.append(p, next);
            p = next;
        }
    }
    return out;
}

std::string lossy_utf8_prefix(std::string_view text, std::size_t limit) {
    // A cut inside a character leaves a truncated tail, which lossy_utf8 turns into one U+FFFD:
    // "\xC3\xA9" with limit 1 gives U+FFFD.
    return lossy_utf8(text.substr(0, std::min(limit, text.size())));
}

std::string_view first_characters(std::string_view text, std::size_t count) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Continuation bytes belong to the character already counted, so the cut falls on the lead
        // byte of character count+1. For 61 C3 A9 62 with count 2 the result is the first three
        // bytes; a shorter text comes back whole.
        if (traits::is_trail(text[i])) continue;
        if (characters == count) return text.substr(0, i);
        ++characters;
    }
    return text;
}

std::size_t character_start(std::string_view text, std::size_t at) {
    // Stops at byte 0 or after three steps; a lead or ASCII byte at `at` is returned unchanged.
    for (int back = 0; back < 3 && at > 0 && traits::is_trail(text[at]); ++back) --at;
    return at;
}

}  // namespace sdk_core::schema
