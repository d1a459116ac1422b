// Login-side records: the four request bodies with their debug forms and masked log forms, the
// login reply records, the account list rules, the login address, and the DMA settings file.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "models/auth/account.hpp"
#include "models/auth/dma_setting.hpp"
#include "models/auth/login_requests.hpp"
#include "schema/text_form.hpp"

namespace auth_records_test {
namespace {

namespace fs = std::filesystem;
using sdk_core::Json;
using sdk_core::domain::SdkError;
using namespace sdk_core::models::auth;
namespace schema = sdk_core::schema;

// ---- request bodies ----

TEST(LoginRequests, BodiesHoldExactlyTheirKeysWithTheirTypes) {
    struct Case {
        Json body;
        const char* text;
    };
    const Case cases[] = {
        {to_body(AuthenticatePhase1::make("A123456789", "pa\"ss", "2.0.1")),
         R"({"_clid":"Grelm_Py_API,2.0.1","_json":1,"auca":0,"auin":"pa\"ss","auno":0,"clerk":"32800","domn":0,)"
         R"("mode":0,"ptid":"A123456789"})"},
        {to_body(AuthenticatePhase2::make("A123456789", "c2ln", "1000")),
         R"({"_json":1,"auca":100,"auin":"A123456789","auno":0,"ause":"1000","auth":"c2ln","clerk":"32800",)"
         R"("domn":0,"mode":0,"ptid":"A123456789"})"},
        {to_body(DMAAuthenticate::make("A123456789", "pw", "2.0.1")),
         R"({"_clid":"Grelm_Py_API,2.0.1","_json":1,"auin":"pw","auno":0,"clerk":"32801","ptid":"A123456789"})"},
        {to_body(AuthEncrypt::make()), R"({"_json":1,"auau":"GRELM"})"},
        // the writer does not check the texts
        {to_body(DMAAuthenticate::make("", "", "2.0.1")),
         R"({"_clid":"Grelm_Py_API,2.0.1","_json":1,"auin":"","auno":0,"clerk":"32801","ptid":""})"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.body.dump(), c.text);
}

TEST(LoginRequests, SecretsAreMaskedInLogForms) {
    const auto phase1 = AuthenticatePhase1::make("A123456789", "hunter2", "2.0.1");
    const auto phase2 = AuthenticatePhase2::make("A123456789", "c2lnbmF0dXJl", "1000");
    const auto dma = DMAAuthenticate::make("A123456789", "hunter2", "2.0.1");
    const auto encrypt = AuthEncrypt::make();

    EXPECT_EQ(schema::debug(phase1),
              "AuthenticatePhase1 { domn: 0, mode: 0, auca: 0, personal_id: \"A123456789\", auno: 0, "
              "password: <redacted>, version: \"Grelm_Py_API,2.0.1\", clerk: \"32800\", is_json: 1 }");
    EXPECT_EQ(schema::debug(phase2),
              "AuthenticatePhase2 { domn: 0, mode: 0, auca: 100, personal_id: \"A123456789\", auno: 0, "
              "plaintext: \"A123456789\", signature: <redacted>, clerk: \"32800\", serial: \"1000\", is_json: 1 }");
    EXPECT_EQ(schema::debug(dma),
              "DMAAuthenticate { personal_id: \"A123456789\", auno: 0, auin: <redacted>, clerk: \"32801\", "
              "version: \"Grelm_Py_API,2.0.1\", is_json: 1 }");
    EXPECT_EQ(schema::debug(encrypt), "AuthEncrypt { code: \"GRELM\", is_json: 1 }");

    EXPECT_EQ(to_masked_body(phase1)["auin"], "<redacted>");
    EXPECT_EQ(to_masked_body(phase2)["auth"], "<redacted>");
    EXPECT_EQ(to_masked_body(phase2)["auin"], "A123456789");  // the signed text is no secret
    EXPECT_EQ(to_masked_body(dma)["auin"], "<redacted>");
    EXPECT_EQ(to_masked_body(encrypt), to_body(encrypt));
    for (const auto& text : {to_masked_body(phase1).dump(), to_masked_body(phase2).dump(), to_masked_body(dma).dump(),
                             schema::debug(phase1), schema::debug(phase2), schema::debug(dma)}) {
        EXPECT_EQ(text.find("hunter2"), std::string::npos) << text;
        EXPECT_EQ(text.find("c2lnbmF0dXJl"), std::string::npos) << text;
    }

    using Keys = std::vector<std::string_view>;
    EXPECT_EQ(secret_keys<AuthenticatePhase1>(), (Keys{"auin"}));
    EXPECT_EQ(secret_keys<AuthenticatePhase2>(), (Keys{"auth"}));
    EXPECT_EQ(secret_keys<DMAAuthenticate>(), (Keys{"auin"}));
    EXPECT_TRUE(secret_keys<AuthEncrypt>().empty());
}

TEST(SecretText, CopiesAndMovesKeepTheValue) {
    schema::SecretText a("long enough to live on the heap, not inline");
    schema::SecretText b = a;
    schema::SecretText c = std::move(a);
    EXPECT_EQ(b.reveal(), c.reveal());
    EXPECT_TRUE(a.reveal().empty());  // NOLINT(bugprone-use-after-move): moved-from is wiped and empty
    schema::SecretText d("short");
    d = c;
    EXPECT_EQ(d.reveal(), b.reveal());
}

// ---- login reply ----

Json personal(const char* lmor = "A//B//10.0.0.1") {
    Json p = {{"ptid", "A123456789"}, {"auec", "A01"}, {"ausq", 3}};
    if (lmor) p["lmor"] = lmor;
    return p;
}

Json account(Json comp, const char* ptid, int domn, int mode, Json chst_25, Json chmm_21 = nullptr,
             Json chmm_30 = nullptr) {
    return {{"comp", comp},       {"ptid", ptid},       {"domn", domn},       {"mode", mode},
            {"chst_25", chst_25}, {"chmm_21", chmm_21}, {"chmm_30", chmm_30}, {"name", "王小明"}};
}

AccountResponse reply_with(Json accounts, Json info = personal()) {
    Json body = {{"XPSAUTHN", info}};
    if (!accounts.is_null()) body["XPPPARTYS"] = {{"XPPPARTYS", accounts}, {"other", 1}};
    auto r = schema::decode<AccountResponse>(body);
    EXPECT_TRUE(r) << r.error().message;
    return r ? *r : AccountResponse{};
}

TEST(LoginReply, PersonalInfoDecoding) {
    struct Case {
        const char* json;
        const char* message;  // nullptr: decodes
        std::int32_t ausq = 0;
    };
    const Case cases[] = {
        {R"({"ptid":"A1","auec":null,"lmor":"x//y","ausq":7,"zzz":1})", nullptr, 7},
        {R"({"ptid":"A1"})", nullptr, 0},  // absent ausq gives 0
        {R"(["A1",null,null,null,5])", nullptr, 5},
        {R"(["A1",null,null,null])", nullptr, 0},  // the array may end before ausq
        {R"(["A1",null,null])", "invalid length 3, expected struct PersonalInfo with 5 elements"},
        {R"(["A1",null,null,null,5,6])", "invalid length 6, expected fewer elements in array"},
        {R"({"ptid":"A1","ausq":null})", "invalid type: null, expected i32"},
        {R"({"ptid":"A1","ausq":1.5})", "invalid type: floating point `1.5`, expected i32"},
        {R"({"ptid":"A1","ausq":2147483648})", "invalid value: integer `2147483648`, expected i32"},
        {R"({"ausq":1})", "missing field `ptid`"},
        {R"({"ptid":1})", "invalid type: integer `1`, expected a string"},
    };
    for (const auto& c : cases) {
        auto r = schema::decode<PersonalInfo>(Json::parse(c.json));
        if (c.message) {
            ASSERT_FALSE(r) << c.json;
            EXPECT_EQ(r.error().message, c.message) << c.json;
        } else {
            ASSERT_TRUE(r) << c.json << ": " << r.error().message;
            EXPECT_EQ(r->ptid, "A1");
            EXPECT_EQ(r->ausq, c.ausq) << c.json;
        }
    }
}

TEST(LoginReply, AccountResponseDecoding) {
    auto object = schema::decode<AccountResponse>(Json::parse(R"({"XPSAUTHN":{"ptid":"A1"},"XPPPARTYS":null})"));
    ASSERT_TRUE(object);
    EXPECT_FALSE(object->accounts);
    auto array = schema::decode<AccountResponse>(Json::parse(R"([{"x":1},{"ptid":"A1"}])"));
    ASSERT_TRUE(array);
    EXPECT_EQ(*array->accounts, Json::parse(R"({"x":1})"));
    auto missing = schema::decode<AccountResponse>(Json::parse(R"({"XPPPARTYS":{}})"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "missing field `XPSAUTHN`");
    auto short_array = schema::decode<AccountResponse>(Json::parse(R"([{}])"));
    ASSERT_FALSE(short_array);
    EXPECT_EQ(short_array.error().message, "invalid length 1, expected struct AccountResponse with 2 elements");
}

TEST(LoginReply, AccountFilterAndConversion) {
    const Json list = {
        account(6460, "0001", 1, 0, 0),       account(6460, "0002", 2, 1, 0),
        account(6460, "0003", 1, 10000, 0),    // mode 10000
        account(6460, "0004", 3, 0, 0),        // domn 3
        account(6460, "0005", 1, 0, nullptr),  // chst_25 null
        account(6460, "0006", 1, 0, 1),        // chst_25 1
        account(100.0, "0007", 1, 0, 0),
    };
    Json no_chst = account(6460, "0008", 1, 0, 0);
    no_chst.erase("chst_25");  // absent: left out
    Json all = list;
    all.push_back(no_chst);

    auto accounts = parse_login_accounts(reply_with(all));
    ASSERT_TRUE(accounts) << accounts.error().display();
    ASSERT_EQ(accounts->size(), 3u);
    EXPECT_EQ(schema::debug((*accounts)[0]),
              R"(Account { name: "王小明", branch_no: "6460", account: "0001", account_type: "stock" })");
    EXPECT_EQ((*accounts)[1].account_type, "futopt");
    EXPECT_EQ((*accounts)[2].branch_no, "100");
    EXPECT_EQ((*accounts)[2].account, "0007");

    // An element given as an array of the eight values in table order.
    Json as_array = Json::array({Json::array({6460, "0009", 2, 0, nullptr, nullptr, 0, "陳"})});
    auto from_array = parse_login_accounts(reply_with(as_array));
    ASSERT_TRUE(from_array);
    ASSERT_EQ(from_array->size(), 1u);
    EXPECT_EQ((*from_array)[0].name, "陳");
}

TEST(LoginReply, AccountListFailures) {
    using Kind = SdkError::Kind;
    struct Case {
        const char* what;
        Json body;
        Kind kind;
        const char* display;
    };
    auto body = [](Json parties) { return Json{{"XPSAUTHN", personal()}, {"XPPPARTYS", parties}}; };
    const Case cases[] = {
        {"no XPPPARTYS", Json{{"XPSAUTHN", personal()}}, Kind::EmptyTargetResponseError, "查無資料"},
        {"XPPPARTYS an array", body(Json::array()), Kind::EmptyTargetResponseError, "查無資料"},
        {"no inner list", body(Json::object()), Kind::EmptyTargetResponseError, "查無資料"},
        {"inner list not an array", body({{"XPPPARTYS", {{"a", 1}}}}), Kind::ResponseParseError,
         "回傳格式解析失敗, 原因 invalid type: map, expected a sequence 請洽所屬營業員"},
        {"comp as a string", body({{"XPPPARTYS", {account("6460", "1", 1, 0, 0)}}}), Kind::ResponseParseError,
         "回傳格式解析失敗, 原因 invalid type: string \"6460\", expected f64 請洽所屬營業員"},
        {"seven values", body({{"XPPPARTYS", {Json::array({6460, "1", 1, 0, nullptr, nullptr, 0})}}}),
         Kind::ResponseParseError,
         "回傳格式解析失敗, 原因 invalid length 7, expected struct AccountInner with 8 elements 請洽所屬營業員"},
        {"second element bad", body({{"XPPPARTYS", {account(1, "1", 1, 0, 0), {{"comp", 1}}}}}),
         Kind::ResponseParseError, "回傳格式解析失敗, 原因 missing field `ptid` 請洽所屬營業員"},
    };
    for (const auto& c : cases) {
        auto reply = schema::decode<AccountResponse>(c.body);
        ASSERT_TRUE(reply) << c.what;
        for (auto result : {parse_login_accounts(*reply), parse_dma_login_accounts(*reply)}) {
            ASSERT_FALSE(result) << c.what;
            EXPECT_EQ(result.error().kind(), c.kind) << c.what;
            EXPECT_EQ(result.error().display(), c.display) << c.what;
        }
    }

    // Everything filtered out: an empty list for the certificate login.
    auto filtered = parse_login_accounts(reply_with(Json::array({account(1, "1", 3, 0, 0)})));
    ASSERT_TRUE(filtered);
    EXPECT_TRUE(filtered->empty());
}

TEST(LoginReply, LoginAddress) {
    struct Case {
        const char* lmor;  // nullptr: absent
        const char* ip;    // nullptr: LoginError2
    };
    const Case cases[] = {
        {"A//B//10.0.0.1", "10.0.0.1"},
        {"tcp://192.168.1.2", "192.168.1.2"},
        {"10.0.0.1//", ""},
        {"10.0.0.1", nullptr},
        {"a/b/c", nullptr},
        {nullptr, nullptr},
    };
    for (const auto& c : cases) {
        PersonalInfo info;
        if (c.lmor) info.lmor = c.lmor;
        auto ip = account_login_ip(info);
        if (c.ip) {
            ASSERT_TRUE(ip) << c.lmor;
            EXPECT_EQ(*ip, c.ip);
        } else {
            ASSERT_FALSE(ip);
            EXPECT_EQ(ip.error().kind(), SdkError::Kind::LoginError2);
            EXPECT_EQ(ip.error().display(), "Login Error, 您的登入IP不符，請聯絡營業員");
        }
    }
}

TEST(LoginReply, DmaAccountsMatchTheLoginAddress) {
    const Json list = {
        account(1, "a", 1, 0, 0, "10.0.0.1", nullptr),
        account(1, "b", 2, 0, 0, nullptr, "10.0.0.1"),
        account(1, "c", 1, 0, 0, "10.0.0.2", "10.0.0.3"),
        account(1, "d", 1, 10000, 0, "10.0.0.1", nullptr),   // filtered out first
        account(1, "e", 1, 0, 0, "10.0.0.10", "10.0.0.1 "),  // exact equality only
    };
    auto accounts = parse_dma_login_accounts(reply_with(list));
    ASSERT_TRUE(accounts) << accounts.error().display();
    ASSERT_EQ(accounts->size(), 2u);
    EXPECT_EQ((*accounts)[0].account, "a");
    EXPECT_EQ((*accounts)[1].account, "b");

    using Kind = SdkError::Kind;
    struct Case {
        const char* what;
        AccountResponse reply;
        Kind kind;
    };
    const Case cases[] = {
        {"no address", reply_with(list, personal(nullptr)), Kind::LoginError2},
        {"address without //, before the list is looked at", reply_with(nullptr, personal("10.0.0.1")),
         Kind::LoginError2},
        {"all filtered out", reply_with({account(1, "a", 1, 0, 1, "10.0.0.1")}), Kind::NoTradeAccountError},
        {"none registered for the address", reply_with({account(1, "a", 1, 0, 0, "10.0.0.2", "10.0.0.3")}),
         Kind::NoDmaIpError},
        {"an empty address matches only an empty text",
         reply_with({account(1, "a", 1, 0, 0, "10.0.0.1")}, personal("x//")), Kind::NoDmaIpError},
    };
    for (const auto& c : cases) {
        auto r = parse_dma_login_accounts(c.reply);
        ASSERT_FALSE(r) << c.what;
        EXPECT_EQ(r.error().kind(), c.kind) << c.what;
    }
    auto empty_ip = parse_dma_login_accounts(reply_with({account(1, "a", 1, 0, 0, "x", "")}, personal("x//")));
    ASSERT_TRUE(empty_ip);
    EXPECT_EQ(empty_ip->size(), 1u);
}

// ---- DMA settings file ----

class DmaSettingFile : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "dma_setting_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path write(const std::string& content) {
        const fs::path path = dir_ / "dma_setting.json";
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    fs::path dir_;
};

TEST_F(DmaSettingFile, OneJsonValuePasses) {
    for (const char* content : {"{}", "[]", "0", " \n{\"ip\": \"10.0.0.1\", \"名\": 1}\n\t"}) {
        auto r = sdk_core::models::auth::check_dma_setting_file(write(content).string());
        ASSERT_TRUE(r) << content << ": " << r.error().display();
        EXPECT_TRUE(*r);
    }
}

TEST_F(DmaSettingFile, Failures) {
    using sdk_core::domain::DmaError;
    using sdk_core::models::auth::check_dma_setting_file;

    auto missing = check_dma_setting_file((dir_ / "none.json").string());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().display(), "The DMA settint file location my be wrong " + (dir_ / "none.json").string());
    EXPECT_TRUE(missing.error().holds<DmaError>());

    for (const std::string& unreadable : {dir_.string(), std::string("/dev/zero")}) {
        auto r = check_dma_setting_file(unreadable);
        ASSERT_FALSE(r) << unreadable;
        EXPECT_EQ(r.error().display(), "Cert file read error");
    }

    for (const char* content : {"{\"a\":\"\xff\"}", "\xc0\x80", "\xed\xa0\x80", "{\"a\":\"\xe4\xb8\"}"}) {
        auto r = check_dma_setting_file(write(content).string());
        ASSERT_FALSE(r) << content;
        EXPECT_EQ(r.error().display(), "Cert file read error") << content;
    }

    for (const char* content : {"", "{} {}", "{}x", "{\"a\":1,}", "nul"}) {
        auto r = check_dma_setting_file(write(content).string());
        ASSERT_FALSE(r) << content;
        EXPECT_FALSE(r.error().holds<DmaError>()) << content;
        EXPECT_NE(r.error().display().find("parse error"), std::string::npos) << r.error().display();
    }
}

}  // namespace
}  // namespace auth_records_test
