// The stock trading operations of the core: the checks made before anything is sent, the cut of
// the user-defined field, the date rule of the history queries, the change builders, and the
// requests as the fake trading service receives them.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "clock/clock.hpp"
#include "models/stock/order_input.hpp"
#include "operations/auth/login.hpp"
#include "operations/stock/batch_orders.hpp"
#include "operations/stock/info_queries.hpp"
#include "operations/stock/order_queries.hpp"
#include "operations/stock/order_writes.hpp"
#include "session/callback_event.hpp"
#include "session/sdk_core.hpp"
#include "session/ws_connector.hpp"
#include "support/fake_service.hpp"
#include "support/log_capture.hpp"
#include "support/waits.hpp"

namespace stock_trading_test {
namespace {

using namespace std::chrono_literals;
using sdk_core::Json;
using sdk_core::domain::BSAction;
using sdk_core::domain::MarketType;
using sdk_core::domain::OrderType;
using sdk_core::domain::PriceType;
using sdk_core::domain::TimeInForce;
using sdk_core::models::stock::ModifyPrice;
using sdk_core::models::stock::ModifyQuantity;
using sdk_core::models::stock::Order;
using sdk_core::models::stock::OrderResult;
namespace ops = sdk_core::operations::stock;

// Builds a buy order through convert_order, which fills every field the OrderInput leaves unset.
// The defaults are symbol "2330", 1000 shares, the Common market and price "580", and check_order
// passes them: the first QuantityByMarket row gives "ok".
Order limit_order(std::string symbol = "2330", std::int64_t quantity = 1000, MarketType market = MarketType::Common,
                  std::optional<std::string> price = "580") {
    sdk_core::models::stock::OrderInput in;
    in.buy_sell = BSAction::Buy;
    in.symbol = std::move(symbol);
    in.price = std::move(price);
    in.quantity = quantity;
    in.market_type = market;
    return sdk_core::models::stock::convert_order(std::move(in));
}

// Turns check_order's optional error into its display text, or "ok" when there is none, so each
// table row compares a single string.
std::string check_text(const Order& o) {
    auto e = ops::check_order(o);
    return e ? e->display() : "ok";
}

// ---- order checks ----

TEST(StockOrderCheck, QuantityByMarket) {
    // One row: the market and quantity given to limit_order, and the text check_text must return.
    struct Case {
        MarketType market;
        std::int64_t quantity;
        const char* expected;
    };
    // Common and Fixing need whole multiples of 1000, and Common also caps at 499000. Odd and
    // IntradayOdd need fewer than 1000. Emg takes 500 but refuses 1500 as not a multiple, and
    // refuses 500000 as over the cap. Zero and negative counts fail the ">= 1" rule on any market,
    // and UnSupported or UnDefined markets fail the type rule.
    const Case cases[] = {
        {MarketType::Common, 1000, "ok"},
        {MarketType::Common, 499000, "ok"},
        {MarketType::Common, 999, "Quantity must be multiply of 1000, input is 999"},
        {MarketType::Common, 500000, "Quantity must small or equal to 499000, input is 500000"},
        {MarketType::Fixing, 1500, "Quantity must be multiply of 1000, input is 1500"},
        {MarketType::Odd, 999, "ok"},
        {MarketType::Odd, 1000, "Quantity must < 1000, input is 1000"},
        {MarketType::IntradayOdd, 1000, "Quantity must < 1000, input is 1000"},
        {MarketType::EmgOdd, 5, "ok"},
        {MarketType::Emg, 500, "ok"},
        {MarketType::Emg, 1500, "Quantity must be multiply of 1000, input is 1500"},
        {MarketType::Emg, 500000, "Quantity must small or equal to 499000, input is 500000"},
        {MarketType::Common, 0, "Quantity must >= 1, input is 0"},
        {MarketType::Odd, -3, "Quantity must >= 1, input is -3"},
        {MarketType::UnSupported, 1000, "No UnSupported or UnDefined type"},
        {MarketType::UnDefined, 1000, "No UnSupported or UnDefined type"},
    };
    // Printing the market as an int and the quantity names the failing row in the output.
    for (const auto& c : cases)
        EXPECT_EQ(check_text(limit_order("2330", c.quantity, c.market)), c.expected)
            << int(c.market) << " " << c.quantity;
}

TEST(StockOrderCheck, RulesInOrder) {
    // The symbol is looked at before the quantity, the quantity before the price.
    EXPECT_EQ(check_text(limit_order("", 0)), "Symbol should not be null and empty. Please recheck the symbol input.");
    // The price "bad" is never reached: 999 fails the quantity rule first, so a quantity fault
    // hides a price fault.
    EXPECT_EQ(check_text(limit_order("2330", 999, MarketType::Common, "bad")),
              "Quantity must be multiply of 1000, input is 999");
    // Starts from the valid default order and spoils one field at a time, so each expectation
    // shows which rule speaks first.
    Order o = limit_order();
    o.buy_sell = BSAction::UnDefined;
    o.price = "x";
    // The side is already UnDefined, yet the price format error wins, so prices are checked before
    // the enum types.
    EXPECT_EQ(check_text(o), "Price should be numbers, input is x");
    o.price = "1";
    // Once the price is numeric, the undefined side surfaces as the type error.
    EXPECT_EQ(check_text(o), "No UnSupported or UnDefined type");
    // The unary plus turns each capture-less lambda into a plain function pointer, so all three
    // share one type in the braced list. The loop proves that time in force, order type and price
    // type each raise the same type message.
    for (auto change : {+[](Order& x) { x.time_in_force = TimeInForce::UnSupported; },
                        +[](Order& x) { x.order_type = OrderType::UnDefined; },
                        +[](Order& x) { x.price_type = PriceType::UnSupported; }}) {
        // A fresh order each pass, so only the one field the lambda changes differs from a valid
        // order.
        Order p = limit_order();
        change(p);
        EXPECT_EQ(check_text(p), "No UnSupported or UnDefined type");
    }
}

TEST(StockOrderCheck, PriceByPriceType) {
    // One row: the price type, the price (or none) and the expected check text.
    struct Case {
        PriceType type;
        std::optional<std::string> price;
        const char* expected;
    };
    // For Limit, a price is digits with at most one dot: a leading or trailing dot passes, but a
    // lone dot, a sign, an exponent, a second dot or non-ASCII text fail. A missing price asks for
    // one, while an empty string is a format error. Market and Reference pass without a price, and
    // Market or LimitUp with a price must be empty.
    const Case cases[] = {
        {PriceType::Limit, "100", "ok"},
        {PriceType::Limit, "12.5", "ok"},
        {PriceType::Limit, "12.", "ok"},
        {PriceType::Limit, ".5", "ok"},
        {PriceType::Limit, std::nullopt, "Must Provide Price"},
        {PriceType::Limit, "", "Price should be numbers, input is "},
        {PriceType::Limit, "1.2.3", "Price should be numbers, input is 1.2.3"},
        {PriceType::Limit, "-5", "Price should be numbers, input is -5"},
        {PriceType::Limit, ".", "Price should be numbers, input is ."},
        {PriceType::Limit, "1e3", "Price should be numbers, input is 1e3"},
        {PriceType::Limit, "\xEF\xBC\x91", "Price should be numbers, input is \xEF\xBC\x91"},  // full-width 1
        {PriceType::Market, std::nullopt, "ok"},
        {PriceType::Market, "100", "Price should be empty"},
        {PriceType::LimitUp, "1", "Price should be empty"},
        {PriceType::Reference, std::nullopt, "ok"},
    };
    // Each row overrides the default order's price type and price, leaving the rest valid.
    for (const auto& c : cases) {
        Order o = limit_order();
        o.price_type = c.type;
        o.price = c.price;
        EXPECT_EQ(check_text(o), c.expected) << c.price.value_or("<none>");
    }
}

// ---- the user-defined field ----

TEST(StockUserDef, CutAtTenBytes) {
    // One row: the field before the cut, the field after it, and whether truncate_user_def
    // reported a cut.
    struct Case {
        std::optional<std::string> given;
        std::optional<std::string> sent;
        bool cut;
    };
    // Exactly ten bytes, empty and absent values stay as they are, and eleven bytes lose the last
    // one. When the cut splits a multi-byte character, its partial bytes become one replacement
    // sequence, so the stored text can exceed ten bytes. For example, "abcdefgh" plus two bytes of
    // a split character becomes eight letters plus three bytes, eleven in all. The last row keeps
    // a whole two-byte character and drops "z".
    const Case cases[] = {
        {std::nullopt, std::nullopt, false},
        {"0123456789", "0123456789", false},
        {"0123456789A", "0123456789", true},
        {"", "", false},
        // four three-byte characters: three whole ones and the first byte of the fourth
        {"\xE4\xB8\x80\xE4\xBA\x8C\xE4\xB8\x89\xE5\x9B\x9B", "\xE4\xB8\x80\xE4\xBA\x8C\xE4\xB8\x89\xEF\xBF\xBD", true},
        // two bytes of a three-byte character cut at the limit: one replacement character
        {"abcdefgh\xE4\xB8\x80", "abcdefgh\xEF\xBF\xBD", true},
        {"abcdefghi\xC3\xA9", "abcdefghi\xEF\xBF\xBD", true},
        {"abcdefgh\xC3\xA9z", "abcdefgh\xC3\xA9", true},
    };
    // truncate_user_def changes the order in place and returns the original text only when it cut.
    // Both results are checked, and the returned text must equal the given one.
    for (const auto& c : cases) {
        Order o = limit_order();
        o.user_def = c.given;
        auto whole = ops::truncate_user_def(o);
        EXPECT_EQ(o.user_def, c.sent);
        EXPECT_EQ(whole.has_value(), c.cut);
        if (whole) {
            EXPECT_EQ(*whole, *c.given);
        }
    }
}

// ---- changes ----

ModifyPrice price_change(std::optional<std::string> price, std::optional<PriceType> type,
                         PriceType order_type = PriceType::Limit) {
    // Builds a price change with fixed ids for a given order price type and new price.
    // new_price_type is set after make so a row can give any combination, including none.
    ModifyPrice m = ModifyPrice::make("1", "A1", "20240102", "2330", order_type, std::move(price), std::nullopt);
    m.new_price_type = type;
    return m;
}

// The rows pin these rules. With neither a price nor a type, there is not enough to change. A
// price alone passes without a format check ("any text"). A Limit type needs a numeric price. A
// new type of Market is refused, and so is a Market order moving to Limit. LimitUp and Reference
// take no price, and UnDefined or UnSupported types are refused.
TEST(StockChangeCheck, PriceTable) {
    struct Case {
        std::optional<std::string> price;
        std::optional<PriceType> type;
        PriceType order_type;
        const char* expected;
    };
    const Case cases[] = {
        {std::nullopt, PriceType::Limit, PriceType::Limit, "Must Provide Price"},
        {std::nullopt, PriceType::Market, PriceType::Market, "MarketPrice cannot change from others"},
        {std::nullopt, PriceType::LimitUp, PriceType::Limit, "ok"},
        {std::nullopt, PriceType::Reference, PriceType::Limit, "ok"},
        {std::nullopt, PriceType::UnDefined, PriceType::Limit, "No UnSupported or UnDefined type"},
        {std::nullopt, std::nullopt, PriceType::Limit, "Not enough parameter to modify price"},
        {"any text", std::nullopt, PriceType::Limit, "ok"},
        {"66", PriceType::Limit, PriceType::Market, "MarketPrice cannot change to others"},
        {"66", PriceType::Limit, PriceType::Limit, "ok"},
        {"6x", PriceType::Limit, PriceType::Limit, "Price should be numbers, input is 6x"},
        {"66", PriceType::Reference, PriceType::Limit, "Price should be empty"},
        {"66", PriceType::UnSupported, PriceType::Limit, "No UnSupported or UnDefined type"},
    };
    for (const auto& c : cases) {
        // price_change builds each row's change, and check_modify_price returns an optional error
        // just as check_order does.
        auto e = ops::check_modify_price(price_change(c.price, c.type, c.order_type));
        EXPECT_EQ(e ? e->display() : "ok", c.expected) << c.price.value_or("<none>");
    }
}

// A quantity change has no range check: 0, -1000 and 600000 pass on Common, and only the
// multiple-of-1000 rule applies, to UnDefined too. Emg takes 999 or 2000 but refuses 1500 with the
// "< 1000" text. Odd refuses 1000, and IntradayOdd lets -5 through.
TEST(StockChangeCheck, QuantityTable) {
    struct Case {
        MarketType market;
        std::int64_t quantity;
        const char* expected;
    };
    const Case cases[] = {
        {MarketType::Common, 1500, "Quantity must be multiply of 1000, input is 1500"},
        {MarketType::Common, 0, "ok"},
        {MarketType::Common, -1000, "ok"},
        {MarketType::Common, 600000, "ok"},
        {MarketType::UnDefined, 1001, "Quantity must be multiply of 1000, input is 1001"},
        {MarketType::Emg, 1500, "Quantity must < 1000, input is 1500"},
        {MarketType::Emg, 2000, "ok"},
        {MarketType::Emg, 999, "ok"},
        {MarketType::Odd, 1000, "Quantity must < 1000, input is 1000"},
        {MarketType::IntradayOdd, -5, "ok"},
    };
    for (const auto& c : cases) {
        // Every field but the market and the new quantity is fixed, so the market alone picks the
        // rule.
        auto m = ModifyQuantity::make("1", "A1", "20240102", c.market, "2330", c.quantity);
        auto e = ops::check_modify_quantity(m);
        EXPECT_EQ(e ? e->display() : "ok", c.expected) << c.quantity;
    }
}

// An order as the service reports it: a slash date, a zero-padded sequence number, a Market price
// type and the Odd market. Its other fields keep their defaults.
OrderResult reported_order() {
    OrderResult r;
    r.date = "2024/01/02";
    r.seq_no = "00000000007";
    r.order_no = "A0001";
    r.stock_no = "2330";
    r.price_type = PriceType::Market;
    r.market_type = MarketType::Odd;
    return r;
}

TEST(StockChangeBuilders, FromOrderResult) {
    // The builders copy the sequence number as txse, along with the order number, date, symbol and
    // price type. Given only a price, the change gets new_price_type Limit.
    OrderResult r = reported_order();
    auto p = ops::make_modify_price_obj(r, "66", std::nullopt);
    ASSERT_TRUE(p);
    EXPECT_EQ(sdk_core::schema::debug(*p),
              "ModifyPrice { txse: \"00000000007\", order_no: \"A0001\", date: \"2024/01/02\", asty: \"1\", "
              "price_type: Market, stock_no: \"2330\", new_price: Some(\"66\"), new_price_type: Some(Limit) }");
    // The quantity builder copies the market type and takes -5 without any check.
    auto q = ops::make_modify_quantity_obj(r, -5);
    ASSERT_TRUE(q);
    EXPECT_EQ(q->market_type, MarketType::Odd);
    EXPECT_EQ(q->new_quantity, -5);

    // A missing order number becomes an empty text in the cancel request rather than a failure.
    r.order_no.reset();
    EXPECT_EQ(ops::make_cancel_request(r)->order_no, "");
    // Without a price type, the price builder refuses with the message that the order cannot be
    // changed.
    r.price_type.reset();
    EXPECT_EQ(ops::make_modify_price_obj(r, std::nullopt, std::nullopt).error().display(),
              "此單無法進行刪改，請使用委託查詢此單狀態");
    EXPECT_TRUE(ops::make_modify_quantity_obj(r, 1000));  // the price type is not needed here
    // A missing symbol makes both the quantity and the cancel builders fail.
    r.stock_no.reset();
    EXPECT_FALSE(ops::make_modify_quantity_obj(r, 1000));
    EXPECT_FALSE(ops::make_cancel_request(r));
}

// ---- dates ----

TEST(StockDateRange, Rules) {
    using ops::normalize_date_range;
    // Expects success and returns the range. On failure it returns an empty DateRange, so the
    // comparison after it fails too.
    const auto ok = [](std::optional<std::string> s, std::optional<std::string> e) {
        auto r = normalize_date_range(s, e);
        EXPECT_TRUE(r) << s.value_or("-") << " " << e.value_or("-");
        return r ? *r : ops::DateRange{};
    };
    // Slash dates with one-digit month or day become eight digits. Jan 5 to Feb 4 counts 30 days
    // and passes. An end before the start is returned unchanged, both dates may be absent, and
    // 2024's Feb 29 is valid.
    EXPECT_EQ(ok("2024/1/5", std::nullopt), ops::DateRange("20240105", std::nullopt));
    EXPECT_EQ(ok("2024/01/05", "20240204"), ops::DateRange("20240105", "20240204"));  // 30 days
    EXPECT_EQ(ok(std::nullopt, "2024/12/31"), ops::DateRange(std::nullopt, "20241231"));
    EXPECT_EQ(ok("20240301", "20240201"), ops::DateRange("20240301", "20240201"));  // end first
    EXPECT_EQ(ok(std::nullopt, std::nullopt), ops::DateRange{});
    EXPECT_EQ(ok("20240229", std::nullopt).first, "20240229");

    // Dashes, an empty text, Feb 29 of 2023, Apr 31, month 13 and any trailing text or slash all
    // give the format error.
    const char* format = "日期格式錯誤";
    for (const char* bad : {"2024-01-05", "", "20230229", "20240431", "2024/13/01", "20240105x", "2024/01/05/"})
        EXPECT_EQ(normalize_date_range(std::string(bad), std::nullopt).error().display(), format) << bad;
    // An empty end date is a format error too, not treated as absent.
    EXPECT_EQ(normalize_date_range("20240105", std::string("")).error().display(), format);
    // Jan 31 to Mar 2 of 2024 spans 29 days to Feb 29 plus 2, so 31 days, one over the limit. Jan
    // 5 to Feb 5 is likewise 31.
    EXPECT_EQ(normalize_date_range("20240131", std::string("20240302")).error().display(),
              "Maximum query period is 30 days. Please adjust the parameters.");  // 31 days across a month end
    EXPECT_EQ(normalize_date_range("2024/01/05", std::string("20240205")).error().display(),
              "Maximum query period is 30 days. Please adjust the parameters.");
}

// ---- against the fake trading service ----

using qev_test::FakeService;
using sdk_core::session::CallbackEvent;
using sdk_core::session::SdkCore;
using sdk_core::session::SdkEvent;

// Each test gets a new core against the one shared fake service. A certificate issued for the user
// is loaded and set on the connector, so writes are signed without a real login. The clerk and the
// logged-in flag are set directly.
class StockService : public ::testing::Test {
protected:
    void SetUp() override {
        fake_ = &FakeService::shared();
        fake_->trust_ca();
        // The sender goes to the core and the receiver is kept, so events() can read what the core
        // forwards.
        auto [tx, rx] = sdk_core::channel::make_channel<CallbackEvent>();
        callbacks_ = std::make_unique<sdk_core::session::CallbackReceiver>(std::move(rx));
        auto created = SdkCore::create("2.0.1", fake_->url(), std::move(tx));
        ASSERT_TRUE(created) << created.error().display();
        shared_.core = std::move(*created);
        // A raw view of the core that shared_ owns, valid while the fixture lives.
        core_ = shared_.core.get();
        // A signing user stands in for a login: its certificate signs the orders.
        const auto issued = fake_->issue_cert("A123456789");
        fake_->add_user({{"personal_id", "A123456789"}, {"password", "pw"}, {"cert_pem", issued["cert_pem"]}});
        auto cert = sdk_core::cert::Cert::load(issued["p12_path"].get<std::string>(), "A123456789");
        ASSERT_TRUE(cert);
        core_->connector->connector.set_certificate(*cert);
        // This clerk number reappears as "clerk" in every request body.
        core_->stock_block.clerk = "32800";
        // Lets operations pass their login check; RefusalsComeBeforeAnythingIsSent clears it to
        // test that refusal.
        core_->logged_in->store(true);
        // Discards whatever the fake has received so far, so requests() sees only this test's
        // frames.
        fake_->received(true);
    }

    // Collects the frames the fake received since the last call, in arrival order, as one JSON
    // array.
    Json requests() {
        Json out = Json::array();
        for (auto& frame : fake_->received(true)) out.push_back(frame);
        return out;
    }
    // The events of the calls so far that the listener forwarded, other than "connected". A mark
    // sent now goes the same way after them: once it is through, they all are.
    std::vector<SdkEvent> events() {
        // The mark is an ordinary message event, told apart only by its text, so no real event
        // should carry this text.
        const std::string mark = "end of the events so far";
        EXPECT_TRUE(core_->event_sender.send(SdkEvent::message(mark)));
        std::vector<SdkEvent> out;
        const auto until = std::chrono::steady_clock::now() + qev_test::long_wait;
        // Reads until the deadline. Items that are not SdkEvents and Connected events are skipped,
        // and the mark ends the read.
        while (auto item = callbacks_->recv_until(until)) {
            const auto* e = std::get_if<SdkEvent>(&*item);
            if (!e || e->kind() == SdkEvent::Kind::Connected) continue;
            if (e->kind() == SdkEvent::Kind::Message && e->text() == mark) return out;
            out.push_back(*e);
        }
        ADD_FAILURE() << "the mark never came through";
        return out;
    }

    // The branch "6460" and "26" come back as comp and sett in the bodies. Passing "futopt" gives
    // an account that stock operations refuse.
    sdk_core::domain::Account stock_account(std::string type = "stock") {
        return {"6460", "26", std::move(type), "測試"};
    }

    FakeService* fake_ = nullptr;
    // Reads the callback channel whose sender went to the core.
    std::unique_ptr<sdk_core::session::CallbackReceiver> callbacks_;
    // Order writes take the core themselves; queries are handed it.
    sdk_core::session::SharedCore shared_;
    SdkCore* core_ = nullptr;
};

// A reply that carries an order record, for changes of orders the service never booked.
Json order_reply(std::string_view oprn) {
    // A plain reply plus one order record. Its txse "7" is what place_order returns as seq_no.
    Json reply = qev_test::reply_body(oprn);
    reply["XBFTXORD"] = Json::parse(R"({"domn":1,"date":"d","lino":0,"sess":0,"txse":"7","comp":6460,"sett":"26"})");
    return reply;
}

TEST_F(StockService, PlaceOrderIsSignedAndAnswered) {
    // The scripted reply answers one SetXBFTXOrd request only.
    fake_->script({{"oprn", "SetXBFTXOrd"}, {"reply", order_reply("SetXBFTXOrd")}, {"times", 1}});
    Order o = limit_order();
    // Twelve characters, so the sent "clor" holds the first ten and an event reports the whole
    // text.
    o.user_def = "0123456789AB";
    auto placed = ops::place_order(shared_, stock_account(), o, true);
    ASSERT_TRUE(placed) << placed.error().display();
    EXPECT_EQ(placed->seq_no, "7");

    auto sent = requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["header"]["_oprn"], "SetXBFTXOrd");
    EXPECT_EQ(sent[0]["header"]["_intf"], "ICPXBF");
    EXPECT_EQ(sent[0]["signature_ok"], true);
    Json body = sent[0]["body"];
    // The three underscore-sig keys are erased so the rest can be compared as one fixed object;
    // signing is checked through signature_ok.
    for (const char* key : {"_sigs", "_sigf", "_sign"}) body.erase(key);
    EXPECT_EQ(body, Json::parse(R"({"_asyn":2,"_json":1,"_oxtp":"0","clerk":"32800","clor":"0123456789",
        "comp":"6460","domn":"1","lino":"0","losh":"1","sbdm":"0","sett":"26","symb":"2330","txcn":"0",
        "txpr":"580","txpt":"0","txsh":1000,"txtr":"0"})"));
    // The only event is the cut warning, code "400", quoting the full user text.
    auto seen = events();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].code(), "400");
    EXPECT_EQ(
        seen[0].fmt_display(),
        "[委託單資訊] 自訂欄位長度超過10位元，您的文字[0123456789AB]，系統將進行自動截取；請檢視自訂欄位的長度。");
}

TEST_F(StockService, RefusalsComeBeforeAnythingIsSent) {
    // Logged out with a futopt account, the account type is refused first, then the login.
    core_->logged_in->store(false);
    Order bad = limit_order("", 0);
    EXPECT_EQ(ops::place_order(shared_, stock_account("futopt"), bad, false).error().display(), "帳號類別錯誤");
    EXPECT_EQ(ops::place_order(shared_, stock_account(), bad, false).error().display(), "Not Login Error");
    core_->logged_in->store(true);
    // The order still fails its symbol check, and no cut event is raised, so checks come before
    // the cut.
    bad.user_def = "0123456789ABC";  // a refused order is never cut
    EXPECT_EQ(ops::place_order(shared_, stock_account(), bad, false).error().display(),
              "Symbol should not be null and empty. Please recheck the symbol input.");
    OrderResult r = reported_order();
    r.stock_no.reset();
    // A cancel builder refusal passes through unchanged, as does modify_price's own check.
    EXPECT_EQ(ops::cancel_order(shared_, stock_account(), r, false).error().display(),
              "此單無法進行刪改，請使用委託查詢此單狀態");
    EXPECT_EQ(
        ops::modify_price(shared_, stock_account(), price_change(std::nullopt, std::nullopt), false).error().display(),
        "Not enough parameter to modify price");
    EXPECT_TRUE(requests().empty());
    EXPECT_TRUE(events().empty());
}

// The cancellations' entry lines show the order result as its str() does, on one line with its
// values bare; a change record keeps its optional values in Some(...).
TEST_F(StockService, EntryLinesShowOrderResultsBare) {
    // Collects log messages for this test; ok() must hold before they are read.
    qev_test::LogCapture log;
    ASSERT_TRUE(log.ok());
    // Each call logs its entry line before the account type is refused, so three lines appear and
    // no frame is sent.
    const auto futopt = stock_account("futopt");  // refused after the entry line: nothing is sent
    EXPECT_EQ(ops::cancel_order(shared_, futopt, reported_order(), true).error().display(), "帳號類別錯誤");
    EXPECT_EQ(ops::batch_cancel_order(shared_, futopt, {reported_order()}).error().display(), "帳號類別錯誤");
    EXPECT_EQ(ops::modify_price(shared_, futopt, price_change("66", std::nullopt), false).error().display(),
              "帳號類別錯誤");
    EXPECT_TRUE(requests().empty());
    // Only INFO lines on the "client" target are counted: one per call.
    const auto lines = log.messages("INFO", "client");
    ASSERT_EQ(lines.size(), 3u) << ::testing::PrintToString(lines);
    // The shared start of an OrderResult as logged: braces, field names and an unset function_type
    // shown as None.
    const std::string result = "OrderResult { function_type: None, date: \"2024/01/02\", seq_no: \"00000000007\", ";
    EXPECT_TRUE(lines[0].starts_with("[cancel_order] order=" + result)) << lines[0];
    EXPECT_TRUE(lines[1].starts_with("[batch cancel order] account=")) << lines[1];
    EXPECT_NE(lines[1].find(", order_array=[" + result), std::string::npos) << lines[1];
    // Both cancellation lines show the order number and market bare, with no Some( anywhere.
    for (const auto& line : {lines[0], lines[1]}) {
        EXPECT_NE(line.find("order_no: \"A0001\", "), std::string::npos) << line;
        EXPECT_NE(line.find("market_type: Odd, "), std::string::npos) << line;
        EXPECT_EQ(line.find("Some("), std::string::npos) << line;
    }
    // The cancel entry line ends with its is_async flag.
    EXPECT_TRUE(lines[0].ends_with(" }, is_async=true")) << lines[0];
    // The price change record keeps its optional new price wrapped in Some(...).
    EXPECT_NE(lines[2].find("new_price: Some(\"66\")"), std::string::npos) << lines[2];
}

TEST_F(StockService, ChangesCarryTheirOperationCode) {
    // Without "times", the reply answers every request, so all three writes are answered.
    fake_->script({{"oprn", "SetXBFTXOrd"}, {"reply", order_reply("SetXBFTXOrd")}});
    OrderResult r = reported_order();
    r.order_no.reset();
    // The order number is missing, yet the cancel is still sent, with an empty order number.
    ASSERT_TRUE(ops::cancel_order(shared_, stock_account(), r, false));
    ASSERT_TRUE(ops::modify_price(shared_, stock_account(), price_change(std::nullopt, PriceType::LimitUp), false));
    auto q = ModifyQuantity::make("7", "A1", "20240102", MarketType::Common, "2330", 0);
    ASSERT_TRUE(ops::modify_quantity(shared_, stock_account(), q, false));
    // Waits until the fake has recorded all three frames before taking them.
    ASSERT_TRUE(FakeService::wait_for([&] { return fake_->received().size() == 3; }));
    auto sent = requests();
    const Json& cancel = sent[0]["body"];
    // The cancel carries "_oxtp" "30", the price change "15" and the quantity change "20". A
    // synchronous write has no "_asyn", while the async place_order earlier sent 2.
    EXPECT_EQ(cancel["_oxtp"], "30");
    EXPECT_EQ(cancel["comm"], "");
    EXPECT_EQ(cancel["asty"], "1");
    EXPECT_FALSE(cancel.contains("_asyn"));
    const Json& price = sent[1]["body"];
    EXPECT_EQ(price["_oxtp"], "15");
    // A change to LimitUp sends ttpt "1" and no price field ttra.
    EXPECT_EQ(price["ttpt"], "1");
    EXPECT_FALSE(price.contains("ttra"));
    const Json& quantity = sent[2]["body"];
    EXPECT_EQ(quantity["_oxtp"], "20");
    // A zero new quantity is sent as it stands.
    EXPECT_EQ(quantity["ttva"], 0);
    for (const auto& frame : sent) EXPECT_EQ(frame["signature_ok"], true);
}

TEST_F(StockService, BatchLimitAndCuts) {
    // 101 copies of one valid order, one more than the limit.
    std::vector<Order> orders(101, limit_order());
    orders[3].user_def = "ABCDEFGHIJK";
    orders[50].user_def = "0123456789xyz";
    auto refused = ops::batch_place_order(shared_, stock_account(), orders);
    EXPECT_EQ(refused.error().display(),
              "Exceeded the maximum limit for batch orders per order. Please reduce the number of orders in the batch "
              "order. Max of 100 orders.");
    // Both oversized user fields are reported even though the whole batch is then refused.
    EXPECT_EQ(events().size(), 2u);  // the cuts are reported although the batch is refused
    // Batch cancels share the 100-item limit and its message.
    EXPECT_EQ(ops::batch_cancel_order(shared_, stock_account(), std::vector<OrderResult>(101, reported_order()))
                  .error()
                  .display(),
              refused.error().display());
    EXPECT_TRUE(requests().empty());

    // The first refused order decides.
    orders.resize(100);
    // Orders 1 and 4 are both bad; the error is order 1's quantity.
    orders[1].quantity = 999;
    orders[4].stock_no = "";
    EXPECT_EQ(ops::batch_place_order(shared_, stock_account(), orders).error().display(),
              "Quantity must be multiply of 1000, input is 999");
    orders[1].quantity = 1000;
    orders[4].stock_no = "2330";
    // A batch reply with an empty order list is enough for success.
    fake_->script({{"oprn", "BatXBFTXOrd"}, {"reply", {{"XBFTXORDS", {{"XBFTXORDS", Json::array()}}}}}});
    auto placed = ops::batch_place_order(shared_, stock_account(), orders);
    ASSERT_TRUE(placed) << placed.error().display();
    auto sent = requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["signature_ok"], true);
    const Json& body = sent[0]["body"];
    // Batch place is "_oxtp" "10". Fields take the order's 1-based index as a suffix, so the 100th
    // is txsh100 and there is no 101st.
    EXPECT_EQ(body["_oxtp"], "10");
    EXPECT_EQ(body["txsh100"], 1000);
    EXPECT_EQ(body["sess1"], "0");
    EXPECT_FALSE(body.contains("txse101"));
    // Numbered keys sort as texts: lino1, lino10, lino100, lino11, ...
    std::vector<std::string> lino;
    // The JSON object keeps its keys in text order, so the first four lino keys start with lino1,
    // lino10, lino100.
    for (auto it = body.begin(); it != body.end(); ++it)
        if (it.key().rfind("lino", 0) == 0 && lino.size() < 4) lino.push_back(it.key());
    EXPECT_EQ(lino, (std::vector<std::string>{"lino1", "lino10", "lino100", "lino11"}));
}

TEST_F(StockService, BatchChanges) {
    // A reply body with an empty batch list answers both batch changes.
    Json answered = qev_test::reply_body("BatXBFTXOrd");
    answered["XBFTXORDS"] = {{"XBFTXORDS", Json::array()}};
    fake_->script({{"oprn", "BatXBFTXOrd"}, {"reply", answered}});
    std::vector<ModifyQuantity> quantities{
        ModifyQuantity::make("1", "", "d", MarketType::Emg, "2330", 999),
        ModifyQuantity::make("2", "", "d", MarketType::Emg, "2330", 2000),
        ModifyQuantity::make("3", "", "d", MarketType::Odd, "2330", 1000),
    };
    // One bad item (Odd 1000) refuses the whole batch before anything is sent.
    EXPECT_EQ(ops::batch_modify_quantity(shared_, stock_account(), quantities).error().display(),
              "Quantity must < 1000, input is 1000");
    quantities.pop_back();
    // Without the Odd item, the two Emg changes (999 and 2000) pass.
    ASSERT_TRUE(ops::batch_modify_quantity(shared_, stock_account(), quantities));
    // Unlike make_modify_price_obj, price_change leaves the type absent when only a price is
    // given, so item 2 sends no ttpt2.
    std::vector<ModifyPrice> prices{price_change(std::nullopt, PriceType::LimitUp), price_change("66", std::nullopt),
                                    price_change("67", PriceType::Limit)};
    ASSERT_TRUE(ops::batch_modify_price(shared_, stock_account(), prices));
    ASSERT_TRUE(FakeService::wait_for([&] { return fake_->received().size() == 2; }));
    auto sent = requests();
    // Quantity changes are numbered like batch orders (ttva2), and a bare "lino" "0" is also sent.
    const Json& q = sent[0]["body"];
    EXPECT_EQ(q["_oxtp"], "20");
    EXPECT_EQ(q["ttva2"], 2000);
    EXPECT_EQ(q["lino"], "0");
    // LimitUp sends only ttpt1 "1", a price alone only ttra2, and Limit with a price both ttra3
    // and ttpt3 "0".
    const Json& p = sent[1]["body"];
    EXPECT_EQ(p["_oxtp"], "15");
    EXPECT_EQ(p["ttpt1"], "1");
    EXPECT_FALSE(p.contains("ttra1"));
    EXPECT_EQ(p["ttra2"], "66");
    EXPECT_FALSE(p.contains("ttpt2"));
    EXPECT_EQ(p["ttra3"], "67");
    EXPECT_EQ(p["ttpt3"], "0");
}

TEST_F(StockService, QueriesSendTodayAndTheirDates) {
    // The fake clock is one hour into Mar 15 2024, so "today" is 20240315 for each query.
    sdk_core::clock::ScopedFakeClock clock(std::chrono::sys_days{std::chrono::year{2024} / 3 / 15} + 1h);
    fake_->script({{"oprn", "GetXBFTXOrd"}, {"reply", {{"XBFTXORDS", {{"XBFTXORDS", Json::array()}}}}}});
    fake_->script({{"oprn", "GetXBFTXFIL"}, {"reply", {{"XBFTXFILS", {{"XBFTXFILS", Json::array()}}}}}});
    fake_->script({{"oprn", "BatXBFTXOrd"}, {"reply", Json::object()}});
    // Queries take the core itself rather than shared_.
    EXPECT_TRUE(ops::get_order_results(*core_, stock_account()));
    EXPECT_TRUE(ops::get_order_results_detail(*core_, stock_account()));
    EXPECT_TRUE(ops::order_history(*core_, stock_account(), "2024/3/1", std::nullopt));
    EXPECT_TRUE(ops::filled(*core_, stock_account(), std::nullopt, "20240401"));
    auto lists = ops::batch_order_lists(*core_, stock_account());
    ASSERT_TRUE(lists);
    EXPECT_TRUE(lists->empty());
    // Of these values, only the slash date and "B1" reach the body; comp and sett still come from
    // the account.
    EXPECT_TRUE(ops::batch_order_detail(*core_, stock_account(), {15, "2024/03/01", "9999", "99", "B1"}));

    auto sent = requests();
    ASSERT_EQ(sent.size(), 6u);
    // Every query carries the account's comp and sett and is unsigned. Those and the common keys
    // are removed so each body compares as a small object.
    const auto body_without_account = [](Json body) {
        EXPECT_EQ(body["comp"], "6460");
        EXPECT_EQ(body["sett"], "26");
        EXPECT_FALSE(body.contains("_sigs"));
        for (const char* key : {"comp", "sett", "domn", "sbdm", "clerk", "_json"}) body.erase(key);
        return body;
    };
    // Order results send today's date, and the detail query adds "_verb" as the text "1".
    EXPECT_EQ(body_without_account(sent[0]["body"]), Json::parse(R"({"_zero":0,"date":"20240315"})"));
    EXPECT_EQ(body_without_account(sent[1]["body"]), Json::parse(R"({"_verb":"1","_zero":0,"date":"20240315"})"));
    // History sends "_verb" as the number 1 and the normalized start date.
    EXPECT_EQ(body_without_account(sent[2]["body"]), Json::parse(R"({"_verb":1,"_zero":0,"date":"20240301"})"));
    // Only an end date: the start is today and the span is not checked.
    EXPECT_EQ(body_without_account(sent[3]["body"]),
              Json::parse(R"({"_zero":0,"date":"20240315","date1":"20240401"})"));
    // Batch lists send "_oxtp" "120" with today, and batch detail sends "100" with its date
    // unchanged.
    EXPECT_EQ(body_without_account(sent[4]["body"]), Json::parse(R"({"_oxtp":"120","date":"20240315"})"));
    EXPECT_EQ(body_without_account(sent[5]["body"]), Json::parse(R"({"_oxtp":"100","date":"2024/03/01","txse":"B1"})"));
}

TEST_F(StockService, QueryReplies) {
    // No list in the reply: order queries fail, batch queries give an empty list.
    fake_->script({{"oprn", "GetXBFTXOrd"}, {"reply", qev_test::reply_body("GetXBFTXOrd")}, {"times", 1}});
    // A reply without a list makes order queries fail with the no-data text.
    EXPECT_EQ(ops::get_order_results(*core_, stock_account()).error().display(), "查無資料");
    fake_->script(
        {{"oprn", "GetXBFTXOrd"}, {"reply", qev_test::reply_body("GetXBFTXOrd", 7, "no such account")}, {"times", 1}});
    // A failing status in the reply becomes the error, with its message as the text.
    EXPECT_EQ(ops::get_order_results(*core_, stock_account()).error().display(), "no such account");
    fake_->script({{"oprn", "GetXBFTXFIL"}, {"reply", qev_test::reply_body("GetXBFTXFIL")}, {"times", 1}});
    EXPECT_EQ(ops::filled(*core_, stock_account(), std::nullopt, std::nullopt).error().display(), "查無資料");
    // A status failure does not stop a batch list.
    Json batches = qev_test::reply_body("BatXBFTXOrd", 5, "whatever");
    batches["XBFTXORDS"]["XBFTXORDS"] = Json::parse(
        R"([{"_oxtp":15,"date":"2023/10/16","comp":6460,"sett":"26","txse":"X","extra":1},
            [15,"2023/10/16",6460,"26","Y"]])");
    fake_->script({{"oprn", "BatXBFTXOrd"}, {"reply", batches}, {"times", 1}});
    auto lists = ops::batch_order_lists(*core_, stock_account());
    ASSERT_TRUE(lists) << lists.error().display();
    ASSERT_EQ(lists->size(), 2u);
    // The numeric comp 6460 comes back as the text branch "6460".
    EXPECT_EQ((*lists)[1].branch_no, "6460");
    EXPECT_EQ((*lists)[1].batch_seq_no, "Y");
    // A text comp fails the parse, and the parser's reason is quoted in the error.
    batches["XBFTXORDS"]["XBFTXORDS"][0]["comp"] = "6460";
    fake_->script({{"oprn", "BatXBFTXOrd"}, {"reply", batches}, {"times", 1}});
    EXPECT_EQ(ops::batch_order_lists(*core_, stock_account()).error().display(),
              "回傳格式解析失敗, 原因 invalid type: string \"6460\", expected f64 請洽所屬營業員");
}

TEST_F(StockService, QuotaQueries) {
    Json reply = qev_test::reply_body("RepXBIFSINS");
    // Three quota entries. The margin values come from entry 3 (ggso 10, gglx 60). The day-trade
    // values come from entry 1 (1000 and its date) and entry 2's ggsr 500.
    reply["XBIFSINSS"]["XBIFSINSS"] = Json::parse(R"([{"XPIGAUGES":{"XPIGAUGES":[
        {"ggno":1,"ggdd":"20240102","symb":"2330","ggso":1000},
        {"ggno":2,"ggdd":"20240103","ggso":0,"ggsr":500},
        {"ggno":3,"ggdd":"20240102","symb":"2330","ggso":10,"gglx":60}]}}])");
    // Answers both quota queries, which share one operation.
    fake_->script({{"oprn", "RepXBIFSINS"}, {"reply", reply}, {"times", 2}});
    auto margin = ops::margin_quota(*core_, stock_account(), "");
    ASSERT_TRUE(margin) << margin.error().display();
    EXPECT_EQ(margin->shortsell_orig_quota, 10);
    EXPECT_EQ(margin->margin_ratio, 60);
    auto daytrade = ops::daytrade_and_stock_info(*core_, stock_account(), "2330");
    ASSERT_TRUE(daytrade) << daytrade.error().display();
    EXPECT_EQ(daytrade->daytrade_orig_quota, 1000);
    EXPECT_EQ(daytrade->daytrade_tradable_quota, 500);
    EXPECT_EQ(daytrade->date, "20240102");
    auto sent = requests();
    ASSERT_EQ(sent.size(), 2u);
    // The quota request goes to interface ICPXBI with the symbol as given (empty here), "_mref"
    // "2" and "lino" "0".
    EXPECT_EQ(sent[0]["header"]["_intf"], "ICPXBI");
    EXPECT_EQ(sent[0]["body"]["symb"], "");
    EXPECT_EQ(sent[0]["body"]["_mref"], "2");
    EXPECT_EQ(sent[0]["body"]["lino"], "0");

    // A reply without a list gives the no-data error, and a futopt account is refused.
    fake_->script({{"oprn", "RepXBIFSINS"}, {"reply", qev_test::reply_body("RepXBIFSINS")}, {"times", 1}});
    EXPECT_EQ(ops::margin_quota(*core_, stock_account(), "2330").error().display(), "查無資料");
    EXPECT_EQ(ops::margin_quota(*core_, stock_account("futopt"), "2330").error().display(), "帳號類別錯誤");
}

// ---- a whole order round trip: the core sends, waits, checks and reads ----

TEST(StockOrderRoundTrip, PlaceChangeCancelAndARefusal) {
    // This test logs in for real through the shared fake instead of using the fixture's shortcut.
    FakeService& fake = FakeService::shared();
    fake.trust_ca();
    const auto issued = fake.issue_cert("A123456789");
    fake.add_user({{"personal_id", "A123456789"}, {"password", "pw"}, {"cert_pem", issued["cert_pem"]}});
    qev_test::LogCapture log;
    ASSERT_TRUE(log.ok());
    auto [tx, rx] = sdk_core::channel::make_channel<CallbackEvent>();
    auto created = SdkCore::create("2.0.1", fake.url(), std::move(tx));
    ASSERT_TRUE(created) << created.error().display();
    sdk_core::session::SharedCore shared;
    shared.core = std::move(*created);
    auto accounts = sdk_core::operations::auth::login(*shared.core, "A123456789", "pw",
                                                      issued["p12_path"].get<std::string>(), std::nullopt);
    ASSERT_TRUE(accounts) << accounts.error().display();
    // The first account the login returns must be a stock account for the writes below.
    const auto account = sdk_core::domain::request_account(accounts->front());
    ASSERT_EQ(account.account_type, "stock");

    // A new order comes back as function type 0 and status 10, with its price as a number and an
    // order number.
    auto placed = ops::place_order(shared, account, limit_order(), false);
    ASSERT_TRUE(placed) << placed.error().display();
    EXPECT_EQ(placed->function_type, 0);
    EXPECT_EQ(placed->stock_no, "2330");
    EXPECT_EQ(placed->after_price, 580.0);
    EXPECT_EQ(placed->status, 10);
    ASSERT_TRUE(placed->order_no);

    // A reprice built from the placed order keeps its sequence number and reports function type
    // 15.
    auto change = ops::make_modify_price_obj(*placed, "581", std::nullopt);
    ASSERT_TRUE(change);
    auto repriced = ops::modify_price(shared, account, *change, false);
    ASSERT_TRUE(repriced) << repriced.error().display();
    EXPECT_EQ(repriced->function_type, 15);
    EXPECT_EQ(repriced->seq_no, placed->seq_no);
    EXPECT_EQ(repriced->after_price, 581.0);

    // A cancel reports status 30 with nothing left open.
    auto cancelled = ops::cancel_order(shared, account, *placed, false);
    ASSERT_TRUE(cancelled) << cancelled.error().display();
    EXPECT_EQ(cancelled->status, 30);
    EXPECT_EQ(cancelled->after_qty, 0);

    // The service refuses a change of an order that is no longer open: its cause is the failure.
    auto refused = ops::cancel_order(shared, account, *placed, false);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().display(), "the order is no longer open");

    // Each write logs its entry line, then its elapsed time once the reply passed its check; the
    // refused one has no elapsed time.
    std::vector<std::string> lines;
    // An entry line starts with "[name] ", and an elapsed line with "[name]: ".
    for (const auto& line : log.messages("INFO", "client"))
        for (const std::string name : {"place_order", "modify_price", "cancel_order"}) {
            // Each line is matched against all three names, so the list keeps the log's order.
            if (line.starts_with("[" + name + "] ")) lines.push_back(name);
            if (line.starts_with("[" + name + "]: ")) lines.push_back(name + " elapsed");
        }
    EXPECT_EQ(lines,
              (std::vector<std::string>{"place_order", "place_order elapsed", "modify_price", "modify_price elapsed",
                                        "cancel_order", "cancel_order elapsed", "cancel_order"}));
}

}  // namespace
}  // namespace stock_trading_test
