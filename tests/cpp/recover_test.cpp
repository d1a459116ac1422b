// Event recovery: the reply's list of missed-event counts, the mapping of each entry and the text
// form that Python shows.
#include "models/recovery/recover.hpp"

#include <gtest/gtest.h>

#include "schema/text_form.hpp"

namespace recover_test {
namespace {

using sdk_core::Json;
using sdk_core::domain::SdkError;
using namespace sdk_core::models::recovery;
namespace schema = sdk_core::schema;

// Builds one entry in object form with "ptid" fixed at "0001" and "mode" at 0. "comp" and "count"
// are Json so a case can pass an integer or a float (100.0 still maps to branch "100"). "count"
// defaults to 3, which the mapping test expects for every case.
Json entry(Json comp, int domn, const char* subj, Json count = 3) {
    return {{"ptid", "0001"}, {"comp", comp}, {"domn", domn}, {"mode", 0}, {"subj", subj}, {"count", count}};
}

// Decodes a whole reply as RecoverResponse and hands back its recs. A decode failure is recorded
// as a test failure with the reply and message, and then yields nullopt, so parse_recover_list
// still runs on the absent value.
std::optional<Json> recs_of(const char* reply) {
    auto r = schema::decode<RecoverResponse>(Json::parse(reply));
    EXPECT_TRUE(r) << reply << ": " << r.error().message;
    return r ? r->recs : std::nullopt;
}

// The number in "comp" becomes branch_no as text. "domn" 1 gives "stock" and 2 gives "futopt".
// "subj" XBFTXORD gives "order" and XBFTXFIL gives "filled". Any other domn or subj leaves that
// text empty instead of failing.
TEST(Recover, EntriesMapToRecords) {
    struct Case {
        Json entry;
        const char* branch_no;
        const char* account_type;
        const char* recover_type;
    };
    const Case cases[] = {
        {entry(6460, 1, "XBFTXORD"), "6460", "stock", "order"},
        {entry(100, 1, "XBFTXFIL"), "100", "stock", "filled"},
        {entry(100.0, 2, "XBFTXORD"), "100", "futopt", "order"},
        {entry(1, 2, "XBFTXFIL"), "1", "futopt", "filled"},
        {entry(1, 3, "XBFTXACC"), "1", "", ""},
        {entry(1, 0, "xbftxord"), "1", "", ""},  // exact, case-sensitive
    };
    for (const auto& c : cases) {
        // The list sits two levels deep: the top "RECs" holds an object whose own "RECs" is the
        // array. parse_recover_list is given the outer value.
        Json reply = {{"RECs", {{"RECs", {c.entry}}}}};
        auto list = parse_recover_list(reply["RECs"]);
        ASSERT_TRUE(list) << c.entry;
        ASSERT_EQ(list->size(), 1u);
        const Recover& r = (*list)[0];
        EXPECT_EQ(r.branch_no, c.branch_no);
        EXPECT_EQ(r.account, "0001");
        EXPECT_EQ(r.account_type, c.account_type) << c.entry;
        EXPECT_EQ(r.recover_type, c.recover_type) << c.entry;
        EXPECT_EQ(r.recover_count, 3);
    }
}

// One entry is an object read by key: the unknown "extra" key is ignored and mode 9 is accepted.
// The other is a six-element array read by position. "count" holds the full int64 range.
TEST(Recover, ListKeepsOrderAndReadsBothForms) {
    auto recs = recs_of(R"({"RECs":{"RECs":[
        {"ptid":"A","comp":1,"domn":1,"mode":9,"subj":"XBFTXORD","count":9223372036854775807,"extra":[1]},
        ["B",2,2,0,"XBFTXFIL",0]
    ]}})");
    auto list = parse_recover_list(recs);
    ASSERT_TRUE(list) << list.error().display();
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[0].account, "A");
    EXPECT_EQ((*list)[0].recover_count, INT64_MAX);
    EXPECT_EQ((*list)[1].account, "B");
    EXPECT_EQ((*list)[1].recover_type, "filled");

    // An inner list that is present but empty is a success with no records, not an empty-target
    // error.
    auto empty = parse_recover_list(recs_of(R"({"RECs":{"RECs":[]}})"));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    // The array form of the reply: exactly one element.
    auto from_array = parse_recover_list(recs_of(R"([{"RECs":[]}])"));
    // The top-level reply may also be a one-element array whose element is the inner object.
    ASSERT_TRUE(from_array);
}

// A target that is missing at any level is EmptyTargetResponseError, including an outer "RECs"
// that is an array, or a lowercase inner key. A target that is present but badly shaped is
// ResponseParseError carrying the decoder's text. "comp" is read as f64 and "count" as i64. An
// array entry needs exactly six elements.
TEST(Recover, Failures) {
    using Kind = SdkError::Kind;
    struct Case {
        const char* reply;
        Kind kind;
        const char* message;  // the decoder's message inside ResponseParseError
    };
    const Case cases[] = {
        {R"({})", Kind::EmptyTargetResponseError, ""},
        {R"({"RECs":null})", Kind::EmptyTargetResponseError, ""},
        {R"({"RECs":[]})", Kind::EmptyTargetResponseError, ""},  // the list directly under the top key
        {R"({"RECs":{"recs":[]}})", Kind::EmptyTargetResponseError, ""},
        {R"({"RECs":{"RECs":{}}})", Kind::ResponseParseError, "invalid type: map, expected a sequence"},
        {R"({"RECs":{"RECs":null}})", Kind::ResponseParseError, "invalid type: null, expected a sequence"},
        {R"({"RECs":{"RECs":[{"ptid":"A","comp":"100","domn":1,"mode":0,"subj":"X","count":1}]}})",
         Kind::ResponseParseError, "invalid type: string \"100\", expected f64"},
        {R"({"RECs":{"RECs":[{"ptid":"A","comp":1,"domn":1,"mode":0,"subj":"X","count":1.5}]}})",
         Kind::ResponseParseError, "invalid type: floating point `1.5`, expected i64"},
        {R"({"RECs":{"RECs":[["A",1,1,0,"X"]]}})", Kind::ResponseParseError,
         "invalid length 5, expected struct RecoverInner with 6 elements"},
        {R"({"RECs":{"RECs":[["A",1,1,0,"X",1,2]]}})", Kind::ResponseParseError,
         "invalid length 7, expected fewer elements in array"},
        {R"({"RECs":{"RECs":[7]}})", Kind::ResponseParseError,
         "invalid type: integer `7`, expected struct RecoverInner"},
        // the third entry lacks "count": the whole list fails
        {R"({"RECs":{"RECs":[["A",1,1,0,"X",1],["B",1,1,0,"X",1],{"ptid":"C","comp":1,"domn":1,"mode":0,"subj":"X"}]}})",
         Kind::ResponseParseError, "missing field `count`"},
    };
    for (const auto& c : cases) {
        auto r = parse_recover_list(recs_of(c.reply));
        // A single bad entry fails the whole list; no partial list is returned.
        ASSERT_FALSE(r) << c.reply;
        EXPECT_EQ(r.error().kind(), c.kind) << c.reply;
        if (c.kind == Kind::ResponseParseError) {
            EXPECT_EQ(r.error().text(), c.message) << c.reply;
        }
    }
    // An absent recs value fails on its own.
    EXPECT_FALSE(parse_recover_list(std::nullopt));
}

// Decodes RecoverResponse directly: a string is not a record, and the array form must hold exactly
// one element.
TEST(Recover, ResponseShapes) {
    struct Case {
        const char* reply;
        const char* message;
    };
    const Case cases[] = {
        {R"("x")", "invalid type: string \"x\", expected struct RecoverResponse"},
        {R"([])", "invalid length 0, expected struct RecoverResponse with 1 element"},
        {R"([1,2])", "invalid length 2, expected fewer elements in array"},
    };
    for (const auto& c : cases) {
        auto r = schema::decode<RecoverResponse>(Json::parse(c.reply));
        ASSERT_FALSE(r) << c.reply;
        EXPECT_EQ(r.error().message, c.message);
    }
}

TEST(Recover, TextForm) {
    // The inner values go in order ptid, comp, domn, mode, subj, count. The text form lists
    // branch_no before account, shows the mapped "stock" and "order" texts, and drops mode.
    const Recover r = Recover::from_inner({"0001", "6460", 1, 0, "XBFTXORD", 12});
    EXPECT_EQ(schema::pretty(r),
              "Recover {\n"
              "    branch_no: \"6460\",\n"
              "    account: \"0001\",\n"
              "    account_type: \"stock\",\n"
              "    recover_type: \"order\",\n"
              "    recover_count: 12,\n"
              "}");
}

}  // namespace
}  // namespace recover_test
