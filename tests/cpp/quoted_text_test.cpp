#include "schema/quoted_text.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <iomanip>  // brings std::quoted into ADL's reach for std::string arguments
#include <ostream>
#include <string>
#include <string_view>

#include "schema/unicode_escape_table.hpp"

namespace quoted_text_test {
namespace {

using namespace std::string_literals;
using sdk_core::schema::append_quoted;
using sdk_core::schema::quoted;

// expected omits the surrounding quotes; Escapes adds them, so every case shares one wrapping
// rule.
struct QuotedCase {
    const char* name;
    std::string input;
    std::string expected;  // without the surrounding quotes
};

// Keeps test listings readable: a case shows as its name, not as raw bytes.
void PrintTo(const QuotedCase& c, std::ostream* os) { *os << c.name; }

// Appended once for each byte the decoder rejects: a rejected run of n bytes, as in
// EncodedSurrogate with 3, expects n copies.
const std::string kFffd = "\xEF\xBF\xBD";

const QuotedCase kCases[] = {
    {"Empty", "", ""},
    {"PlainAscii", "Order 42: buy 3 @ 100.5 (ok)", "Order 42: buy 3 @ 100.5 (ok)"},
    {"Backslash", "C:\\dir", "C:\\\\dir"},
    {"DoubleQuote", "say \"hi\"", "say \\\"hi\\\""},
    {"Nul", "a\0b"s, "a\\0b"},
    {"Tab", "a\tb", "a\\tb"},
    {"CarriageReturn", "a\rb", "a\\rb"},
    {"LineFeed", "a\nb", "a\\nb"},
    {"ApostropheUnchanged", "it's", "it's"},
    {"ChineseUnchanged", "帳號類別錯誤", "帳號類別錯誤"},
    {"FourByteEmojiUnchanged", "up \U0001F600", "up \U0001F600"},
    {"ReplacementCharacterUnchanged", "\uFFFD", "\uFFFD"},
    {"NoBreakSpace", "1\u00A0000", "1\\u{a0}000"},
    {"IdeographicSpace", "\u3000x", "\\u{3000}x"},
    {"CombiningAcute", "e\u0301", "e\\u{301}"},
    {"ZeroWidthSpace", "a\u200Bb", "a\\u{200b}b"},
    {"SoftHyphen", "co\u00ADop", "co\\u{ad}op"},
    {"ByteOrderMark", "\uFEFF", "\\u{feff}"},
    {"AsciiControl",
     "a"
     "\x01"
     "b",
     "a\\u{1}b"},
    {"Delete", "\x7F", "\\u{7f}"},
    {"C1Control", "\u0085", "\\u{85}"},
    {"LineSeparator", "\u2028", "\\u{2028}"},
    {"PrivateUse", "\uE000", "\\u{e000}"},
    {"Unassigned", "\u0378", "\\u{378}"},
    {"LastCodePoint", "\U0010FFFF", "\\u{10ffff}"},
    {"Mixed", "\"x\"\t\u00A0'y'\n帳", "\\\"x\\\"\\t\\u{a0}'y'\\n帳"},
    // Each invalid byte becomes one U+FFFD; decoding resumes right after it.
    {"InvalidByte",
     "a\xFF"
     "b",
     "a" + kFffd + "b"},
    {"StrayContinuation", "\x80", kFffd},
    {"Overlong", "\xC0\xAF", kFffd + kFffd},
    {"EncodedSurrogate", "\xED\xA0\x80", kFffd + kFffd + kFffd},
    {"AboveMaxCodePoint", "\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},
    {"TruncatedBeforeAscii",
     "\xE6\x97"
     "A",
     kFffd + kFffd + "A"},
    {"TruncatedAtEnd", "ok\xF0\x9F\x98", "ok" + kFffd + kFffd + kFffd},
};

class QuotedTextTest : public testing::TestWithParam<QuotedCase> {};

TEST_P(QuotedTextTest, Escapes) {
    const QuotedCase& c = GetParam();
    EXPECT_EQ(quoted(c.input), "\"" + c.expected + "\"");
}

// Test names come from each case's name field, so those names must stay unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(QuotedText, QuotedTextTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<QuotedCase>& info) { return std::string(info.param.name); });

TEST(QuotedText, AppendKeepsExistingText) {
    std::string out = "name=";
    append_quoted(out, "a\tb");
    // Even an empty input appends a pair of quotes, which gives the trailing "" in the expected
    // text.
    append_quoted(out, "");
    EXPECT_EQ(out, "name=\"a\\tb\"\"\"");
}

// Including <iomanip> puts std::quoted within reach of argument-dependent lookup. The test fails
// if overload resolution picks std::quoted for any of these argument forms: lvalue, const, rvalue,
// string_view or literal.
TEST(QuotedText, UnqualifiedCallsOnStdStringsPickThisQuoted) {
    std::string text = "a\tb";
    const std::string const_text = text;
    const std::string expected = "\"a\\tb\"";
    EXPECT_EQ(quoted(text), expected);
    EXPECT_EQ(quoted(const_text), expected);
    EXPECT_EQ(quoted(std::string(text)), expected);
    EXPECT_EQ(quoted(std::string_view(text)), expected);
    EXPECT_EQ(quoted("a\tb"), expected);
}

// The lookup is a binary search: it silently misses code points if the table is unsorted or overlapping.
TEST(QuotedText, EscapeTableIsSortedDisjointAndMerged) {
    using sdk_core::schema::unicode_escape::kRanges;
    ASSERT_GT(std::size(kRanges), 0u);
    // The first range skips the gap check, so prev_last's starting 0 is never compared.
    char32_t prev_last = 0;
    bool first = true;
    for (const auto& r : kRanges) {
        ASSERT_LE(r.first, r.last);
        ASSERT_LE(r.last, char32_t{0x10FFFF});
        if (!first) {
            // A gap of at least one code point is required, so ranges that touch must be merged
            // into one. For example, [0x7f,0x9f] followed by [0xa0,...] fails here.
            ASSERT_GT(r.first, prev_last + 1) << "ranges overlap or touch at " << std::hex << std::uint32_t{r.first};
        }
        EXPECT_FALSE(r.first <= U' ' && U' ' <= r.last) << "the ASCII space must not be escaped";
        prev_last = r.last;
        first = false;
    }
}

}  // namespace
}  // namespace quoted_text_test
