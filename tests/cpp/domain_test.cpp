// Trading and condition enumerations with their codes, the lenient code readers and the reply
// status check.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "domain/code_readers.hpp"
#include "domain/condition_enums.hpp"
#include "domain/reply_status.hpp"
#include "domain/trading_enums.hpp"
#include "schema/record.hpp"
#include "support/log_capture.hpp"

namespace domain_test {
namespace {

using sdk_core::Json;
using namespace sdk_core::domain;
using sdk_core::schema::decode;
using sdk_core::schema::member_names;
using sdk_core::schema::wire_code;

// Builds the wire codes of E by casting each index from 0 to enum_count-1 back to E. The lists
// below therefore assume E's members are numbered from zero, in declaration order, with no gaps.
template <class E>
std::vector<std::string> codes_of() {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < sdk_core::schema::enum_count<E>; ++i) out.emplace_back(wire_code(static_cast<E>(i)));
    return out;
}

// Copies member_names<E>() into a vector of std::string so that EXPECT_EQ can compare it with a
// Strings literal.
template <class E>
std::vector<std::string> names_of() {
    auto names = member_names<E>();
    return {names.begin(), names.end()};
}

using Strings = std::vector<std::string>;

// Each list follows member order, so names and codes line up index by index. For example,
// BSAction's Buy writes "1" and Sell writes "2". The two tail members, UnSupported and UnDefined,
// write their own names as their code.
TEST(Enumerations, MembersAndWireCodesInOrder) {
    EXPECT_EQ(names_of<BSAction>(), (Strings{"Buy", "Sell", "UnSupported", "UnDefined"}));
    EXPECT_EQ(codes_of<BSAction>(), (Strings{"1", "2", "UnSupported", "UnDefined"}));
    EXPECT_EQ(codes_of<TimeInForce>(), (Strings{"0", "10", "20", "UnSupported", "UnDefined"}));
    EXPECT_EQ(codes_of<OrderType>(), (Strings{"0", "3", "4", "6", "10", "UnSupported", "UnDefined"}));
    EXPECT_EQ(codes_of<FutOptOrderType>(), (Strings{"0", "1", "2", "4", "UnSupported", "UnDefined"}));
    EXPECT_EQ(names_of<PriceType>(),
              (Strings{"Limit", "Market", "LimitUp", "LimitDown", "Reference", "UnSupported", "UnDefined"}));
    EXPECT_EQ(codes_of<PriceType>(), (Strings{"0", "10", "1", "2", "21", "UnSupported", "UnDefined"}));
    EXPECT_EQ(codes_of<FutOptPriceType>(), (Strings{"0", "10", "15", "21", "UnSupported", "UnDefined"}));
    EXPECT_EQ(names_of<MarketType>(),
              (Strings{"Common", "Fixing", "Odd", "IntradayOdd", "Emg", "EmgOdd", "UnSupported", "UnDefined"}));
    // Codes may repeat across members: Common and Emg both write "0", and Odd, IntradayOdd and
    // EmgOdd all write "20". A MarketType code alone therefore does not pick out one member.
    EXPECT_EQ(codes_of<MarketType>(), (Strings{"0", "30", "20", "20", "0", "20", "UnSupported", "UnDefined"}));
    EXPECT_EQ(codes_of<FutOptMarketType>(), (Strings{"1", "2", "31", "32", "UnSupported", "UnDefined"}));
    EXPECT_EQ(codes_of<Oxtp>(), (Strings{"0", "15", "20", "30", "120", "100", "600", "UnSupported", "UnDefined"}));
    // CallPut ends with UnDefined only, so its list has three entries, not four.
    EXPECT_EQ(codes_of<CallPut>(), (Strings{"1", "2", "UnDefined"}));

    // The condition enumerations have no UnSupported or UnDefined tail; their lists hold real
    // codes only.
    EXPECT_EQ(codes_of<TimeSliceOrderType>(), (Strings{"41", "46", "47", "16", "17", "18", "19"}));
    EXPECT_EQ(codes_of<StopSign>(), (Strings{"F", "P", "N"}));
    EXPECT_EQ(codes_of<TriggerContent>(), (Strings{"BP", "SP", "MP", "TQ", "TV", "TT"}));
    EXPECT_EQ(codes_of<Operator>(), (Strings{"1", "2", "5", "6"}));
    EXPECT_EQ(names_of<FutOptConditionPriceType>().back(), "RangeMarket");
    // Only the member count of ConditionStatus is checked, not its names or codes.
    EXPECT_EQ(sdk_core::schema::enum_count<ConditionStatus>, 11u);
}

// Assigning an enumeration to a Json stores its wire code as a string. The keys are inserted as b,
// a, c, but the expected dump lists them as a, b, c, in sorted key order.
TEST(Enumerations, WrittenAsJsonStrings) {
    Json body;
    body["b"] = Oxtp::BatchOrderList;
    body["a"] = Oxtp::UnDefined;
    body["c"] = PriceType::Market;
    EXPECT_EQ(body.dump(), R"({"a":"UnDefined","b":"120","c":"10"})");
    // The check is true only for the two tail members; a real member such as IOC gives false.
    EXPECT_TRUE(is_unsupported_or_undefined(BSAction::UnSupported));
    EXPECT_TRUE(is_unsupported_or_undefined(CallPut::UnDefined));
    EXPECT_FALSE(is_unsupported_or_undefined(TimeInForce::IOC));
}

// Each writer sets one key of the object. The enum writers store the wire codes, so Type4 becomes
// "16" and UntilEnd becomes "N". An absent optional writes the key with null instead of leaving it
// out.
TEST(Enumerations, ConditionPartWriters) {
    Json part;
    time_slice_method_code(part, "method", TimeSliceOrderType::Type4);
    stop_sign_code(part, "stopSign", StopSign::UntilEnd);
    put_int_field(part, "singleQuantity", -3);
    put_opt_int_field(part, "totalQuantity", std::nullopt);
    put_int_field(part, "singleQuantity", 4);  // a key written twice keeps the later value
    EXPECT_EQ(part.dump(), R"({"method":"16","singleQuantity":4,"stopSign":"N","totalQuantity":null})");
}

// Formatting condition enums through fmt prints their wire codes: AskPrice gives "SP" and
// GreaterThan gives "5", concatenated as "SP5". tri_state_code uses another code set: ROD becomes
// a single space, where its wire code is "0". Either tail member is an error.
TEST(Enumerations, ConditionTextCodes) {
    EXPECT_EQ(fmt::format("{}{}", TriggerContent::AskPrice, Operator::GreaterThan), "SP5");
    const std::pair<TimeInForce, const char*> cases[] = {
        {TimeInForce::ROD, " "},
        {TimeInForce::FOK, "1"},
        {TimeInForce::IOC, "2"},
        {TimeInForce::UnSupported, "No UnSupported or UnDefined type"},
        {TimeInForce::UnDefined, "No UnSupported or UnDefined type"},
    };
    for (const auto& [tif, expected] : cases) {
        // tri_state_code returns either a code or an error. The ternary turns both outcomes into
        // one string, so a single expected column covers them.
        auto code = tri_state_code(tif);
        EXPECT_EQ(code ? *code : code.error().display(), expected);
    }
}

// Decodes the JSON text through reader R into R::value_type and renders the result as text. A
// failure becomes "error: " plus the message, and an empty optional becomes "absent". Enums print
// their member name, doubles go through std::to_string, and strings print as they are. The if
// constexpr branches mean each reader compiles only the branch its type needs.
template <class R>
std::string read_text(const char* json) {
    auto r = decode<typename R::value_type, R>(Json::parse(json));
    if (!r) return "error: " + r.error().message;
    if constexpr (sdk_core::schema::is_optional_v<typename R::value_type>) {
        if (!*r) return "absent";
        if constexpr (std::is_enum_v<typename R::value_type::value_type>)
            return std::string(
                sdk_core::schema::member_names<typename R::value_type::value_type>()[static_cast<int>(**r)]);
        else if constexpr (std::is_same_v<typename R::value_type::value_type, double>)
            return std::to_string(**r);
        else
            return **r;
    } else if constexpr (std::is_enum_v<typename R::value_type>) {
        // The member name is found by using the enum's integer value as an index into
        // member_names, as codes_of does.
        return std::string(sdk_core::schema::member_names<typename R::value_type>()[static_cast<int>(*r)]);
    } else {
        return *r;
    }
}

// These readers accept only JSON integers: null, 1.0 and "1" are refused with a type error. A
// known code maps to its member, a code the reader counts as unsupported maps to UnSupported, and
// any other code maps to UnDefined. For BSAction, 101 gives UnSupported, while 0 and -1 give
// UnDefined.
TEST(CodeReaders, MapKnownUnsupportedAndUnknownCodes) {
    EXPECT_EQ(read_text<BsActionCode>("1"), "Buy");
    EXPECT_EQ(read_text<BsActionCode>("101"), "UnSupported");
    EXPECT_EQ(read_text<BsActionCode>("0"), "UnDefined");
    EXPECT_EQ(read_text<BsActionCode>("-1"), "UnDefined");
    EXPECT_EQ(read_text<BsActionCode>("null"), "error: invalid type: null, expected i64");
    EXPECT_EQ(read_text<BsActionCode>("1.0"), "error: invalid type: floating point `1`, expected i64");
    EXPECT_EQ(read_text<BsActionCode>("\"1\""), "error: invalid type: string \"1\", expected i64");
    EXPECT_EQ(read_text<OptionalBsActionCode>("null"), "absent");
    EXPECT_EQ(read_text<OptionalPriceTypeCode>("1"), "LimitUp");
    EXPECT_EQ(read_text<OptionalPriceTypeCode>("10"), "Market");
    EXPECT_EQ(read_text<OptionalPriceTypeCode>("40"), "UnSupported");
    // Code 1 is LimitUp for PriceType, but FutOptPriceType has no such member, so 1 reads as
    // UnSupported there.
    EXPECT_EQ(read_text<OptionalFutOptPriceTypeCode>("1"), "UnSupported");
    EXPECT_EQ(read_text<OptionalFutOptPriceTypeCode>("15"), "RangeMarket");
    EXPECT_EQ(read_text<OptionalTimeInForceCode>("100"), "UnSupported");
    // For TimeInForce, 100 counts as unsupported while 30 falls to UnDefined.
    EXPECT_EQ(read_text<OptionalTimeInForceCode>("30"), "UnDefined");
    EXPECT_EQ(read_text<OrderTypeCode>("6"), "SBL");
    EXPECT_EQ(read_text<OrderTypeCode>("13"), "UnSupported");
    EXPECT_EQ(read_text<FutOptOrderTypeCode>("4"), "FdayTrade");
    EXPECT_EQ(read_text<FutOptOrderTypeCode>("9"), "UnSupported");
    EXPECT_EQ(read_text<OptionalCallPutOrUndefined>("3"), "UnDefined");
    EXPECT_EQ(read_text<OptionalCallPutOrUndefined>("2"), "Put");
    // The two CallPut readers differ on an unknown code. The lenient one gives UnDefined, while
    // the strict one fails the read with this message.
    EXPECT_EQ(read_text<OptionalStrictCallPut>("3"), "error: 3 parse CallPut to Enum error");
    EXPECT_EQ(read_text<OptionalStrictCallPut>("null"), "absent");
    EXPECT_EQ(read_text<OptionalStrictCallPut>("1"), "Call");
}

// Every unknown code leaves one INFO line naming the enumeration; known codes, null and
// refused values leave none.
TEST(CodeReaders, UnknownCodesLogOneInfoLineEach) {
    // All log lines produced while log is alive are captured; ok() confirms that the capture is in
    // place before anything is read.
    qev_test::LogCapture log;
    ASSERT_TRUE(log.ok());
    // "1" is a known code and "1.5" is refused as a float, so only 101 and 0 leave lines from this
    // loop.
    for (const char* json : {"1", "101", "0", "1.5"}) read_text<BsActionCode>(json);
    read_text<OptionalTimeInForceCode>("-1");
    read_text<OptionalTimeInForceCode>("null");
    read_text<OptionalPriceTypeCode>("41");
    read_text<OptionalFutOptPriceTypeCode>("2");
    read_text<OrderTypeCode>("5");
    read_text<OptionalFutOptOrderTypeCode>("7");
    read_text<OptionalCallPutOrUndefined>("3");
    // The strict CallPut reader fails on 4, yet the expected list shows it leaving the same
    // Undefined line as the lenient reader on 3.
    read_text<OptionalStrictCallPut>("4");
    EXPECT_EQ(log.messages("INFO", code_reader_log_target), (Strings{
                                                                "101, parse BSAction UnSupported Enum",
                                                                "0, parse BSAction Undefined Enum",
                                                                "-1, parse TimeInForce Undefined Enum",
                                                                "41, parse PriceType UnSupported Enum",
                                                                "2, parse FutOptPriceType UnSupported Enum",
                                                                "5, parse OrderType UnSupported Enum",
                                                                "7, parse FutOptOrderType Undefined Enum",
                                                                "3, parse CallPut Undefined Enum",
                                                                "4, parse CallPut Undefined Enum",
                                                            }));
}

TEST(CodeReaders, NumbersAsText) {
    EXPECT_EQ(read_text<NumberAsString>("100"), "100");
    EXPECT_EQ(read_text<NumberAsString>("100.0"), "100");
    EXPECT_EQ(read_text<NumberAsString>("1.5"), "1.5");
    EXPECT_EQ(read_text<NumberAsString>("-3"), "-3");
    EXPECT_EQ(read_text<NumberAsString>("1e21"), "1000000000000000000000");
    EXPECT_EQ(read_text<NumberAsString>("1e-7"), "0.0000001");
    EXPECT_EQ(read_text<NumberAsString>("9007199254740993"), "9007199254740992");
    EXPECT_EQ(read_text<NumberAsString>("\"100\""), "error: invalid type: string \"100\", expected f64");
    EXPECT_EQ(read_text<NumberAsString>("null"), "error: invalid type: null, expected f64");
    // This reader, unlike NumberAsString, takes integers only and refuses 7.5.
    EXPECT_EQ(read_text<OptionalIntegerAsString>("-12"), "-12");
    EXPECT_EQ(read_text<OptionalIntegerAsString>("null"), "absent");
    EXPECT_EQ(read_text<OptionalIntegerAsString>("7.5"), "error: invalid type: floating point `7.5`, expected i64");

    // The strike reader divides the number by ten, so 2150 gives 215.0 and 21.5 gives 2.15. Null
    // gives an empty optional, and a string is refused.
    auto strike = [](Json j) { return decode<std::optional<double>, OptionalStrikePrice>(j); };
    ASSERT_TRUE(strike(2150) && *strike(2150));
    EXPECT_EQ(**strike(2150), 215.0);
    EXPECT_EQ(**strike(21.5), 21.5 / 10.0);
    EXPECT_FALSE(*strike(nullptr));
    EXPECT_EQ(read_text<OptionalStrikePrice>("\"2150\""), "error: invalid type: string \"2150\", expected f64");
}

// The status check: what passes unchanged, and the failure text of what does not.
TEST(CheckResponse, Cases) {
    // Each case pairs a reply text with either "pass" or the exact display text of the error it
    // must give.
    struct Case {
        const char* reply;
        const char* outcome;  // "pass" or the error's display text
    };
    // A reply passes unchanged if it has no TAStatus or is not an object. It also passes when
    // TASystem.oprn is exactly BatXBFTXOrd, even with code 5; a difference in case, an extra
    // character, or TASystem as a plain string all fail with the cause. Otherwise code must be 0
    // and erro absent, null or exactly "0", so "" and " 0 " fail. A missing or null cause gives
    // empty text. Type and length errors are wrapped in the parse-failure text, and a six-element
    // array is read as TAStatus by position.
    const Case cases[] = {
        {R"({"TASystem":{"oprn":"BatXBFTXOrd"},"TAStatus":{"date":"d","time":"t","code":5,"count":0,"cause":"bad"}})",
         "pass"},
        {R"({"TASystem":{"oprn":"batxbftxord"},"TAStatus":{"date":"d","time":"t","code":5,"count":0,"cause":"bad"}})",
         "bad"},
        {R"({"TASystem":{"oprn":"BatXBFTXOrdX"},"TAStatus":{"date":"d","time":"t","code":5,"count":0,"cause":"bad"}})",
         "bad"},
        {R"({"TASystem":"BatXBFTXOrd","TAStatus":{"date":"d","time":"t","code":5,"count":0,"cause":"c"}})", "c"},
        {R"({"other":1})", "pass"},
        {R"([1,2])", "pass"},
        {R"({"TAStatus":null})", "回傳格式解析失敗, 原因 invalid type: null, expected struct TAStatus 請洽所屬營業員"},
        {R"({"TAStatus":{"date":"d","time":"t","code":0,"count":1}})", "pass"},
        {R"({"TAStatus":{"date":"d","time":"t","code":0,"count":1,"erro":"0"}})", "pass"},
        {R"({"TAStatus":{"date":"d","time":"t","code":0,"count":1,"erro":null,"note":"x"}})", "pass"},
        {R"({"TAStatus":{"date":"d","time":"t","code":0,"count":1,"erro":""}})", ""},
        {R"({"TAStatus":{"date":"d","time":"t","code":0,"count":1,"erro":"E1","cause":"why"}})", "why"},
        {R"({"TAStatus":{"date":"d","time":"t","code":0,"count":1,"erro":" 0 "}})", ""},
        {R"({"TAStatus":{"date":"d","time":"t","code":-1,"count":1,"erro":"0","cause":"neg"}})", "neg"},
        {R"({"TAStatus":{"date":"d","time":"t","code":1,"count":1,"cause":null}})", ""},
        {R"({"TAStatus":{"date":"d","time":"t","code":"0","count":1}})",
         "回傳格式解析失敗, 原因 invalid type: string \"0\", expected i64 請洽所屬營業員"},
        {R"({"TAStatus":{"date":"d","time":"t","code":0.0,"count":1}})",
         "回傳格式解析失敗, 原因 invalid type: floating point `0`, expected i64 請洽所屬營業員"},
        {R"({"TAStatus":{"date":"d","time":"t","code":0,"count":1,"erro":0}})",
         "回傳格式解析失敗, 原因 invalid type: integer `0`, expected a string 請洽所屬營業員"},
        {R"({"TAStatus":{"date":"d","time":"t","code":0}})",
         "回傳格式解析失敗, 原因 missing field `count` 請洽所屬營業員"},
        {R"({"TAStatus":{"time":"t","code":0}})", "回傳格式解析失敗, 原因 missing field `date` 請洽所屬營業員"},
        {R"({"TAStatus":["d","t",0,1,null,null]})", "pass"},
        {R"({"TAStatus":["d","t",0,1,null]})",
         "回傳格式解析失敗, 原因 invalid length 5, expected struct TAStatus with 6 elements 請洽所屬營業員"},
    };
    for (const auto& c : cases) {
        const Json reply = Json::parse(c.reply);
        auto r = sdk_core::domain::check_response(reply);
        // A passing reply must come back equal to the input, not reshaped.
        if (std::string(c.outcome) == "pass") {
            ASSERT_TRUE(r) << c.reply << " -> " << r.error().display();
            EXPECT_EQ(*r, reply);
        } else {
            ASSERT_FALSE(r) << c.reply;
            EXPECT_EQ(r.error().display(), c.outcome) << c.reply;
        }
    }
}

}  // namespace
}  // namespace domain_test
