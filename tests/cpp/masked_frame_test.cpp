#include "schema/masked_frame.hpp"

#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace masked_frame_test {
namespace {

using sdk_core::schema::FrameForLog;

std::string shown(std::string_view frame) { return fmt::format("{}", FrameForLog{frame}); }

TEST(MaskedFrame, AuthorisationTextOfAReplyIsMaskedAndTheRestKept) {
    const std::string header = R"({"_requestID":"7", "Z":0,"_code":0,"_oprn":"Ath3rdAUTHN"})";
    struct Case {
        std::string body, rest, expected;
    };
    const Case cases[] = {
        {R"({"TAStatus":{"code":0},"XPSAUTHN":{"auth":"s3cr3t-授權","ptid":"A1"}})", "",
         R"({"TAStatus":{"code":0},"XPSAUTHN":{"auth":"<redacted>","ptid":"A1"}})"},
        // Not a text, still not shown.
        {R"({"XPSAUTHN":{"auth":{"k":"s3cr3t"}}})", " \n",
         R"({"XPSAUTHN":{"auth":"<redacted>"}} )"
         "\n"},
        // A login reply: its block has no authorisation text and stays whole.
        {R"({"XPSAUTHN":{"ptid":"A1","lmor":"F//1"}})", "", R"({"XPSAUTHN":{"lmor":"F//1","ptid":"A1"}})"},
        // Trailing text that could hold the block again is not shown.
        {R"({"XPSAUTHN":{"auth":"s3cr3t"}})", R"({"XPSAUTHN":{"auth":"s3cr3t"}})",
         R"({"XPSAUTHN":{"auth":"<redacted>"}}<redacted>)"},
    };
    for (const auto& c : cases) {
        const std::string line = shown(header + c.body + c.rest);
        EXPECT_EQ(line, header + c.expected) << c.body;
        EXPECT_EQ(line.find("s3cr3t"), std::string::npos);
    }
}

TEST(MaskedFrame, OtherFramesAreShownAsReceived) {
    for (std::string_view frame : {R"({"_requestID":"1"}{"auth":"x", "b" : 1})", "not json at all", ""})
        EXPECT_EQ(shown(frame), frame);
}

TEST(MaskedFrame, UnreadableFrameNamingTheBlockIsCutAfterTheName) {
    const std::string head = R"({"_requestID":"1"}{"XPSAUTHN":{"auth":"s3cr3t")";
    // Cut short; nested a million levels deep, which writing it again would overflow the stack with.
    for (const std::string& rest :
         {std::string(), "},\"x\":" + std::string(1'000'000, '[') + std::string(1'000'000, ']') + "}"})
        EXPECT_EQ(shown(head + rest), R"({"_requestID":"1"}{"XPSAUTHN<redacted>)") << rest.size();
}

// An unreadable frame may be of any size: the log shows its first KiB and how large it was.
TEST(FramePrefix, LongFramesAreCutAndTheirSizeShown) {
    using sdk_core::schema::FramePrefixForLog;
    const std::string kib(1024, 'x');
    // An authorisation text that the cut splits: no part of it is shown.
    const std::string secret_reply = R"({"_requestID":"1"}{"XPSAUTHN":{"auth":")" + std::string(2000, 's') + R"("}})";
    struct Case {
        const char* name;
        std::string frame, expected;
    };
    const Case cases[] = {
        {"up to the limit: whole", kib, kib},
        {"one byte more", kib + "y", kib + "... (1025 bytes)"},
        {"megabytes", kib + std::string(4 << 20, 'y'), kib + "... (4195328 bytes)"},
        // A three-byte character across the cut is left out whole.
        {"no half character", std::string(1022, 'x') + "授權", std::string(1022, 'x') + "... (1028 bytes)"},
        {"a secret split by the cut", secret_reply, R"({"_requestID":"1"}{"XPSAUTHN<redacted>... (2042 bytes))"},
    };
    for (const auto& c : cases) {
        const std::string line = fmt::format("{}", FramePrefixForLog{c.frame});
        EXPECT_EQ(line, c.expected) << c.name;
    }
}

}  // namespace
}  // namespace masked_frame_test
