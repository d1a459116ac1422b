// The records machinery: decoding from objects and arrays with the fixed failure messages, and
// the text forms users see.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "domain/shared_records.hpp"
#include "domain/trading_enums.hpp"
#include "schema/float_text.hpp"
#include "schema/record.hpp"
#include "schema/text_form.hpp"
#include "schema/writer.hpp"

namespace schema_test {
namespace {

using sdk_core::Json;
using namespace sdk_core::schema;
using sdk_core::domain::BSAction;
using sdk_core::domain::CallPut;

// A nested record used both in a list and as an optional. price is optional, so an object without
// "pric" decodes with no price.
struct Leg {
    std::string symbol;
    std::optional<double> price;
};

// Holds one field of each kind the decoder checks: text, 64- and 32-bit integers, a float,
// optionals, a nested list, and a defaulted field.
struct Sample {
    std::string text;
    std::int64_t big = 0;
    std::int32_t small = 0;
    double ratio = 0;
    std::optional<std::string> note;
    std::optional<std::int64_t> count;
    std::vector<Leg> legs;
    std::string label;  // defaulted
};

// Exists only so that a one-field record shows the singular "1 element" length message.
struct One {
    std::int64_t only = 0;
};

// Used only for the text forms. Its fields cover plain and optional values of each kind, an
// enumeration, a nested list, a nested optional record, and a wrapped optional.
struct Display {
    std::string text;
    bool flag = false;
    std::optional<bool> maybe;
    BSAction side = BSAction::Buy;
    std::optional<BSAction> other;
    double always = 0;
    std::optional<double> sometimes;
    std::vector<Leg> legs;
    std::optional<Leg> first;
    std::optional<std::string> wrapped;
};

// A record whose two inventory blocks are filled from keys of the same object rather than from
// nested objects.
struct WithBlocks {
    std::string symb;
    sdk_core::domain::shared::InventoryStock stock;
    sdk_core::domain::shared::InventoryOdd odd;
};

// A table that leaves keys and readers to the defaults.
struct Quote {
    std::string symb;                 // under "symb"
    std::int64_t quantity = 0;        // under "txsh"
    BSAction side = BSAction::Buy;    // under "side", by BSAction's code reader
    std::optional<CallPut> call_put;  // under "call_put", by CallPut's strict reader
    std::string note;                 // neither read nor sent
};

}  // namespace
}  // namespace schema_test

// The name appears in messages as "struct Leg". The order of the tuple is the array form's order:
// symbol first, then price.
template <>
struct sdk_core::schema::Describe<schema_test::Leg> {
    using record_type = schema_test::Leg;
    static constexpr std::string_view name = "Leg";
    static constexpr auto fields = std::tuple{QEV_FIELD(symbol, "symb"), QEV_FIELD(price, "pric")};
};
// Fields with no key given travel under their member name. The eight fields fix eight array
// positions, hence "with 8 elements". label's default "dflt" is used when its key is absent or the
// array stops before it.
template <>
struct sdk_core::schema::Describe<schema_test::Sample> {
    using record_type = schema_test::Sample;
    static constexpr std::string_view name = "Sample";
    static constexpr auto fields = std::tuple{
        QEV_FIELD(text),          QEV_FIELD(big, "bigi"),
        QEV_FIELD(small, "smal"), QEV_FIELD(ratio, "rati"),
        QEV_FIELD(note),          QEV_FIELD(count, "cnt"),
        QEV_FIELD(legs),          QEV_FIELD(label, "labl").defaulted([] { return std::string("dflt"); }),
    };
};
template <>
struct sdk_core::schema::Describe<schema_test::One> {
    using record_type = schema_test::One;
    static constexpr std::string_view name = "One";
    static constexpr auto fields = std::tuple{QEV_FIELD(only)};
};
// Display's table turns off the keyed default. Only wrapped is marked wrapped_optional, which is
// why the pretty form alone shows it as Some(...) while other optionals print bare.
template <>
struct sdk_core::schema::Describe<schema_test::Display> {
    using record_type = schema_test::Display;
    static constexpr std::string_view name = "Display";
    static constexpr FieldDefaults defaults{.keyed = false};
    static constexpr auto fields = std::tuple{
        QEV_FIELD(text),      QEV_FIELD(flag),
        QEV_FIELD(maybe),     QEV_FIELD(side),
        QEV_FIELD(other),     QEV_FIELD(always),
        QEV_FIELD(sometimes), QEV_FIELD(legs),
        QEV_FIELD(first),     QEV_FIELD(wrapped).wrapped_optional(),
    };
};
// note is keyless: it takes no key and no array position, so the array form has four positions.
template <>
struct sdk_core::schema::Describe<schema_test::Quote> {
    using record_type = schema_test::Quote;
    static constexpr std::string_view name = "Quote";
    static constexpr auto fields = std::tuple{QEV_FIELD(symb), QEV_FIELD(quantity, "txsh"), QEV_FIELD(side),
                                              QEV_FIELD(call_put), QEV_FIELD(note).without_key()};
};
// Flattened blocks read their own keys out of the enclosing object, and this shuts out the array
// form of the record.
template <>
struct sdk_core::schema::Describe<schema_test::WithBlocks> {
    using record_type = schema_test::WithBlocks;
    static constexpr std::string_view name = "WithBlocks";
    static constexpr auto fields = std::tuple{QEV_FIELD(symb), QEV_FLATTEN(stock), QEV_FLATTEN(odd)};
};

namespace schema_test {
namespace {

// Reduces a decode to "ok" or the failure message, so each case compares one string.
std::string decode_message(const Json& j) {
    auto r = decode<Sample>(j);
    return r ? std::string("ok") : r.error().message;
}

// legs mixes an object and an array entry. note is null, which reads as absent. "extra" is unknown
// and ignored. "labl" is left out so its default applies.
Json full_sample() {
    return Json::parse(
        R"({"text":"t","bigi":-5,"smal":7,"rati":1,"note":null,"cnt":3,"legs":[{"symb":"2330"},["0050",1.5]],"extra":{"x":1}})");
}

// The integer 1 under "rati" is accepted for a double; the reverse is refused in the failure
// cases.
TEST(RecordDecode, ObjectFormReadsByKeyAndIgnoresUnknownKeys) {
    auto r = decode<Sample>(full_sample());
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->text, "t");
    EXPECT_EQ(r->big, -5);
    EXPECT_EQ(r->small, 7);
    EXPECT_EQ(r->ratio, 1.0);
    EXPECT_FALSE(r->note);
    EXPECT_EQ(r->count, 3);
    ASSERT_EQ(r->legs.size(), 2u);
    EXPECT_EQ(r->legs[0].symbol, "2330");
    EXPECT_FALSE(r->legs[0].price);
    EXPECT_EQ(r->legs[1].price, 1.5);
    EXPECT_EQ(r->label, "dflt");
}

TEST(RecordDecode, ArrayFormReadsByPosition) {
    // Positions follow declaration order, and null fills the optional note and count.
    auto r = decode<Sample>(Json::parse(R"(["t", 1, 2, 0.5, null, null, [], "lab"])"));
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->label, "lab");
    EXPECT_FALSE(r->count);

    // An array that ends where only defaulted fields remain still decodes.
    auto shorter = decode<Sample>(Json::parse(R"(["t", 1, 2, 0.5, null, null, []])"));
    ASSERT_TRUE(shorter) << shorter.error().message;
    EXPECT_EQ(shorter->label, "dflt");
}

// Integer fields refuse any float, even 0.0, which is shown as `0`. Each integer width checks both
// ends of its range: 2^63 for i64, and 3000000000 and -2147483649 for i32. A missing field is
// reported only after every present key has read cleanly.
TEST(RecordDecode, FailureMessages) {
    struct Case {
        const char* json;
        const char* message;
    };
    const Case cases[] = {
        {R"({"bigi":1,"smal":1,"rati":1,"legs":[]})", "missing field `text`"},
        {R"({"text":"t","rati":1,"legs":[]})", "missing field `bigi`"},  // first missing in declaration order
        {R"({"text":"t","bigi":0.0,"smal":1,"rati":1,"legs":[]})", "invalid type: floating point `0`, expected i64"},
        {R"({"text":"t","bigi":"0","smal":1,"rati":1,"legs":[]})", "invalid type: string \"0\", expected i64"},
        {R"({"text":"t","bigi":9223372036854775808,"smal":1,"rati":1,"legs":[]})",
         "invalid value: integer `9223372036854775808`, expected i64"},
        {R"({"text":"t","bigi":1,"smal":1.5,"rati":1,"legs":[]})", "invalid type: floating point `1.5`, expected i32"},
        {R"({"text":"t","bigi":1,"smal":3000000000,"rati":1,"legs":[]})",
         "invalid value: integer `3000000000`, expected i32"},
        {R"({"text":"t","bigi":1,"smal":-2147483649,"rati":1,"legs":[]})",
         "invalid value: integer `-2147483649`, expected i32"},
        {R"({"text":{},"bigi":1,"smal":1,"rati":1,"legs":[]})", "invalid type: map, expected a string"},
        {R"({"text":"t","bigi":1,"smal":1,"rati":"1","legs":[]})", "invalid type: string \"1\", expected f64"},
        {R"({"text":"t","bigi":1,"smal":1,"rati":1,"legs":{}})", "invalid type: map, expected a sequence"},
        {R"({"text":"t","bigi":1,"smal":1,"rati":1,"legs":[5]})", "invalid type: integer `5`, expected struct Leg"},
        {R"({"text":"t","bigi":1,"smal":1,"rati":1,"legs":[],"note":true})",
         "invalid type: boolean `true`, expected a string"},
        {R"({"text":"t","bigi":null,"smal":1,"rati":1,"legs":[]})", "invalid type: null, expected i64"},
        // keys are walked in ascending order, so "bigi" fails before "text" is missed
        {R"({"bigi":[],"smal":1,"rati":1,"legs":[]})", "invalid type: sequence, expected i64"},
        {R"(["t", 1, 2, 0.5, null, null])", "invalid length 6, expected struct Sample with 8 elements"},
        {R"(["t", 1, 2, 0.5, null, null, [], "l", 9])", "invalid length 9, expected fewer elements in array"},
        {R"("text")", "invalid type: string \"text\", expected struct Sample"},
        {R"(12)", "invalid type: integer `12`, expected struct Sample"},
        {R"(null)", "invalid type: null, expected struct Sample"},
        {R"(false)", "invalid type: boolean `false`, expected struct Sample"},
    };
    for (const auto& c : cases) EXPECT_EQ(decode_message(Json::parse(c.json)), c.message) << c.json;
}

// Uses an empty array; "element" stays singular for one field.
TEST(RecordDecode, SingleFieldLengthMessageIsSingular) {
    auto r = decode<One>(Json::array());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "invalid length 0, expected struct One with 1 element");
}

// The 18 keys get the values 1 to 18 in listed order. So fsda gives stock.fsda = 1, the tenth key
// fsde gives odd.lastday_qty = 10, and the last key fscn gives odd.sell_value = 18. "other" is
// claimed by neither block and is ignored.
TEST(RecordDecode, FlattenedBlocksComeFromUnclaimedKeys) {
    Json j = {{"symb", "2330"}, {"other", "x"}};
    const char* keys[] = {"fsda", "fsdo", "fsdr", "fsdm", "fsdz", "fsca", "fsco", "fscr", "fscm",
                          "fsde", "fsdb", "fsdv", "fsdn", "fsdw", "fsce", "fscb", "fscv", "fscn"};
    int n = 0;
    for (auto k : keys) j[k] = ++n;
    auto r = decode<WithBlocks>(j);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->stock.fsda, 1);
    EXPECT_EQ(r->odd.lastday_qty, 10);
    EXPECT_EQ(r->odd.sell_value, 18);

    struct Case {
        const char* key;
        // A null value marks a key to remove, since no case needs to set null.
        Json value;  // null: remove the key
        const char* message;
    };
    const Case cases[] = {
        {"fsdb", nullptr, "missing field `fsdb`"},
        {"fsda", 1.5, "invalid type: floating point `1.5`, expected i32"},
        {"fsde", 3000000000LL, "invalid value: integer `3000000000`, expected i32"},
        {"symb", nullptr, "missing field `symb`"},
    };
    // Each case breaks a fresh copy of the good object, so the failures do not pile up.
    for (const auto& c : cases) {
        Json broken = j;
        if (c.value.is_null())
            broken.erase(c.key);
        else
            broken[c.key] = c.value;
        auto failed = decode<WithBlocks>(broken);
        ASSERT_FALSE(failed) << c.key;
        EXPECT_EQ(failed.error().message, c.message);
    }
    // no array form for records with flattened blocks
    auto arr = decode<WithBlocks>(Json::array({"2330"}));
    ASSERT_FALSE(arr);
    EXPECT_EQ(arr.error().message, "invalid type: sequence, expected struct WithBlocks");
}

// A field travels under its member name unless it names a key; a keyless field takes no key and
// no array position; enumerations read through their own code readers.
TEST(TableDefaults, KeysAndReadersFollowTheMembers) {
    // "quantity":9 is ignored because the named key "txsh" replaces the member name. side 2 reads
    // as Sell and call_put 1 as Call. "note" is never read, so the field keeps its empty default.
    auto object =
        decode<Quote>(Json::parse(R"({"symb":"2330","txsh":5,"quantity":9,"side":2,"call_put":1,"note":"n"})"));
    ASSERT_TRUE(object) << object.error().message;
    EXPECT_EQ(object->symb, "2330");
    EXPECT_EQ(object->quantity, 5);  // a named key replaces the member name
    EXPECT_EQ(object->side, BSAction::Sell);
    EXPECT_EQ(object->call_put, CallPut::Call);
    EXPECT_EQ(object->note, "");

    // Four positions are used: symb, txsh, side, call_put. side 1 reads as Buy, and null leaves
    // call_put absent.
    auto array = decode<Quote>(Json::parse(R"(["0050", 7, 1, null])"));
    ASSERT_TRUE(array) << array.error().message;
    EXPECT_EQ(array->symb, "0050");
    EXPECT_EQ(array->side, BSAction::Buy);
    EXPECT_EQ(array->call_put, std::nullopt);

    // side codes 101 and 7 decode successfully as the UnSupported and UnDefined members, so the
    // outcome prints the member name. An unknown CallPut code fails with CallPut's own message. A
    // side given as a string is refused as not an i64.
    const struct {
        const char* json;
        const char* outcome;
    } cases[] = {
        {R"({"txsh":1,"side":1})", "missing field `symb`"},
        {R"({"symb":"x","quantity":1,"side":1})", "missing field `txsh`"},
        {R"({"symb":"x","txsh":1,"side":101})", "UnSupported"},
        {R"({"symb":"x","txsh":1,"side":7})", "UnDefined"},
        {R"({"symb":"x","txsh":1,"side":"2"})", "invalid type: string \"2\", expected i64"},
        {R"({"symb":"x","txsh":1,"side":1,"call_put":3})", "3 parse CallPut to Enum error"},
    };
    for (const auto& c : cases) {
        auto r = decode<Quote>(Json::parse(c.json));
        EXPECT_EQ(r ? std::string(member_name(r->side)) : r.error().message, c.outcome) << c.json;
    }

    // Writing sends the enumerations as digit strings ("2" for both Sell and Put) and leaves out
    // the keyless note.
    Json body = Json::object();
    write_fields(Quote{"2330", 5, BSAction::Sell, CallPut::Put, "n"}, body);
    EXPECT_EQ(body, Json::parse(R"({"symb":"2330","txsh":5,"side":"2","call_put":"2"})"));
}

// plain_float always writes positional digits and drops a trailing ".0". general_float keeps ".0"
// on whole numbers, and switches to an exponent from 1e16 up and below 1e-4 (0.0001 stays
// positional, 0.000015 becomes 1.5e-5). 9007199254740993 is stored as the nearest double, 2^53, so
// both forms print ...992. NaN and the infinities read the same in both forms.
TEST(FloatText, PlainAndGeneralForms) {
    struct Case {
        double value;
        const char* plain;
        const char* general;
    };
    const Case cases[] = {
        {66.0, "66", "66.0"},
        {66.5, "66.5", "66.5"},
        {0.25, "0.25", "0.25"},
        {0.1, "0.1", "0.1"},
        {-3, "-3", "-3.0"},
        {0.0, "0", "0.0"},
        {-0.0, "-0", "-0.0"},
        {1e16, "10000000000000000", "1e16"},
        {2.5e20, "250000000000000000000", "2.5e20"},
        {1e21, "1000000000000000000000", "1e21"},
        {0.000015, "0.000015", "1.5e-5"},
        {1e-4, "0.0001", "0.0001"},
        {1e-7, "0.0000001", "1e-7"},
        {9007199254740993.0, "9007199254740992", "9007199254740992.0"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN", "NaN"},
        {std::numeric_limits<double>::infinity(), "inf", "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf", "-inf"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(plain_float(c.value), c.plain) << c.plain;
        EXPECT_EQ(general_float(c.value), c.general) << c.general;
    }
}

// The text holds quotes and a newline to check escaping. maybe is false rather than absent, and
// first has a nested absent price.
Display sample_display() {
    Display d;
    d.text = "say \"hi\"\n";
    d.flag = true;
    d.maybe = false;
    d.side = BSAction::Sell;
    d.always = 66.0;
    d.sometimes = 66.0;
    d.legs = {Leg{"2330", 1.5}};
    d.first = Leg{"0050", std::nullopt};
    d.wrapped = "w";
    return d;
}

// In the pretty form, the plain double prints in general form (66.0) but the present optional
// prints bare and in plain form (66). An optional false shows as False and an absent one as None.
// A nested optional record stays on one line, while the list opens one element per line.
TEST(TextForm, PrettyRecordForm) {
    EXPECT_EQ(pretty(sample_display()),
              "Display {\n"
              "    text: \"say \\\"hi\\\"\\n\",\n"
              "    flag: true,\n"
              "    maybe: False,\n"
              "    side: Sell,\n"
              "    other: None,\n"
              "    always: 66.0,\n"
              "    sometimes: 66,\n"
              "    legs: [\n"
              "        Leg {\n"
              "            symbol: \"2330\",\n"
              "            price: 1.5,\n"
              "        },\n"
              "    ],\n"
              "    first: Leg { symbol: \"0050\", price: None },\n"
              "    wrapped: Some(\n"
              "        \"w\",\n"
              "    ),\n"
              "}");
}

// A default-built Display gives an empty list as "[]", every absent optional, wrapped ones
// included, as None, and side at its Buy default.
TEST(TextForm, EmptyAndAbsentValues) {
    Display d;
    const auto text = pretty(d);
    EXPECT_NE(text.find("    legs: [],\n"), std::string::npos) << text;
    EXPECT_NE(text.find("    wrapped: None,\n"), std::string::npos) << text;
    EXPECT_NE(text.find("    maybe: None,\n"), std::string::npos) << text;
    EXPECT_NE(text.find("    side: Buy,\n"), std::string::npos) << text;
}

// The compact form uses the same values as the pretty form on a single line, and wrapped becomes
// Some("w") inline.
TEST(TextForm, CompactOneLineForm) {
    EXPECT_EQ(compact(sample_display()),
              "Display { text: \"say \\\"hi\\\"\\n\", flag: true, maybe: False, side: Sell, other: None, "
              "always: 66.0, sometimes: 66, legs: [Leg { symbol: \"2330\", price: 1.5 }], "
              "first: Leg { symbol: \"0050\", price: None }, wrapped: Some(\"w\") }");
}

// The debug form puts every present optional in Some(...) and prints their doubles in general form
// (Some(66.0)).
TEST(TextForm, DebugFormWrapsEveryOptional) {
    EXPECT_EQ(debug(sample_display()),
              "Display { text: \"say \\\"hi\\\"\\n\", flag: true, maybe: Some(false), side: Sell, other: None, "
              "always: 66.0, sometimes: Some(66.0), legs: [Leg { symbol: \"2330\", price: Some(1.5) }], "
              "first: Some(Leg { symbol: \"0050\", price: None }), wrapped: Some(\"w\") }");
}

TEST(TextForm, AccountShowsItsFourTexts) {
    sdk_core::domain::shared::Account a{"N", "B", "A", "T"};
    EXPECT_EQ(pretty(a),
              "Account {\n    name: \"N\",\n    branch_no: \"B\",\n    account: \"A\",\n    account_type: \"T\",\n}");
    sdk_core::domain::shared::AccountRes s{"B", "A"};
    // An indent level of one shifts the field lines to eight spaces and the closing brace to four,
    // while the first line stays unindented.
    EXPECT_EQ(pretty(s, 1), "AccountRes {\n        branch_no: \"B\",\n        account: \"A\",\n    }");
}

}  // namespace
}  // namespace schema_test
