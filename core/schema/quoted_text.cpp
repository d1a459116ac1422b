#include "schema/quoted_text.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <iterator>

#include <boost/locale/utf.hpp>

#include "schema/unicode_escape_table.hpp"

namespace sdk_core::schema {
namespace {

namespace utf = boost::locale::utf;

bool needs_unicode_escape(utf::code_point cp) {
    using unicode_escape::kRanges;
    // The first range not entirely below cp is the only one that can contain it.
    const auto* it = std::lower_bound(std::begin(kRanges), std::end(kRanges), cp,
                                      [](const unicode_escape::Range& r, utf::code_point c) { return r.last < c; });
    return it != std::end(kRanges) && it->first <= cp;
}

void append_unicode_escape(std::string& out, utf::code_point cp) {
    char hex[8];
    const auto res = std::to_chars(hex, hex + sizeof hex, static_cast<std::uint32_t>(cp), 16);  // lower case
    out += "\\u{";
    out.append(hex, res.ptr);
    out += '}';
}

// Printable ASCII that is copied as is; most texts consist of nothing else.
constexpr bool is_plain_ascii(unsigned char c) { return c >= 0x20 && c < 0x7f && c != '\\' && c != '"'; }

const char* short_escape(char c) {
    switch (c) {
        case '\\':
            return "\\\\";
        case '"':
            return "\\\"";
        case '\0':
            return "\\0";
        case '\t':
            return "\\t";
        case '\r':
            return "\\r";
        case '\n':
            return "\\n";
        default:
            return nullptr;
    }
}

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";  // U+FFFD

constexpr bool is_control(utf::code_point cp) { return cp < 0x20 || (cp >= 0x7f && cp <= 0x9f); }

// Writes utf8 quoted; characters outside printable ASCII that `escaped` picks become \u{hex}.
template <class Escaped>
void append_quoted_escaping(std::string& out, std::string_view utf8, Escaped escaped) {
    out.reserve(out.size() + utf8.size() + 2);
    out += '"';
    const char* p = utf8.data();
    const char* const end = p + utf8.size();
    while (p != end) {
        const char* run = p;
        while (p != end && is_plain_ascii(static_cast<unsigned char>(*p))) ++p;
        out.append(run, p);
        if (p == end) break;

        if (const char* esc = short_escape(*p)) {
            out += esc;
            ++p;
            continue;
        }
        const char* next = p;
        const utf::code_point cp = utf::utf_traits<char>::decode(next, end);
        if (cp == utf::illegal || cp == utf::incomplete) {
            // Invalid UTF-8 (stray or truncated sequence, overlong form, surrogate, > U+10FFFF):
            // show every offending byte as U+FFFD, itself printable and so not escaped, and resume
            // at the next byte so a broken lead byte cannot swallow the valid text after it.
            out += kReplacementCharacter;
            ++p;
        } else {
            if (escaped(cp))
                append_unicode_escape(out, cp);
            else
                out.append(p, next);
            p = next;
        }
    }
    out += '"';
}

}  // namespace

void append_quoted(std::string& out, std::string_view utf8) { append_quoted_escaping(out, utf8, needs_unicode_escape); }

std::string quoted(std::string_view utf8) {
    std::string s;
    append_quoted(s, utf8);
    return s;
}

std::string minimally_quoted(std::string_view utf8) {
    std::string s;
    append_quoted_escaping(s, utf8, is_control);
    return s;
}

}  // namespace sdk_core::schema
