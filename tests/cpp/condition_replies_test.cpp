// The condition service's answers: placement, cancellation and query records decoded with their
// exact failure texts, aliases included, and their text forms.
#include <string>

#include <gtest/gtest.h>

#include "models/contract/replies.hpp"
#include "schema/text_form.hpp"

namespace condition_replies_test {
namespace {

using namespace sdk_core::models::contract;
using sdk_core::Json;
namespace schema = sdk_core::schema;

template <class T>
std::string outcome(const char* text) {
    // Each input is parsed and decoded as T, and the result is reduced to one string: "ok" on
    // success or the decoder's exact error message, so every case compares a single text.
    auto decoded = schema::decode<T>(Json::parse(text));
    return decoded ? "ok" : decoded.error().message;
}

TEST(ConditionReplies, PlacementAndCancellationTexts) {
    struct Case {
        const char* json;
        std::string expected;
    };
    // Each case pairs an input with its exact outcome. A ConditionResult is accepted either as an
    // object with named fields or as a two-element array of result and reply, and reply likewise
    // as an object or a two-element array. SmartOrderDTResponse, SmartOrder2Response and
    // SmartOrderAPIResponse count as the same field as SmartOrderResponse, so two of them in one
    // object are reported as a duplicate. Key matching is case-sensitive, and a null GUID is
    // accepted.
    const Case results[] = {
        {R"({"SmartOrderResponse":{"GUID":"g"},"reply":{"replyCode":"0","advisory":""}})", "ok"},
        {R"({"SmartOrderDTResponse":{"GUID":null},"reply":["0","a"]})", "ok"},
        {R"({"SmartOrder2Response":{},"SmartOrderResponse":{},"reply":["0","a"]})",
         "duplicate field `SmartOrderResponse`"},
        // the first key in byte order is decoded before the duplicate is seen
        {R"({"SmartOrder2Response":{"GUID":1},"SmartOrderAPIResponse":{},"reply":["0","a"]})",
         "invalid type: integer `1`, expected a string"},
        {R"({"smartOrderResponse":{},"reply":["0","a"]})", "missing field `SmartOrderResponse`"},
        {R"({"SmartOrderResponse":{}})", "missing field `reply`"},
        {R"({"SmartOrderResponse":null,"reply":["0","a"]})",
         "invalid type: null, expected struct ConditionOrderResult"},
        {R"({"SmartOrderResponse":{},"reply":{"replyCode":0,"advisory":""}})",
         "invalid type: integer `0`, expected a string"},
        {R"({"SmartOrderResponse":{},"reply":{"advisory":""}})", "missing field `replyCode`"},
        {R"([{}])", "invalid length 1, expected struct ConditionResult with 2 elements"},
        {R"([{},["0"]])", "invalid length 1, expected struct Reply with 2 elements"},
        {R"([{},["0","a"],3])", "invalid length 3, expected fewer elements in array"},
        {R"(null)", "invalid type: null, expected struct ConditionResult"},
    };
    // Streaming c.json adds the input to any failure, so the failing case can be found.
    for (const auto& c : results) EXPECT_EQ(outcome<ConditionResult>(c.json), c.expected) << c.json;
    // CancelResult also rejects null and needs its reply field.
    EXPECT_EQ(outcome<CancelResult>("null"), "invalid type: null, expected struct CancelResult");
    EXPECT_EQ(outcome<CancelResult>("{}"), "missing field `reply`");

    // The text form shows an absent guid as None and a present one as Some(...), with inner quotes
    // escaped: a"b becomes "a\"b".
    EXPECT_EQ(schema::pretty(ConditionOrderResult{}), "ConditionOrderResult {\n    guid: None,\n}");
    EXPECT_EQ(schema::pretty(ConditionOrderResult{"a\"b"}),
              "ConditionOrderResult {\n    guid: Some(\n        \"a\\\"b\",\n    ),\n}");
}

// A single child record whose null guid is accepted; DetailTexts expects its acno to print under
// the name account.
const char* const child =
    R"({"guid":null,"acno":"1","contentConvert":"c","notifyConvert":"n","buySellConvert":"b",)"
    R"("productConvert":"p","priceConvert":"1","stockNosConvert":"2","matchNosConvert":"0","stDate":"d",)"
    R"("statusCodeConvert":"s","statusErrorConvert":""})";

// Builds a complete ConditionDetail object that satisfies every required field, with `records`
// spliced in as detailRecords, so each case varies only that array; the unknown "Extra" key does
// not stop decoding.
std::string detail(const std::string& records) {
    return R"({"guid":"g","batchNo":"","sOrderLevel":"0","statusTime":"t","ticketID":"2330","amount":"0",)"
           R"("childBatchNo":"","acno":"1","contentConvert":"c","notifyConvert":"n","buySellConvert":"B",)"
           R"("productConvert":"p","priceConvert":"1","stockNosConvert":"2","matchNosConvert":"0",)"
           R"("subscribeTime":"s","stDate":"d","statusCodeConvert":"s","detailRecordsCount":"0",)"
           R"("detailRecords":)" +
           records + R"(,"parentChildRecordsCount":"0","parentChildRecords":[],"Extra":{"x":null}})";
}

TEST(ConditionReplies, DetailTexts) {
    EXPECT_EQ(outcome<ConditionDetail>(detail("[]").c_str()), "ok");
    EXPECT_EQ(outcome<ConditionDetail>(detail(std::string("[") + child + "]").c_str()), "ok");
    // Unlike responses in ConditionDetailResult, detailRecords may not be null.
    EXPECT_EQ(outcome<ConditionDetail>(detail("null").c_str()), "invalid type: null, expected a sequence");
    EXPECT_EQ(outcome<ConditionDetail>(detail(R"([{"guid":"x"}])").c_str()), "missing field `acno`");
    EXPECT_EQ(outcome<ConditionDetail>(detail(R"(["x"])").c_str()),
              "invalid type: string \"x\", expected struct ParentChildRecord");
    // A present field with the wrong type is reported before any missing field; with only acno
    // given, guid is the first field named as missing.
    EXPECT_EQ(outcome<ConditionDetail>(R"({"amount":1})"), "invalid type: integer `1`, expected a string");
    EXPECT_EQ(outcome<ConditionDetail>(R"({"acno":"1"})"), "missing field `guid`");
    // An array form is also tried, and it must hold 25 elements.
    EXPECT_EQ(outcome<ConditionDetail>("[]"), "invalid length 0, expected struct ConditionDetail with 25 elements");

    // responses may be left out or be null; the lookup of reply is case-sensitive, so "Reply"
    // leaves it missing.
    EXPECT_EQ(outcome<ConditionDetailResult>(R"({"reply":["0",""]})"), "ok");
    EXPECT_EQ(outcome<ConditionDetailResult>(R"({"responses":null,"reply":["0",""]})"), "ok");
    EXPECT_EQ(outcome<ConditionDetailResult>(R"({"responses":[],"Reply":["0",""]})"), "missing field `reply`");
    EXPECT_EQ(outcome<ConditionDetailResult>(R"({"responses":[3]})"),
              "invalid type: integer `3`, expected struct ConditionDetail");
    EXPECT_EQ(outcome<ConditionDetailResult>(R"([[]])"),
              "invalid length 1, expected struct ConditionDetailResult with 2 elements");

    // Only fragments of the text form are checked: condition_type, which is absent from the input,
    // prints as None; the child's fields nest one level deeper; and parentChildRecordsCount and
    // parentChildRecords print as TPSLCount and TPSLRecord.
    const auto with_child = schema::decode<ConditionDetail>(Json::parse(detail(std::string("[") + child + "]")));
    ASSERT_TRUE(with_child);
    const std::string text = schema::pretty(*with_child);
    EXPECT_NE(text.find("    condition_type: None,\n"), std::string::npos);
    EXPECT_NE(text.find("    detail_records: [\n        ParentChildRecord {\n            guid: None,\n"
                        "            account: \"1\",\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("            error_message: \"\",\n        },\n    ],\n    TPSLCount: \"0\",\n"
                        "    TPSLRecord: [],\n}"),
              std::string::npos)
        << text;
}

}  // namespace
}  // namespace condition_replies_test
