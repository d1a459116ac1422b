// The one UTF-8 unit: strict checking, lenient reading (binary frames, the cut user-defined field)
// and the character boundaries that logging and symbol parsing rely on.
#include "schema/utf8_text.hpp"

#include <string>

#include <gtest/gtest.h>

namespace utf8_text_test {
namespace {

namespace schema = sdk_core::schema;

const std::string fffd(schema::replacement_character);

TEST(Utf8Text, StrictCheckRefusesEveryIllFormedSequence) {
    struct Case {
        std::string text;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"plain ASCII", true},
        {"caf\xC3\xA9 \xE4\xB8\x80 \xF0\x9F\x98\x80", true},
        {"\xED\x9F\xBF", true},       // U+D7FF, just below the surrogates
        {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF, the last code point
        {"\x80", false},              // a continuation byte alone
        {"\xC0\x80", false},          // overlong NUL
        {"\xE0\x80\x80", false},      // overlong three-byte form
        {"\xED\xA0\x80", false},      // a surrogate
        {"\xF4\x90\x80\x80", false},  // above U+10FFFF
        {"\xF5\x80\x80\x80", false},
        {"ab\xE4\xB8", false},  // cut at the end
        {"\xC3\x41", false},
        {"\xFF", false},
    };
    for (const auto& c : cases) EXPECT_EQ(schema::is_utf8(c.text), c.valid) << c.text;
}

TEST(Utf8Text, LenientReadingReplacesEachMaximalSubpart) {
    struct Case {
        std::string text;
        std::string read;
    };
    const Case cases[] = {
        {"caf\xC3\xA9 \xE4\xB8\x80", "caf\xC3\xA9 \xE4\xB8\x80"},
        {"a\xFF"
         "b",
         "a" + fffd + "b"},
        // The start of a character that could still be completed is one replacement, and the
        // byte that broke it is read again.
        {"\xE4\xB8"
         "x",
         fffd + "x"},
        {"\xF0\x9F\x98", fffd},
        {"\xC3\x41", fffd + "A"},
        // A second byte out of the lead's range ends the subpart at the lead.
        {"\xE0\x80\x80", fffd + fffd + fffd},
        {"\xED\xA0\x80", fffd + fffd + fffd},
        {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
        {"\xC0\xAF", fffd + fffd},
    };
    for (const auto& c : cases) EXPECT_EQ(schema::lossy_utf8(c.text), c.read) << c.text;
}

TEST(Utf8Text, LossyPrefixOfInvalidText) {
    EXPECT_EQ(schema::lossy_utf8_prefix("a\xFF"
                                        "b",
                                        10),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(schema::lossy_utf8_prefix("\xE4\xB8"
                                        "x",
                                        10),
              "\xEF\xBF\xBD"
              "x");
    EXPECT_EQ(schema::lossy_utf8_prefix("\xF0\x9F\x98\x80", 3), "\xEF\xBF\xBD");
}

TEST(Utf8Text, CharacterBoundaries) {
    const std::string text =
        "a\xE4\xB8\x80"
        "b";
    EXPECT_EQ(schema::first_characters(text, 0), "");
    EXPECT_EQ(schema::first_characters(text, 2), "a\xE4\xB8\x80");
    EXPECT_EQ(schema::first_characters(text, 9), text);
    EXPECT_EQ(schema::character_start(text, 3), 1u);
    EXPECT_EQ(schema::character_start(text, 4), 4u);
    EXPECT_EQ(schema::character_start(text, 0), 0u);
    // No character has more than three continuation bytes: the walk back stops there.
    EXPECT_EQ(schema::character_start("\x80\x80\x80\x80\x80", 4), 1u);
}

}  // namespace
}  // namespace utf8_text_test
