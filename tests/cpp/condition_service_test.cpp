// The condition service's history, status and trailing queries and its cancellation, on either
// side of the futures/options flag: the requests as the fake trading service receives them, and
// the account each side needs.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "operations/auth/login.hpp"
#include "operations/contract/condition_orders.hpp"
#include "session/callback_event.hpp"
#include "session/sdk_core.hpp"
#include "support/fake_service.hpp"

namespace condition_service_test {
namespace {

using sdk_core::Json;
using sdk_core::domain::Account;
using sdk_core::session::SdkCore;
namespace contract = sdk_core::operations::contract;

// Both accounts share unit "6460" and differ in type, "stock" or "futopt", which is what each side
// of the flag checks; the stock account's acno is "26".
const Account stock_account{"6460", "26", "stock", "測試帳戶"};
const Account futopt_account{"6460", "1234567", "futopt", "測試帳戶"};

// "<n> records", or the failure's text.
template <class R>
std::string outcome(const R& result) {
    // A failure yields its display text. A string result, which only the cancellation returns
    // here, becomes "ok", and any other result becomes its size, such as "0 records".
    if (!result) return result.error().display();
    if constexpr (std::is_same_v<std::decay_t<decltype(*result)>, std::string>)
        return "ok";
    else
        return std::to_string(result->size()) + " records";
}

struct Operation {
    const char* name;
    std::function<std::string(SdkCore&, const Account&, bool futopt)> call;
};

// The order matters: RequestsOfEachSide pairs entry i with expected[i] and takes the last entry to
// be the cancellation.
const std::vector<Operation> operations = {
    {"history",
     [](SdkCore& core, const Account& account, bool futopt) {
         // The dates are given in mixed forms, "2024/01/01" and "20240131", and the expected
         // requests show both sent with slashes.
         return outcome(contract::get_condition_history(core, account, "2024/01/01", "20240131", futopt, std::nullopt));
     }},
    {"status", [](SdkCore& core, const Account& account,
                  bool futopt) { return outcome(contract::get_condition_order(core, account, futopt, std::nullopt)); }},
    {"trail", [](SdkCore& core, const Account& account,
                 bool futopt) { return outcome(contract::get_trail_order(core, account, futopt)); }},
    {"trail history",
     [](SdkCore& core, const Account& account, bool futopt) {
         return outcome(contract::get_trail_history(core, account, "20240101", "2024/01/31", futopt));
     }},
    {"cancel", [](SdkCore& core, const Account& account,
                  bool futopt) { return outcome(contract::cancel_condition_orders(core, account, "G1", futopt)); }},
};

class ConditionService : public ::testing::Test {
protected:
    // Registers a user with a freshly issued certificate on the shared fake service, creates the
    // core with a callback channel, and logs in.
    void SetUp() override {
        fake_ = &qev_test::FakeService::shared();
        fake_->trust_ca();
        const auto issued = fake_->issue_cert("A123456789");
        fake_->add_user({{"personal_id", "A123456789"}, {"password", "pw"}, {"cert_pem", issued["cert_pem"]}});
        auto [tx, rx] = sdk_core::channel::make_channel<sdk_core::session::CallbackEvent>();
        // The receiving end of the channel is held for the fixture's lifetime.
        callbacks_.emplace(std::move(rx));
        auto created = SdkCore::create("2.0.1", fake_->url(), std::move(tx));
        ASSERT_TRUE(created) << created.error().display();
        core_ = std::move(*created);
        auto accounts = sdk_core::operations::auth::login(*core_, "A123456789", "pw",
                                                          issued["p12_path"].get<std::string>(), std::nullopt);
        ASSERT_TRUE(accounts) << accounts.error().display();
        // Reads away what the login sent, so that the first bodies() call sees only the test's own
        // requests.
        fake_->received(true);
    }

    // The bodies sent since the last look, without their signature.
    std::vector<Json> bodies() {
        std::vector<Json> out;
        for (auto& frame : fake_->received(true)) {
            Json body = frame["body"];
            // The signature keys are dropped so that a body can be compared with a fixed Json
            // value.
            for (const char* key : {"_sigs", "_sigf", "_sign"}) body.erase(key);
            out.push_back(std::move(body));
        }
        return out;
    }

    qev_test::FakeService* fake_ = nullptr;
    std::optional<sdk_core::session::CallbackReceiver> callbacks_;
    std::unique_ptr<SdkCore> core_;
};

// Each side asks for its own market: "marketType" and "domn" follow the flag, and so does the
// trailing orders' kind; the cancellation's request is the same on both sides.
TEST_F(ConditionService, RequestsOfEachSide) {
    struct Expected {
        const char* webapi;
        const char* request;
        std::string outcome;
    };
    // Queries carry "domn" "1" on the stock side and "2" on the futopt side. The cancellation
    // below always sends "domn" "1" and adds "clerk".
    const auto query = [](const char* domn, const Expected& e) {
        return Json{{"_json", 1}, {"domn", domn}, {"request", e.request}, {"sbdm", "0"}, {"webapi", e.webapi}};
    };
    const auto cancel = [](const Expected& e) {
        return Json{{"_json", 1},           {"clerk", "32800"}, {"domn", "1"},
                    {"request", e.request}, {"sbdm", "0"},      {"webapi", e.webapi}};
    };
    const std::vector<Expected> stock_side = {
        {"QCH01",
         R"({"acno":"26","endDate":"2024/01/31","marketType":"T","orderBy":"","stDate":"2024/01/01","telno":"0","unit":"6460"})",
         "0 records"},
        {"QCT01", R"({"acno":"26","marketType":"T","orderBy":"","orderKindNo":"0","telno":"0","unit":"6460"})",
         "0 records"},
        {"QMT01", R"({"acno":"26","marketType":"T","orderKindNo":"1308","telno":"0","unit":"6460"})", "0 records"},
        {"QMH01",
         R"({"acno":"26","endDate":"2024/01/31","marketType":"T","stDate":"2024/01/01","telno":"0","unit":"6460"})",
         "0 records"},
        {"CancelSubScribe", R"({"cancelCH":"32802","cancelUser":"A123456789","guid":"G1"})", "查無此單"},
    };
    const std::vector<Expected> futopt_side = {
        {"QCH01",
         R"({"acno":"1234567","endDate":"2024/01/31","marketType":"F","orderBy":"","stDate":"2024/01/01","telno":"0","unit":"6460"})",
         "0 records"},
        {"QCT01", R"({"acno":"1234567","marketType":"F","orderBy":"","orderKindNo":"0","telno":"0","unit":"6460"})",
         "0 records"},
        {"QMT01", R"({"acno":"1234567","marketType":"F","orderKindNo":"2305","telno":"0","unit":"6460"})", "0 records"},
        {"QMH01",
         R"({"acno":"1234567","endDate":"2024/01/31","marketType":"F","stDate":"2024/01/01","telno":"0","unit":"6460"})",
         "0 records"},
        {"CancelSubScribe", R"({"cancelCH":"32802","cancelUser":"A123456789","guid":"G1"})", "查無此單"},
    };
    // On each side, every operation must return its expected outcome and send exactly one body;
    // "QMT01" differs in orderKindNo ("1308" or "2305") as well as in marketType.
    for (const bool futopt : {false, true}) {
        const auto& expected = futopt ? futopt_side : stock_side;
        const Account& account = futopt ? futopt_account : stock_account;
        for (std::size_t i = 0; i < operations.size(); ++i) {
            SCOPED_TRACE(std::string(operations[i].name) + (futopt ? " futopt" : " stock"));
            EXPECT_EQ(operations[i].call(*core_, account, futopt), expected[i].outcome);
            const auto sent = bodies();
            ASSERT_EQ(sent.size(), 1u);
            // The cancellation is recognised only by its position as the last operation.
            const bool is_cancel = i + 1 == operations.size();
            EXPECT_EQ(sent[0], is_cancel ? cancel(expected[i]) : query(futopt ? "2" : "1", expected[i]));
        }
    }
}

// A side refuses the other side's accounts before the login check; nothing is sent.
TEST_F(ConditionService, EachSideNeedsItsAccount) {
    struct Case {
        const Account& account;
        bool futopt;
        bool logged_in;
        const char* text;
    };
    // The third case shows that the account type is checked before login: a stock account on the
    // futopt side gets the type error even when logged out. Only a matching account that is logged
    // out reaches "Not Login Error".
    const Case cases[] = {
        {stock_account, true, true, "帳號類別錯誤"},
        {futopt_account, false, true, "帳號類別錯誤"},
        {stock_account, true, false, "帳號類別錯誤"},
        {futopt_account, true, false, "Not Login Error"},
    };
    for (const auto& c : cases) {
        // The login flag is set directly on the core before each case.
        core_->logged_in->store(c.logged_in);
        for (const auto& op : operations) {
            SCOPED_TRACE(std::string(op.name) + " " + c.account.account_type + (c.futopt ? " futopt" : " stock"));
            EXPECT_EQ(op.call(*core_, c.account, c.futopt), c.text);
        }
    }
    // No refused call reached the service, so no body was sent.
    EXPECT_TRUE(bodies().empty());
}

}  // namespace
}  // namespace condition_service_test
