// The futures/options symbol maps: the product records, the filling rules, the loaders against
// the fake trading service (scripted product lists) and their place after a login; also the timing
// lines' duration text.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "domain/command.hpp"
#include "logging/duration_text.hpp"
#include "models/futopt/symbol_info.hpp"
#include "models/stock/order_input.hpp"
#include "operations/auth/login.hpp"
#include "operations/futopt/symbol_maps.hpp"
#include "operations/stock/order_writes.hpp"
#include "session/callback_event.hpp"
#include "session/sdk_core.hpp"
#include "support/fake_service.hpp"

namespace symbol_maps_test {
namespace {

using namespace std::chrono_literals;
using sdk_core::Json;
using sdk_core::models::futopt::FutOptSymbolMeta;
using sdk_core::models::futopt::parse_symbol_meta_list;
using sdk_core::session::GuardedMap;
using sdk_core::session::OptionName;
using sdk_core::session::SdkCore;
namespace symbol_maps = sdk_core::operations::futopt;

// The expected texts show each duration printed in the largest unit it reaches, with the rest as
// an exact decimal fraction and no trailing zeros. For example, 12'034'500ns is 12ms plus
// 34'500ns, so it prints "12.0345ms". Seconds are the largest unit, so 60s stays "60s", and a
// negative duration prints as "0ns".
TEST(DurationText, LargestUnitAndExactFraction) {
    const std::vector<std::pair<std::chrono::nanoseconds, std::string>> cases = {
        {0ns, "0ns"},     {999ns, "999ns"},    {1us, "1µs"},
        {250us, "250µs"}, {1001ns, "1.001µs"}, {12'034'500ns, "12.0345ms"},
        {1500ms, "1.5s"}, {60s, "60s"},        {1'000'000'001ns, "1.000000001s"},
        {-5ns, "0ns"},
    };
    // Streaming the count in nanoseconds names the failing case, since two cases can share a unit.
    for (const auto& [d, text] : cases) EXPECT_EQ(sdk_core::logging::duration_text(d), text) << d.count();
}

// Nests the items in the two NFOMACOMS levels that parse_symbol_meta_list reads. On a parse
// failure it records the failure and returns an empty list, so the caller's size check fails
// instead of dereferencing an error.
std::vector<FutOptSymbolMeta> list_of(Json items) {
    auto list = parse_symbol_meta_list({{"NFOMACOMS", {{"NFOMACOMS", std::move(items)}}}});
    EXPECT_TRUE(list);
    return list ? std::move(*list) : std::vector<FutOptSymbolMeta>{};
}

TEST(SymbolMeta, ObjectAndArrayForms) {
    // A record is either an object with named keys, where unknown keys such as "extra" are
    // ignored, or a five-element array in the order txsy, symb, sptp, orsy, type. The numeric type
    // becomes text: 1.0 gives "1", 2.5 gives "2.5" and 10 gives "10". An absent or null sptp/orsy
    // is nullopt, while an "" orsy stays an empty string.
    const auto list = list_of(Json::parse(R"([
        {"txsy": "TXF", "symb": "FITX", "type": 1.0, "extra": true},
        {"txsy": "", "symb": "TXO", "sptp": null, "orsy": "", "type": 2.5},
        ["MXF", "FIMTX", 4, null, 10]
    ])"));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].type, "1");
    EXPECT_FALSE(list[0].sptp);
    EXPECT_FALSE(list[0].orsy);
    EXPECT_EQ(list[1].type, "2.5");
    EXPECT_EQ(list[1].orsy, "");
    EXPECT_EQ(list[2].symb, "FIMTX");
    EXPECT_EQ(list[2].sptp, 4);
    EXPECT_EQ(list[2].type, "10");
}

TEST(SymbolMeta, Failures) {
    // A missing NFOMACOMS at either level and a top level that is not an object all give the same
    // no-data text. Every other case reports the decoder's own message: wrong container, a string
    // where f64 is expected, a missing txsy, or a four-element array.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({})", "查無資料"},
        {R"({"NFOMACOMS": {"other": []}})", "查無資料"},
        {R"({"NFOMACOMS": {"NFOMACOMS": {}}})", "invalid type: map, expected a sequence"},
        {R"({"NFOMACOMS": {"NFOMACOMS": [{"txsy": "", "symb": "X", "type": "1"}]}})",
         "invalid type: string \"1\", expected f64"},
        {R"({"NFOMACOMS": {"NFOMACOMS": [{"symb": "X", "type": 1}]}})", "missing field `txsy`"},
        {R"({"NFOMACOMS": {"NFOMACOMS": [["A", "B", null, null]]}})",
         "invalid length 4, expected struct FutOptSymbolMeta with 5 elements"},
        {R"([1])", "查無資料"},
    };
    for (const auto& [reply, text] : cases) {
        auto list = parse_symbol_meta_list(Json::parse(reply));
        ASSERT_FALSE(list) << reply;
        EXPECT_EQ(list.error().display(), text) << reply;
    }
}

TEST(SymbolMeta, QueryBodyHasOnlyItsOwnKeys) {
    using sdk_core::domain::FutOptMarketType;
    // The two nullopt members add no keys to the body, and the night futures market goes out as
    // lino "31" next to its mark.
    const sdk_core::domain::Command<sdk_core::models::futopt::FutOptItems> request{
        std::nullopt, std::nullopt, {FutOptMarketType::FutureNight, "TAIMEX"}, 1};
    const auto body = sdk_core::domain::serialize(request);
    ASSERT_TRUE(body);
    EXPECT_EQ(body->dump(), R"({"_json":1,"lino":"31","mark":"TAIMEX"})");
}

// Builds a record in field order (txsy, symb, sptp, orsy, type), with type defaulting to "1".
FutOptSymbolMeta meta(std::string txsy, std::string symb, std::string type = "1",
                      std::optional<std::int32_t> sptp = std::nullopt, std::optional<std::string> orsy = std::nullopt) {
    return {std::move(txsy), std::move(symb), sptp, std::move(orsy), std::move(type)};
}

TEST(SymbolMaps, FuturesKeys) {
    GuardedMap<std::string> txsy, symb;
    symbol_maps::add_future_symbols(
        txsy, symb,
        {meta("TXFD4", "FITXD4"), meta("", "FITX"), meta("", "FIMTX", "2"), meta("", "F", "1"), meta("", "XYZ"),
         meta("TXFD4", "FITXD4N", "1"), meta("OTHER", "FITXD4")});
    // txsy maps symb to txsy, so FITXD4 keeps TXFD4 from its first record, not OTHER.
    const std::map<std::string, std::string> by_symb = {{"FITXD4", "TXFD4"}, {"FITX", ""}, {"FIMTX", ""},
                                                        {"F", ""},           {"XYZ", ""},  {"FITXD4N", "TXFD4"}};
    EXPECT_EQ(txsy.map, by_symb);  // the first record of a symb wins
    // symb uses txsy as the key when it is non-empty. Otherwise, with type "1", a leading "FI" is
    // dropped ("FITX" gives "TX"), while "F" and "XYZ" have no such prefix and stay whole; the
    // type "2" record gets the key "". Later records with a taken key (TXFD4 from FITXD4N) are
    // ignored, but OTHER is a new key.
    const std::map<std::string, std::string> by_key = {{"TXFD4", "FITXD4"}, {"TX", "FITX"}, {"", "FIMTX"},
                                                       {"F", "F"},          {"XYZ", "XYZ"}, {"OTHER", "FITXD4"}};
    EXPECT_EQ(symb.map, by_key);

    // A later load adds new keys only.
    symbol_maps::add_future_symbols(txsy, symb, {meta("NEW", "FITX"), meta("TXFD4", "CHANGED")});
    // FITX already had an entry, so NEW's record does not change it.
    EXPECT_EQ(txsy.map.at("FITX"), "");
    EXPECT_EQ(symb.map.at("TXFD4"), "FITXD4");
    EXPECT_EQ(symb.map.at("NEW"), "FITX");
}

TEST(SymbolMaps, OptionsScales) {
    GuardedMap<OptionName> names;
    GuardedMap<std::int32_t> scales;
    symbol_maps::add_option_symbols(
        names, scales,
        {meta("TXO", "TXO", "2", std::nullopt, ""), meta("TEO", "TEO", "2", 4, ""), meta("TFO", "TFO", "2", 5, "X"),
         meta("", "TGO", "2", 3), meta("LATE", "TXO", "2", 7, "")});
    const std::map<std::string, OptionName> by_symb = {
        {"TXO", {"TXO", 10}}, {"TEO", {"TEO", 4}}, {"TFO", {"TFO", 5}}, {"TGO", {"", 3}}};
    EXPECT_EQ(names.map, by_symb);
    // Only records whose orsy is exactly "" enter scales: TFO ("X") and TGO (absent) do not.
    const std::map<std::string, std::int32_t> scale_by_symb = {{"TXO", 10}, {"TEO", 4}};
    EXPECT_EQ(scales.map, scale_by_symb);
}

// The loaders against the fake service; the product lists are scripted per market code.
class SymbolLoaders : public ::testing::Test {
protected:
    void SetUp() override {
        fake_ = &qev_test::FakeService::shared();
        fake_->trust_ca();
        // The receiver is kept in callbacks_ for the fixture's life, alongside the core that holds
        // the sender.
        auto [tx, rx] = sdk_core::channel::make_channel<sdk_core::session::CallbackEvent>();
        callbacks_.emplace(std::move(rx));
        auto created = SdkCore::create("2.0.1", fake_->url(), std::move(tx));
        ASSERT_TRUE(created) << created.error().display();
        core_ = std::move(*created);
        core_->logged_in->store(true);  // the scripts answer without a login on the connection
    }
    // Scripts the fake's answer to GetNFOMacomExt requests whose body lino equals the given code.
    void reply_for(const std::string& lino, Json reply) {
        fake_->script({{"oprn", "GetNFOMacomExt"}, {"match", {{"lino", lino}}}, {"reply", std::move(reply)}});
    }
    // Wraps the items in a normal reply body, so only the product list varies between tests.
    void list_for(const std::string& lino, Json items) {
        Json reply = qev_test::reply_body("GetNFOMacomExt");
        reply["NFOMACOMS"] = {{"NFOMACOMS", std::move(items)}};
        reply_for(lino, std::move(reply));
    }
    // Code 3 with that message; the loaders surface the message itself as the error's display
    // text.
    void refuse(const std::string& lino) { reply_for(lino, qev_test::reply_body("GetNFOMacomExt", 3, "休市")); }
    // The lino of every request the fake received, in arrival order, so a test can tell which
    // queries went out.
    std::vector<std::string> linos() {
        std::vector<std::string> out;
        for (const auto& f : fake_->received()) out.push_back(f["body"]["lino"]);
        return out;
    }
    qev_test::FakeService* fake_ = nullptr;
    std::optional<sdk_core::session::CallbackReceiver> callbacks_;
    std::unique_ptr<SdkCore> core_;
};

TEST_F(SymbolLoaders, DayListComesFirst) {
    // Day list "1" and night list "31" both list FITXD4. The day record is queried first and wins
    // in the txsy map, while each txsy still gets its own key in the symb map.
    list_for("1", Json::parse(R"([{"txsy": "TXFD4", "symb": "FITXD4", "type": 1}])"));
    list_for("31", Json::parse(R"([{"txsy": "TXFD4N", "symb": "FITXD4", "type": 1},
                                    {"txsy": "", "symb": "FIMTX", "type": 1}])"));
    ASSERT_TRUE(symbol_maps::load_future_symbol_map(*core_));
    EXPECT_EQ(linos(), (std::vector<std::string>{"1", "31"}));
    const std::map<std::string, std::string> by_symb = {{"FITXD4", "TXFD4"}, {"FIMTX", ""}};
    EXPECT_EQ(core_->future_txsy_map->map, by_symb);
    // FIMTX has an empty txsy and type 1, so its key is the symb without "FI".
    const std::map<std::string, std::string> by_key = {{"TXFD4", "FITXD4"}, {"TXFD4N", "FITXD4"}, {"MTX", "FIMTX"}};
    EXPECT_EQ(core_->future_symb_map->map, by_key);
}

TEST_F(SymbolLoaders, FailedNightQueryStoresNothing) {
    // The day option list "2" succeeds, but the refused night query "32" fails the whole load, and
    // neither map keeps the day records.
    list_for("2", Json::parse(R"([{"txsy": "TXO", "symb": "TXO", "orsy": "", "type": 2}])"));
    refuse("32");
    auto loaded = symbol_maps::load_option_symbol_map(*core_);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().display(), "休市");
    EXPECT_TRUE(core_->option_txsy_map->map.empty());
    EXPECT_TRUE(core_->option_sptp_map->map.empty());

    // A string type fails decoding of the day futures list, so the load stops before asking for
    // "31".
    list_for("1", Json::parse(R"([{"txsy": "TXF", "symb": "FITX", "type": "1"}])"));
    loaded = symbol_maps::load_future_symbol_map(*core_);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().display(), "invalid type: string \"1\", expected f64");
    EXPECT_EQ(linos(), (std::vector<std::string>{"2", "32", "1"}));  // the night query never went out
}

TEST_F(SymbolLoaders, NeedALogin) {
    core_->logged_in->store(false);
    // With logged_in false the call fails at once, and the empty received() shows nothing reached
    // the service.
    auto listed = symbol_maps::future_option_mapping(*core_, sdk_core::domain::FutOptMarketType::Option);
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error().display(), "Not Login Error");
    EXPECT_TRUE(fake_->received().empty());
}

// A login lets the core go before each symbol-map load, and a call waiting for the core goes
// first: an order queued behind the login is sent before the option lists, one queued behind the
// option lists before the future lists. The service holds the login's second reply and the night
// option list until the order waits.
TEST(LoginThenSymbolMaps, QueuedOrdersGoBetweenTheSteps) {
    qev_test::FakeService& fake = qev_test::FakeService::shared();
    fake.trust_ca();
    // Issues a certificate for the id and registers the user with it; the login later reads the
    // matching p12_path.
    const auto issued = fake.issue_cert("A123456789");
    fake.add_user({{"personal_id", "A123456789"}, {"password", "pw"}, {"cert_pem", issued["cert_pem"]}});
    auto [tx, rx] = sdk_core::channel::make_channel<sdk_core::session::CallbackEvent>();
    sdk_core::session::CallbackReceiver callbacks(std::move(rx));
    auto created = SdkCore::create("2.0.1", fake.url(), std::move(tx));
    ASSERT_TRUE(created) << created.error().display();
    sdk_core::session::SharedCore shared;
    shared.core = std::move(*created);
    // With times 1, only one matching reply is held each time: the AthMFAAUTHN carrying auca 100,
    // and the night option list "32".
    fake.script({{"oprn", "AthMFAAUTHN"}, {"match", {{"auca", 100}}}, {"hold", true}, {"times", 1}});
    fake.script({{"oprn", "GetNFOMacomExt"}, {"match", {{"lino", "32"}}}, {"hold", true}, {"times", 1}});

    std::vector<std::thread> threads;
    // Declared after threads, so on any early return from an ASSERT it runs first. It releases
    // held replies and joins every thread; a joinable std::thread that is destroyed would call
    // std::terminate.
    struct Joined {
        std::function<void()> end;
        ~Joined() { end(); }
    } joined{[&] {
        fake.call("release");  // a failed check must not leave a thread waiting
        for (auto& t : threads) t.join();
    }};
    // "AthMFAAUTHN", "SetXBFTXOrd", "GetNFOMacomExt 2" (the product lists with their market code)...
    auto requests = [&] {
        std::vector<std::string> names;
        for (const auto& f : fake.received()) {
            std::string name = f["header"].value("_oprn", "");
            if (name == "GetNFOMacomExt") name += " " + f["body"].value("lino", "");
            names.push_back(std::move(name));
        }
        return names;
    };
    // At least `times` requests, so a request repeated later still counts as sent.
    auto sent = [&](const std::string& name, long times) { return std::ranges::count(requests(), name) >= times; };
    sdk_core::operations::auth::LoginResult accounts;
    threads.emplace_back([&] {
        // The login runs as a callback inside the helper, which then loads the option and future
        // maps on the same core.
        accounts = symbol_maps::login_then_load_symbol_maps(shared, [&](SdkCore& core) {
            return sdk_core::operations::auth::login(core, "A123456789", "pw", issued["p12_path"].get<std::string>(),
                                                     std::nullopt);
        });
    });
    std::vector<std::string> placed;
    std::mutex placed_mutex;
    // Once the login holds the core waiting for the held reply (to the request sent `times`-th with
    // that name), an order asks for the core.
    auto order_behind = [&](const std::string& held, long times) {
        ASSERT_TRUE(qev_test::FakeService::wait_for([&] { return sent(held, times); }));
        // Nobody waits for the core yet, so a later waited_for() can only come from this order.
        ASSERT_FALSE(shared.mutex.waited_for());
        threads.emplace_back([&] {
            sdk_core::models::stock::OrderInput in;
            in.buy_sell = sdk_core::domain::BSAction::Buy;
            in.symbol = "2330";
            in.price = "580";
            in.quantity = 1000;
            // This thread takes shared by reference and can only proceed once the login's step
            // lets the core go.
            auto order = sdk_core::operations::stock::place_order(shared, {"6460", "26", "stock", "測試帳戶"},
                                                                  sdk_core::models::stock::convert_order(in), false);
            std::lock_guard lock(placed_mutex);
            placed.push_back(order ? "placed" : order.error().display());
        });
        // Release only once the order is queued for the core. The held step then finishes, and the
        // order, waiting first, is sent before the next load step; exactly one reply must have
        // been held.
        ASSERT_TRUE(qev_test::FakeService::wait_for([&] { return shared.mutex.waited_for(); }));
        EXPECT_EQ(fake.call("release")["count"], 1);
    };
    // The second AthMFAAUTHN is the held one, so this order goes between the login and the option
    // lists.
    order_behind("AthMFAAUTHN", 2);
    // This order goes between the option lists and the future lists.
    order_behind("GetNFOMacomExt 32", 1);
    // Joins every thread before the results are read. The no-op replacement stops the destructor
    // from releasing and joining again, which would throw on threads already joined.
    joined.end();
    joined.end = [] {};

    ASSERT_TRUE(accounts) << accounts.error().display();
    EXPECT_EQ(placed, (std::vector<std::string>{"placed", "placed"}));
    EXPECT_EQ(requests(),
              (std::vector<std::string>{"AthMFAAUTHN", "AthMFAAUTHN", "SetXBFTXOrd", "GetNFOMacomExt 2",
                                        "GetNFOMacomExt 32", "SetXBFTXOrd", "GetNFOMacomExt 1", "GetNFOMacomExt 31"}));
    EXPECT_EQ(shared.core->option_txsy_map->map.size(), 4u);  // the loads went on after the orders
    EXPECT_EQ(shared.core->future_txsy_map->map.size(), 3u);
}

}  // namespace
}  // namespace symbol_maps_test
