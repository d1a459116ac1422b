#pragma once
// Text values inside record texts are shown quoted, with anything that would be invisible,
// ambiguous or would break the line written as an escape.
#include <string>
#include <string_view>

namespace sdk_core::schema {

// '"' + utf8 with escapes + '"'. Backslash, double quote, NUL, tab, CR and LF get the short
// forms (\\ \" \0 \t \r \n); combining marks and non-printable characters (controls, format
// characters, private use, unassigned, separators other than the ASCII space) become \u{hex},
// e.g. U+00A0 -> \u{a0}. Everything else, the apostrophe included, is copied unchanged.
// Each byte that is not part of valid UTF-8 is written as U+FFFD.
std::string quoted(std::string_view utf8);
void append_quoted(std::string& out, std::string_view utf8);

// As quoted(), but only control characters (U+0000..U+001F, U+007F..U+009F) are escaped besides
// the backslash and the double quote; every other character, U+3000 and combining marks included,
// is copied as it is.
std::string minimally_quoted(std::string_view utf8);

// An unqualified quoted(some_std_string) also finds std::quoted through ADL, and that template
// would beat the string_view overload; these exact matches keep such calls here. The const char*
// one keeps quoted("literal") from being ambiguous between string_view and std::string.
inline std::string quoted(const std::string& utf8) { return quoted(std::string_view(utf8)); }
inline std::string quoted(std::string& utf8) { return quoted(std::string_view(utf8)); }
inline std::string quoted(const char* utf8) { return quoted(std::string_view(utf8)); }

}  // namespace sdk_core::schema
