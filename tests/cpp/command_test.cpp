// Request bodies: the wrapper's keys, every stock request record's keys and values, the numbered
// batch keys, and the one-line debug texts that log lines print.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "domain/command.hpp"
#include "models/futopt/requests.hpp"
#include "models/recovery/recover.hpp"
#include "models/stock/order_input.hpp"
#include "models/stock/requests.hpp"

namespace command_test {
namespace {

using namespace sdk_core::domain;
using namespace sdk_core::models::stock;
using sdk_core::Json;
using sdk_core::models::recovery::RecoverEvent;

// The fields are given in the order the debug text prints them: branch_no, account, account_type,
// name.
const Account kAccount{"6460", "26", "stock", "王小明"};
// Only domain "1" and sub_domain "0" are set. With oxtp, clerk and async_flag empty, the wrapper
// takes just domn and sbdm from this block.
const StockCommon kCommon{std::nullopt, std::nullopt, "1", "0", std::nullopt};

template <class D>
Command<D> command(D data, std::optional<Account> account = kAccount, std::optional<StockCommon> common = kCommon) {
    return Command<D>{std::move(account), std::move(common), std::move(data), 1};
}

// The body text as it goes into the frame, or the writer's refusal.
template <class D>
std::string body(const Command<D>& c) {
    // serialize yields either a Json or an error text. The refusal gets an "error: " prefix so a
    // case can compare either outcome as one string.
    auto written = serialize(c);
    return written ? written->dump() : "error: " + written.error();
}

// A limit buy of 1000 shares of 1101 at 41.2, ROD, stock account. Other tests copy it and change
// single fields.
Order sample_order() {
    Order o;
    o.oxtp = Oxtp::NewOrder;
    o.market_type = MarketType::Common;
    o.buy_sell = BSAction::Buy;
    o.stock_no = "1101";
    o.price_type = PriceType::Limit;
    o.price = "41.2";
    o.quantity = 1000;
    o.time_in_force = TimeInForce::ROD;
    o.order_type = OrderType::Stock;
    return o;
}

// Order x001 on 2330 with price type Limit. The new price and new type are optional, so a case can
// set either one, both or neither.
ModifyPrice modify_price(std::string txse, std::optional<std::string> price, std::optional<PriceType> type) {
    ModifyPrice m{txse, "x001", "20231016", "1", PriceType::Limit, "2330", std::move(price), type};
    return m;
}

// Same order as modify_price, but for a quantity change. The new quantity goes out as ttva.
ModifyQuantity modify_quantity(std::string txse, std::int64_t quantity) {
    return ModifyQuantity{txse, "x001", "20231016", "1", MarketType::Common, "2330", quantity};
}

// A batch cancel sends only seq_no, written as txseN, so date and symbol are filled in just for
// completeness.
OrderResult order_result(std::string seq_no) {
    OrderResult r;
    r.seq_no = std::move(seq_no);
    r.date = "20231016";
    r.stock_no = "2330";
    return r;
}

// what labels the case in failure output. text is called only inside check, so each body is built
// at the moment it is compared.
struct Case {
    const char* what;
    std::function<std::string()> text;
    const char* expected;
};

void check(const std::vector<Case>& cases) {
    for (const auto& c : cases) EXPECT_EQ(c.text(), c.expected) << c.what;
}

TEST(CommandBody, WrapperKeys) {
    // MarginLoanQuota's three fields go out as lino, symb and _mref.
    MarginLoanQuota quota{"0", "1101", "2"};
    // Every block field is set here. ModifyPrice oxtp goes out as "_oxtp":"15", clerk as "32800",
    // and async_flag 2 as "_asyn":2.
    StockCommon full{Oxtp::ModifyPrice, "32800", "1", "0", 2};
    StockCommon zero = kCommon;
    zero.async_flag = 0;
    StockCommon empty_clerk = kCommon;
    empty_clerk.clerk = "";
    // The expected texts list keys by byte value, so "_asyn", "_json" and "_oxtp" come first
    // because '_' sorts before lower-case letters. Zero and empty strings are still written: only
    // an absent optional drops a key.
    check({
        {"example of the wrapper", [&] { return body(command(quota)); },
         R"({"_json":1,"_mref":"2","comp":"6460","domn":"1","lino":"0","sbdm":"0","sett":"26","symb":"1101"})"},
        {"neither account nor block", [&] { return body(command(quota, std::nullopt, std::nullopt)); },
         R"({"_json":1,"_mref":"2","lino":"0","symb":"1101"})"},
        {"every block key, in byte order", [&] { return body(command(RecoverEvent{}, kAccount, full)); },
         R"({"_asyn":2,"_json":1,"_oxtp":"15","clerk":"32800","comp":"6460","domn":"1","sbdm":"0","sett":"26"})"},
        {"async 0 is written", [&] { return body(command(RecoverEvent{}, std::nullopt, zero)); },
         R"({"_asyn":0,"_json":1,"domn":"1","sbdm":"0"})"},
        {"empty clerk is written", [&] { return body(command(RecoverEvent{}, std::nullopt, empty_clerk)); },
         R"({"_json":1,"clerk":"","domn":"1","sbdm":"0"})"},
    });
}

TEST(CommandBody, RecordKeysOverrideTheBlock) {
    // The common block carries a modification's "_oxtp"; the batch writes its own over it.
    StockCommon block{Oxtp::ModifyPrice, std::nullopt, "2", "5", std::nullopt};
    // The block asks for domain "2" and sub-domain "5", yet the body holds domn "1", sbdm "0",
    // lino "0" and sess "0". The batch cancel's own values win for those keys as well as for
    // _oxtp.
    const auto text = body(command(BatchCancelRequest{}, kAccount, block));
    EXPECT_EQ(text,
              R"({"_json":1,"_oxtp":"30","comp":"6460","domn":"1","lino":"0","sbdm":"0","sess":"0","sett":"26"})");
}

TEST(CommandBody, SingleRequestRecords) {
    // With no price the body must hold "txpr":null rather than lose the key. A Market price type
    // goes out as txpt "10", against "0" for Limit.
    Order bare = sample_order();
    bare.price.reset();
    bare.price_type = PriceType::Market;
    bare.user_def = "";
    Order odd = sample_order();
    // The odd-lot market writes lino "20" instead of "0", and the set sess appears as a key. The
    // date is dropped from the body, and the Chinese user_def goes out unescaped under clor.
    odd.market_type = MarketType::Odd;
    odd.sess = "1";
    odd.date = "20231016";  // never sent
    odd.user_def = "我的單";
    check({
        {"stock order", [] { return body(command(sample_order())); },
         R"({"_json":1,"_oxtp":"0","comp":"6460","domn":"1","lino":"0","losh":"1","sbdm":"0","sett":"26","symb":"1101","txcn":"0","txpr":"41.2","txpt":"0","txsh":1000,"txtr":"0"})"},
        {"no price is null, empty user_def kept", [&] { return body(command(bare, std::nullopt, std::nullopt)); },
         R"({"_json":1,"_oxtp":"0","clor":"","lino":"0","losh":"1","symb":"1101","txcn":"0","txpr":null,"txpt":"10","txsh":1000,"txtr":"0"})"},
        {"odd lot with session", [&] { return body(command(odd, std::nullopt, std::nullopt)); },
         R"({"_json":1,"_oxtp":"0","clor":"我的單","lino":"20","losh":"1","sess":"1","symb":"1101","txcn":"0","txpr":"41.2","txpt":"0","txsh":1000,"txtr":"0"})"},
        {"cancellation",
         [] {
             // Fields go out as _oxtp, txse, comm, date, asty and symb. The empty comm is still
             // written.
             return body(command(CancelOrderRequest{Oxtp::CancelOrder, "000123", "", "20231016", "1", "2330"},
                                 std::nullopt, std::nullopt));
         },
         R"({"_json":1,"_oxtp":"30","asty":"1","comm":"","date":"20231016","symb":"2330","txse":"000123"})"},
        {"price change, both set",
         [] { return body(command(modify_price("7", "66.5", PriceType::Limit), std::nullopt, std::nullopt)); },
         R"({"_json":1,"asty":"1","comm":"x001","date":"20231016","symb":"2330","ttpt":"0","ttra":"66.5","txse":"7"})"},
        {"price change, neither set",
         [] { return body(command(modify_price("7", std::nullopt, std::nullopt), std::nullopt, std::nullopt)); },
         R"({"_json":1,"asty":"1","comm":"x001","date":"20231016","symb":"2330","txse":"7"})"},
        {"quantity change", [] { return body(command(modify_quantity("7", 2000), std::nullopt, std::nullopt)); },
         R"({"_json":1,"asty":"1","comm":"x001","date":"20231016","symb":"2330","ttva":2000,"txse":"7"})"},
        {"batch list",
         [] {
             // Dates pass through as given. The detail request below keeps its slashes.
             return body(command(BatchOrderListRequest{Oxtp::BatchOrderList, "20231016"}, std::nullopt, std::nullopt));
         },
         R"({"_json":1,"_oxtp":"120","date":"20231016"})"},
        {"batch detail",
         [] {
             return body(command(BatchOrderDetailRequest{Oxtp::BatchOrderDetail, "2023/10/16", "11EE"}, std::nullopt,
                                 std::nullopt));
         },
         R"({"_json":1,"_oxtp":"100","date":"2023/10/16","txse":"11EE"})"},
    });
}

TEST(CommandBody, QueryRecords) {
    // Field order is date, date1, txse, symbol, verb, market_type, _zero. IntradayOdd is written
    // as lino "20", the same value the odd-lot order gets.
    OrderResultRequest all{"20231016", "20231017", "9", "2330", "1", MarketType::IntradayOdd, 0};
    check({
        {"order results, minimal",
         [] {
             // Empty optionals drop their keys. _zero is written even at 0.
             return body(command(OrderResultRequest{"20231016", {}, {}, {}, {}, {}, 0}, std::nullopt, std::nullopt));
         },
         R"({"_json":1,"_zero":0,"date":"20231016"})"},
        {"order results, every field", [&] { return body(command(all, std::nullopt, std::nullopt)); },
         R"({"_json":1,"_verb":"1","_zero":0,"date":"20231016","date1":"20231017","lino":"20","symb":"2330","txse":"9"})"},
        {"order history: verb is a number",
         [] {
             // This request's verb is an integer field, so _verb is written as the number 1, not
             // the string "1".
             return body(command(OrderHistoryRequest{"20231001", "20231016", 1, 0}, std::nullopt, std::nullopt));
         },
         R"({"_json":1,"_verb":1,"_zero":0,"date":"20231001","date1":"20231016"})"},
        {"fills without end date",
         [] {
             return body(command(DealtHistoryRequest{"20231016", std::nullopt, 0}, std::nullopt, std::nullopt));
         },
         R"({"_json":1,"_zero":0,"date":"20231016"})"},
        {"inventory",
         [] {
             // An empty sess is still written, because the field is a plain string.
             return body(command(InventoryRequest{"0", "", "0"}, std::nullopt, std::nullopt));
         },
         R"({"_json":1,"lino":"0","sess":"","txcp":"0"})"},
        {"bank balance",
         [] {
             return body(command(BankRemainRequest{"1", "0"}, std::nullopt, std::nullopt));
         },
         R"({"_json":1,"asac":"1","txcp":"0"})"},
        {"unrealised",
         [] {
             return body(command(UnrealizedProfit{"4", "0"}, std::nullopt, std::nullopt));
         },
         R"({"_json":1,"_oxtp":"4","asac":"0"})"},
        {"realised: dates under agld and date",
         [] {
             // Fields are _oxtp, asac, peri and two dates. The first date goes under agld and the
             // second under date, though the debug text further down names them date and date1.
             return body(command(RealizedProfit{"1", "0", "1", "20231011", "20231018"}, std::nullopt, std::nullopt));
         },
         R"({"_json":1,"_oxtp":"1","agld":"20231011","asac":"0","date":"20231018","peri":"1"})"},
        {"maintenance",
         [] {
             return body(command(MaintenanceNew{"1", "0", "0", "26"}, std::nullopt, std::nullopt));
         },
         R"({"_json":1,"asac":"0","mode":"1","ptid":"26","txcp":"0"})"},
        {"settlements",
         [] {
             return body(command(QuerySettlementsRequest{"9", "0", "3"}, std::nullopt, std::nullopt));
         },
         R"({"_json":1,"_oxtp":"9","asac":"0","peri":"3"})"},
        {"condition query",
         [] {
             // The request text is one JSON string value, so its quotes are escaped in the body
             // rather than nested as an object.
             return body(command(ConditionGet{"GetAll", R"({"a":"b"})"}, std::nullopt, std::nullopt));
         },
         R"({"_json":1,"request":"{\"a\":\"b\"}","webapi":"GetAll"})"},
        {"condition set without lino",
         [] {
             return body(command(ConditionSet{"Subscribe", "{}", std::nullopt}, std::nullopt, std::nullopt));
         },
         R"({"_json":1,"request":"{}","webapi":"Subscribe"})"},
        {"condition set: lino under ttra",
         [] {
             // The optional lino goes out under the ttra key, and only when it is set.
             return body(command(ConditionSet{"Subscribe", "{}", "0"}, std::nullopt, std::nullopt));
         },
         R"({"_json":1,"request":"{}","ttra":"0","webapi":"Subscribe"})"},
        {"recovery: block and _json only", [] { return body(command(RecoverEvent{}, std::nullopt)); },
         R"({"_json":1,"domn":"1","sbdm":"0"})"},
    });
}

TEST(CommandBody, BatchPlacement) {
    Order plain = sample_order();
    plain.price.reset();
    plain.user_def = "t1";
    Order odd = sample_order();
    odd.market_type = MarketType::Odd;
    odd.sess = "1";
    odd.buy_sell = BSAction::Sell;
    odd.quantity = 10;
    StockCommon block = kCommon;
    block.oxtp = Oxtp::CancelOrder;
    // Keys get a 1-based suffix in list order. The block's CancelOrder oxtp is replaced by the
    // batch's "10". plain has no sess, yet sess1 is "0", while odd's "1" becomes sess2. The sell
    // side writes losh2 "2" against buy's "1", and only plain's user_def produces a clor key.
    const auto text = body(command(BatchOrderRequest{{plain, odd}}, kAccount, block));
    EXPECT_EQ(text,
              R"({"_json":1,"_oxtp":"10","clor1":"t1","comp":"6460","domn":"1","lino1":"0","lino2":"20",)"
              R"("losh1":"1","losh2":"2","sbdm":"0","sess1":"0","sess2":"1","sett":"26","symb1":"1101","symb2":"1101",)"
              R"("txcn1":"0","txcn2":"0","txpr1":null,"txpr2":"41.2","txpt1":"0","txpt2":"0","txsh1":1000,"txsh2":10,)"
              R"("txtr1":"0","txtr2":"0"})");
    // An empty batch writes no numbered keys, only _json and _oxtp.
    EXPECT_EQ(body(command(BatchOrderRequest{}, std::nullopt, std::nullopt)), R"({"_json":1,"_oxtp":"10"})");
}

TEST(CommandBody, BatchChanges) {
    // A block with domain "2". The batch's own domn "1", sbdm "0", lino "0" and sess "0" replace
    // it.
    StockCommon futopt_block{std::nullopt, std::nullopt, "2", "0", std::nullopt};
    check({
        {"quantity: constants replace the block",
         [&] {
             // A new quantity of 0 is still written, as ttva2.
             return body(command(BatchModifyQuantityRequest{{modify_quantity("7", 1000), modify_quantity("8", 0)}},
                                 std::nullopt, futopt_block));
         },
         R"({"_json":1,"_oxtp":"20","domn":"1","lino":"0","sbdm":"0","sess":"0","ttva1":1000,"ttva2":0,"txse1":"7","txse2":"8"})"},
        {"price: type only, price only, both",
         [] {
             // ttptN appears only when a type is set and ttraN only when a price is set. Market
             // gives "10" and Limit "0", so item 1 has only ttpt1 and item 2 only ttra2.
             return body(command(BatchModifyPriceRequest{{modify_price("1", std::nullopt, PriceType::Market),
                                                          modify_price("2", "66", std::nullopt),
                                                          modify_price("3", "67", PriceType::Limit)}},
                                 std::nullopt, std::nullopt));
         },
         R"({"_json":1,"_oxtp":"15","domn":"1","lino":"0","sbdm":"0","sess":"0","ttpt1":"10","ttpt3":"0","ttra2":"66","ttra3":"67","txse1":"1","txse2":"2","txse3":"3"})"},
        {"price: an item with neither fails the whole body",
         [] {
             // The first two items would pass, but the third has neither price nor type. The whole
             // serialize then fails with that message, so the body is the refusal, not a partial
             // object.
             return body(command(BatchModifyPriceRequest{{modify_price("1", "66", std::nullopt),
                                                          modify_price("2", std::nullopt, PriceType::Limit),
                                                          modify_price("3", std::nullopt, std::nullopt)}}));
         },
         "error: modify price must use new_price"},
        {"cancellation, example of the service",
         [] {
             // Uses the default account and block, so comp, sett, domn and sbdm come from them,
             // while _oxtp, lino and sess are the batch's own.
             return body(command(BatchCancelRequest{{order_result("00000000001"), order_result("00000000002")}}));
         },
         R"({"_json":1,"_oxtp":"30","comp":"6460","domn":"1","lino":"0","sbdm":"0","sess":"0","sett":"26","txse1":"00000000001","txse2":"00000000002"})"},
    });
}

TEST(CommandBody, NumberedKeysSortAsText) {
    BatchCancelRequest twelve;
    // With twelve entries the keys sort as text, so txse10 to txse12 fall between txse1 and txse2.
    // The check looks for that run inside the body.
    for (int i = 1; i <= 12; ++i) twelve.orders.push_back(order_result("s" + std::to_string(i)));
    const auto text = body(command(twelve, std::nullopt, std::nullopt));
    EXPECT_NE(text.find(R"("txse1":"s1","txse10":"s10","txse11":"s11","txse12":"s12","txse2":"s2","txse3":"s3")"),
              std::string::npos)
        << text;
}

TEST(DebugText, CommandAndBlocks) {
    MarginLoanQuota quota{"0", "1101", "2"};
    // debug prints an empty optional as None and a set one as Some(...), with strings quoted. The
    // wrapper's flag is named is_json.
    EXPECT_EQ(debug(command(quota, std::nullopt)),
              R"(Command { account: None, stock_common: Some(StockCommon { oxtp: None, clerk: None, domain: "1", )"
              R"(sub_domain: "0", async_flag: None }), data: MarginLoanQuota { lino: "0", symb: "1101", _mref: "2" }, )"
              R"(is_json: 1 })");
    StockCommon unblocked = kCommon;
    unblocked.async_flag = 2;
    // Setting async_flag and oxtp on the block makes them print as Some(2) and
    // Some(ModifyQuantity). RecoverEvent prints as its bare name.
    unblocked.oxtp = Oxtp::ModifyQuantity;
    EXPECT_EQ(debug(command(RecoverEvent{}, kAccount, unblocked)),
              R"(Command { account: Some(Account { branch_no: "6460", account: "26", account_type: "stock", )"
              R"(name: "王小明" }), stock_common: Some(StockCommon { oxtp: Some(ModifyQuantity), clerk: None, )"
              R"(domain: "1", sub_domain: "0", async_flag: Some(2) }), data: RecoverEvent, is_json: 1 })");
}

TEST(DebugText, RequestRecords) {
    using sdk_core::schema::debug;
    Order quoted = sample_order();
    // Quote, backslash and tab must come out escaped in debug text, while the Chinese user_def is
    // printed as it is.
    quoted.stock_no = "a\"b\\c\t";
    quoted.user_def = "自訂";
    check({
        {"stock order", [] { return debug(sample_order()); },
         R"(Order { oxtp: NewOrder, market_type: Common, sess: None, date: None, buy_sell: Buy, stock_no: "1101", )"
         R"(price_type: Limit, price: Some("41.2"), quantity: 1000, time_in_force: ROD, order_type: Stock, user_def: None })"},
        {"escapes, Chinese as it is", [&] { return debug(quoted); },
         R"(Order { oxtp: NewOrder, market_type: Common, sess: None, date: None, buy_sell: Buy, stock_no: "a\"b\\c\t", )"
         R"(price_type: Limit, price: Some("41.2"), quantity: 1000, time_in_force: ROD, order_type: Stock, user_def: Some("自訂") })"},
        {"realised dates under their field names",
         [] {
             return debug(RealizedProfit{"1", "0", "1", "20231011", "20231018"});
         },
         R"(RealizedProfit { _oxtp: "1", asac: "0", peri: "1", date: "20231011", date1: "20231018" })"},
        {"stock inventory and bank balance under the names logs know them by",
         [] {
             // These two print under the short names Inventory and BankRemain, not their type
             // names.
             return debug(InventoryRequest{"0", "0", "IK1SBB"}) + " / " + debug(BankRemainRequest{"0", "-"});
         },
         R"(Inventory { lino: "0", sess: "0", txcp: "IK1SBB" } / BankRemain { asac: "0", txcp: "-" })"},
        {"futures/options fills under the stock request's name",
         [] {
             using sdk_core::models::futopt::FutOptDealtHistoryRequest;
             // An empty date1 prints as None, and the futures/options market type as its member
             // name.
             return debug(FutOptDealtHistoryRequest{FutOptMarketType::OptionNight, "20231011", {}, 0});
         },
         R"(DealtHistoryRequest { market_type: OptionNight, date: "20231011", date1: None, _zero: 0 })"},
        {"condition set",
         [] {
             return debug(ConditionSet{"Subscribe", "{}", "0"});
         },
         R"(ConditionSet { webapi: "Subscribe", request: "{}", lino: Some("0") })"},
        {"order results",
         [] {
             // txse and symbol stay None while verb and market_type are set, so each optional
             // prints on its own terms.
             return debug(OrderResultRequest{"20231016", {}, {}, {}, "1", MarketType::Odd, 0});
         },
         R"(OrderResultRequest { date: "20231016", date1: None, txse: None, symbol: None, verb: Some("1"), )"
         R"(market_type: Some(Odd), _zero: 0 })"},
        {"price change", [] { return debug(modify_price("7", "66", PriceType::Limit)); },
         R"(ModifyPrice { txse: "7", order_no: "x001", date: "20231016", asty: "1", price_type: Limit, )"
         R"(stock_no: "2330", new_price: Some("66"), new_price_type: Some(Limit) })"},
        {"quantity change list",
         [] { return sdk_core::schema::debug(BatchModifyQuantityRequest{{modify_quantity("7", 5)}}); },
         R"(BatchModifyQuantityRequest { orders: [ModifyQuantity { txse: "7", order_no: "x001", date: "20231016", )"
         R"(asty: "1", market_type: Common, stock_no: "2330", new_quantity: 5 }] })"},
    });
}

TEST(Conversions, LoginAccountAndOrderInput) {
    // The login account lists the name first. request_account maps it into the request Account,
    // whose debug text shows the name last.
    const sdk_core::domain::shared::Account login{"王小明", "6460", "26", "stock"};
    const Account a = request_account(login);
    EXPECT_EQ(sdk_core::schema::debug(a),
              R"(Account { branch_no: "6460", account: "26", account_type: "stock", name: "王小明" })");

    using sdk_core::models::stock::OrderInput;
    struct SessCase {
        MarketType market;
        std::optional<std::string> sess;
    };
    // Only IntradayOdd and Odd get a session, "0" and "1". The other four markets shown leave sess
    // empty.
    const SessCase cases[] = {{MarketType::IntradayOdd, "0"}, {MarketType::Odd, "1"},   {MarketType::Common, {}},
                              {MarketType::Fixing, {}},       {MarketType::EmgOdd, {}}, {MarketType::Emg, {}}};
    for (const auto& c : cases) {
        OrderInput in{BSAction::Sell,    "2330",           std::nullopt,        5,  c.market,
                      PriceType::Market, TimeInForce::IOC, OrderType::DayTrade, "u"};
        // For each market, the checks below expect oxtp NewOrder and an unset date, with side,
        // symbol, quantity, user_def and order type copied from the input.
        const Order out = sdk_core::models::stock::convert_order(in);
        // member_name labels a failing case with the market's name.
        EXPECT_EQ(out.sess, c.sess) << sdk_core::schema::member_name(c.market);
        EXPECT_EQ(out.oxtp, Oxtp::NewOrder);
        EXPECT_FALSE(out.date);
        EXPECT_EQ(out.market_type, c.market);
        EXPECT_EQ(out.stock_no, "2330");
        EXPECT_EQ(out.quantity, 5);
        EXPECT_EQ(out.user_def, "u");
        EXPECT_EQ(out.order_type, OrderType::DayTrade);
    }
}

}  // namespace
}  // namespace command_test
