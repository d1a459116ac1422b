// Classification of incoming frames and the message of pushed reports.
#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <variant>

#include "session/frame_classifier.hpp"
#include "session/pushed_reports.hpp"
#include "session/ws_connector.hpp"

namespace incoming_test {
namespace {

using namespace sdk_core::session;
using sdk_core::Json;

// What a frame is classified as; a pushed report by its kind, as the report table names it.
enum class Frame { Response, System, Report, Calendar, Unhandled, Other, Html, Fail };

// Expected outcome of one classification: a plain frame category, or a pushed report together with
// its kind. The implicit constructors let table rows write either Frame::X or ReportKind::Y. The
// defaulted == compares both fields, so two reports of different kinds are unequal.
struct Kind {
    Frame frame;
    std::optional<ReportKind> report;

    Kind(Frame f) : frame(f) {}
    Kind(ReportKind r) : frame(Frame::Report), report(r) {}
    bool operator==(const Kind&) const = default;
};

// Expands QEV_PUSHED_REPORTS once and stringizes each entry's first argument. Index i therefore
// names the i-th kind in macro order, which is how PrintTo turns a ReportKind's integer value into
// a name.
constexpr const char* report_names[] = {
#define INCOMING_TEST_REPORT_NAME(kind, ...) #kind,
    QEV_PUSHED_REPORTS(INCOMING_TEST_REPORT_NAME)
#undef INCOMING_TEST_REPORT_NAME
};

// gtest finds this through argument-dependent lookup and uses it in failure messages. Report kinds
// print by name; every other frame prints as the Frame enum's integer value.
void PrintTo(const Kind& kind, std::ostream* out) {
    if (kind.report)
        *out << "report " << report_names[static_cast<std::size_t>(*kind.report)];
    else
        *out << "frame " << static_cast<int>(kind.frame);
}

// Collapses a parse result to a Kind. A failure counts as Html only when its error has the
// protocol-error kind, which is how an HTML reply body comes back; every other failure is Fail. A
// message is mapped by which alternative it holds.
Kind kind_of(const IncomingResult& r) {
    if (const auto* f = std::get_if<IncomingFailure>(&r))
        return f->error.kind() == sdk_core::domain::SdkError::Kind::ResponseProtocalError ? Frame::Html : Frame::Fail;
    return std::visit(
        [](const auto& m) -> Kind {
            using M = std::decay_t<decltype(m)>;
            // Only the branch whose type matches survives instantiation. A message type not listed
            // here falls through to Frame::Other.
            if constexpr (std::is_same_v<M, MethodResponse>) return Frame::Response;
            if constexpr (std::is_same_v<M, SystemPush>) return Frame::System;
            // A pushed report carries its own kind, which converts to Kind through the ReportKind
            // constructor.
            if constexpr (std::is_same_v<M, PushedReport>) return m.kind;
            if constexpr (std::is_same_v<M, CalendarPush>) return Frame::Calendar;
            if constexpr (std::is_same_v<M, UnhandledNotify>) return Frame::Unhandled;
            return Frame::Other;
        },
        std::get<IncomingMessage>(r));
}

// _requestID, Z and _code are the keys that make a header a reply's; tests append a body.
// system_header adds _c, _t and _time to Z and _code, which classifies as a system push.
constexpr const char* response = R"({"_requestID":"12","Z":0,"_code":0})";
constexpr const char* system_header = R"({"_c":"c","_t":"t","Z":0,"_code":0,"_time":"t"})";

// Arrays inside arrays, `depth` deep. A million levels is 2 MB, well within one frame.
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }
// Used only in the separate test below, so the two-megabyte frames are built when that test runs.
constexpr std::size_t million = 1'000'000;
// Notify headers carry _c, _t and U. The topic's segment after its last dot is the report code, as
// the table's topic rows show: a lower-case or nine-byte code is unhandled, and a topic with no
// dot fails.
constexpr const char* notify_ord = R"({"_c":"c","_t":"a.b.XBFTXORD","U":"u"})";
constexpr const char* notify_fil = R"({"_c":"c","_t":"X.XBFTXFIL","U":"u"})";

// name becomes the gtest parameter name through the generator at the end of the instantiation, so
// it must be a unique identifier.
struct Case {
    const char* name;
    std::string frame;
    Kind kind;
};

class Classify : public ::testing::TestWithParam<Case> {};

// Only the first 300 characters of the frame are printed on failure, since nested frames can be
// long.
TEST_P(Classify, Frame) {
    const auto& c = GetParam();
    EXPECT_EQ(kind_of(parse_incoming_message(c.frame)), c.kind) << c.frame.substr(0, 300);
}

// Rules fixed by the table. Reply keys win over notify keys, and notify keys win over system keys.
// Only the exact Content-Type text/html gives Html. For order reports, domn absent or 1 means
// stock and 0 or 2 means futopt, while a non-integer or missing _oxtp fails. For fills, a text
// domn counts as stock. A calendar body may be an object or a six-element array whose integers
// must fit in 32 bits. Bodies nested 129 levels fail.
INSTANTIATE_TEST_SUITE_P(
    Frames, Classify,
    ::testing::Values(
        Case{"response", std::string(response) + R"({"TAStatus":{}})", Frame::Response},
        Case{"response_with_blank", std::string(response) + " \n {\"a\":1}", Frame::Response},
        Case{"html", R"({"_requestID":"3","Z":0,"_code":0,"Content-Type":"text/html"}<html>)", Frame::Html},
        Case{"html_with_parameters_needs_json",
             R"({"_requestID":"3","Z":0,"_code":0,"Content-Type":"text/html; x"}<html>)", Frame::Fail},
        Case{"request_id_without_z_is_other", R"({"_requestID":"3","_code":0}{})", Frame::Other},
        Case{"response_keys_win_over_notify",
             R"({"_requestID":"3","Z":0,"_code":0,"_c":"c","_t":"a.XBFTXORD","U":"u"}{})", Frame::Response},
        Case{"notify_before_system", R"({"_c":"c","_t":"a.XBFTXFIL","U":"u","Z":0,"_code":0,"_time":"t"}{})",
             ReportKind::Filled},
        Case{"system", R"({"_c":"c","_t":"t","Z":0,"_code":0,"_time":"t"}{})", Frame::System},
        Case{"system_without_time_is_other", R"({"_c":"c","_t":"t","Z":0,"_code":0}{})", Frame::Other},
        Case{"empty_header_is_other", "{}{}", Frame::Other}, Case{"empty_array_header_fails", "[]{}", Frame::Fail},
        Case{"text_header_fails", "\"x\"{}", Frame::Fail}, Case{"numeric_c_fails", R"({"_c":1}{})", Frame::Fail},
        Case{"no_body_fails", response, Frame::Fail}, Case{"blank_fails", "  ", Frame::Fail},
        Case{"garbage_after_body_ignored", std::string(response) + "{} not json", Frame::Response},
        Case{"stock_order", std::string(notify_ord) + R"({"domn":1,"_oxtp":0})", ReportKind::Order},
        Case{"futopt_changed", std::string(notify_ord) + R"({"domn":2,"_oxtp":30})", ReportKind::OrderFutoptChanged},
        Case{"no_domain_is_stock", std::string(notify_ord) + R"({"_oxtp":10})", ReportKind::Order},
        Case{"domain_zero_is_futopt", std::string(notify_ord) + R"({"domn":0,"_oxtp":90})", ReportKind::FutoptOrder},
        Case{"oxtp_text_fails", std::string(notify_ord) + R"({"_oxtp":"0"})", Frame::Fail},
        Case{"oxtp_fraction_fails", std::string(notify_ord) + R"({"_oxtp":1.5})", Frame::Fail},
        Case{"oxtp_missing_fails", std::string(notify_ord) + "{}", Frame::Fail},
        Case{"fill_text_domain_is_stock", std::string(notify_fil) + R"({"domn":"2"})", ReportKind::Filled},
        Case{"fill_domain_zero_is_futopt", std::string(notify_fil) + R"({"domn":0})", ReportKind::FutoptFilled},
        Case{"lower_case_code_unhandled", R"({"_c":"c","_t":"a.xbftxord","U":"u"}{"_oxtp":0})", Frame::Unhandled},
        Case{"nine_byte_code_unhandled", R"({"_c":"c","_t":"a.XBFTXORDS","U":"u"}{"_oxtp":0})", Frame::Unhandled},
        Case{"trailing_dot_unhandled", R"({"_c":"c","_t":"a.","U":"u"}{})", Frame::Unhandled},
        Case{"topic_without_dot_fails", R"({"_c":"c","_t":"XBFTXORD","U":"u"}{})", Frame::Fail},
        Case{"calendar",
             R"({"_c":"c","_t":"a.NGCCALND","U":"u"}{"domn":1,"sbdm":0,"lino":0,"mark":"m","sess":0,"c15":null})",
             Frame::Calendar},
        Case{"calendar_unit_incomplete_fails",
             R"({"_c":"c","_t":"a.NGCCALND","U":"u"}{"domn":1,"sbdm":0,"lino":0,"mark":"m","sess":0,"c15":{"tmno":1}})",
             Frame::Fail},
        Case{"calendar_array", R"({"_c":"c","_t":"a.NGCCALND","U":"u"}[2147483647,-2147483648,0,"m",0,null])",
             Frame::Calendar},
        Case{"calendar_out_of_range_fails", R"({"_c":"c","_t":"a.NGCCALND","U":"u"}[2147483648,0,0,"m",0,null])",
             Frame::Fail},
        Case{"other_notify_code", R"({"_c":"c","_t":"a.ABCDEFGH","U":"u"}{})", Frame::Unhandled},
        // Deeper values would overflow a thread's stack when copied or written to the log.
        Case{"body_128_levels_deep", system_header + nested(128), Frame::System},
        Case{"body_129_levels_deep_fails", system_header + nested(129), Frame::Fail}),
    [](const auto& info) { return std::string(info.param.name); });

// Built here rather than in the table above: every test process builds the table's frames at start.
TEST(Classify, FramesNestedAMillionLevelsDeepFail) {
    // Each frame is about two megabytes. The cases are: a nested system body, nesting inside a
    // report body, nesting inside a header value, and brackets that never close. Each must come
    // back as a failure rather than exhausting the stack.
    const std::pair<const char*, std::string> frames[] = {
        {"body", system_header + nested(million)},
        {"report body", std::string(notify_ord) + R"({"_oxtp":0,"x":)" + nested(million) + "}"},
        {"header value", R"({"_requestID":"3","Z":0,"_code":0,"value":)" + nested(million) + "}{}"},
        {"cut short", system_header + std::string(million, '[')},
    };
    for (const auto& [what, frame] : frames) EXPECT_EQ(kind_of(parse_incoming_message(frame)), Frame::Fail) << what;
}

// call_id comes from the header's _requestID string. The body is compared as parsed JSON, so
// spacing does not matter.
TEST(Classify, ResponseCarriesCallIdAndBody) {
    auto r = parse_incoming_message(std::string(response) + R"({"TAStatus":{"code":0}})");
    const auto& m = std::get<MethodResponse>(std::get<IncomingMessage>(r));
    EXPECT_EQ(m.call_id, "12");
    EXPECT_EQ(m.body, Json::parse(R"({"TAStatus":{"code":0}})"));
}

// Even when the reply body cannot be parsed, the failure keeps the call id from the header, so the
// caller can still end that call.
TEST(Classify, BrokenReplyBodyStillNamesItsCall) {
    struct Row {
        std::string body;
        std::string text;  // empty: the JSON parser's own
    };
    // Only the depth-limit message is pinned exactly. For the broken object, only the error kind
    // is checked, since its text comes from the JSON parser.
    const Row rows[] = {{"{broken", ""}, {nested(million), "the body value nests deeper than 128 levels"}};
    for (const auto& row : rows) {
        auto r = parse_incoming_message(std::string(response) + row.body);
        const auto& f = std::get<IncomingFailure>(r);
        EXPECT_EQ(f.error.kind(), sdk_core::domain::SdkError::Kind::ResponseParseError) << row.body.substr(0, 20);
        if (!row.text.empty()) {
            EXPECT_EQ(f.error.text(), row.text);
        }
        // ASSERT stops this test before the dereference below if the id is absent.
        ASSERT_TRUE(f.call_id);
        EXPECT_EQ(*f.call_id, "12");
    }
}

// The reader thread reads a body only when the header is a reply's: the reply (or what ends its
// call) is settled there, anything else goes on with its body unread and is classified later.
TEST(Classify, ReaderThreadReadsBodiesOfRepliesOnly) {
    // body_read says whether read_header finishes the frame itself. kind is the final
    // classification, whichever path produces it.
    struct Row {
        const char* name;
        std::string frame;
        bool body_read;
        Kind kind;
    };
    const std::string notify_header = notify_ord;
    const Row rows[] = {
        {"reply", std::string(response) + R"({"a":1})", true, Frame::Response},
        {"html_reply", R"({"_requestID":"3","Z":0,"_code":0,"Content-Type":"text/html"}<html>)", true, Frame::Html},
        {"broken_reply_body", std::string(response) + "{broken", true, Frame::Fail},
        {"report", notify_header + R"({"domn":1,"_oxtp":0})", false, ReportKind::Order},
        {"report_with_broken_body", notify_header + "{broken", false, Frame::Fail},
        {"system_after_blank", R"({"_c":"c","_t":"t","Z":0,"_code":0,"_time":"t"} {})", false, Frame::System},
        {"other", "{}{}", false, Frame::Other},
    };
    for (const auto& row : rows) {
        // read_header returns either a finished IncomingResult (a reply, read with its body) or an
        // UnreadBody holding the parsed header and the offset where the body starts.
        auto first = read_header(row.frame);
        const auto* unread = std::get_if<UnreadBody>(&first);
        EXPECT_EQ(unread == nullptr, row.body_read) << row.name;
        if (!unread) {
            EXPECT_EQ(kind_of(std::get<IncomingResult>(first)), row.kind) << row.name;
            continue;
        }
        // The frame's prefix up to body_at must parse to the same header the reader kept. In
        // system_after_blank, this prefix sits before the blank.
        EXPECT_EQ(unread->header, Json::parse(row.frame.substr(0, unread->body_at))) << row.name;
        // Finishing an unread body later must give the same classification the whole-frame parser
        // gives in the table above.
        EXPECT_EQ(kind_of(read_body_after(row.frame, *unread)), row.kind) << row.name;
    }
}

// Rules shown by the rows. txen with txec gives [txen]txec, and this pair wins over tten and ttec.
// A non-string txen falls back to the tt pair, while a null txen alone gives nothing. A code
// without a name gives nothing, and an empty name gives []. Only the exact string 9090 in ttck
// selects the fixed message, overriding the names. A non-object body gives nothing.
TEST(NotifyMessage, Rules) {
    using sdk_core::session::notify_message;
    struct Row {
        const char* body;
        std::optional<std::string> message;
    };
    const Row rows[] = {
        {R"({})", std::nullopt},
        {R"({"txen":"T","txec":"C"})", "[T]C"},
        {R"({"txen":"T","tten":"U","txec":"C","ttec":"D"})", "[T]C"},
        {R"({"txen":5,"tten":"U","ttec":"D"})", "[U]D"},
        {R"({"txen":null})", std::nullopt},
        {R"({"tten":"T"})", "[T]"},
        {R"({"txec":"C"})", std::nullopt},
        {R"({"txen":""})", "[]"},
        {R"({"ttck":"9090"})", "交易所穩定價格機制啟動，剩餘口數已取消"},
        {R"({"txen":"T","ttck":"9090"})", "交易所穩定價格機制啟動，剩餘口數已取消"},
        {R"({"txen":"T","ttck":9090})", "[T]"},
        {R"({"txen":"T","ttck":"9090 "})", "[T]"},
        {R"([1,2])", std::nullopt},
    };
    for (const auto& row : rows) EXPECT_EQ(notify_message(Json::parse(row.body)), row.message) << row.body;
}

}  // namespace
}  // namespace incoming_test
