/*
 * Describes each stock account query as a session::Query (operation and interface names, the
 * refusal, the entry log line, the request builder and the reply decoder) and runs it with
 * session::run. Most requests are fixed bodies that stock_command wraps with the account. The
 * realised queries first run daytrade_and_stock_info for symbol "1101" and send its date as both
 * ends of the range. The summary and maintenance queries decode only the reply's member inside the
 * query and finish parsing afterwards, with arguments the query does not carry.
 */
#include "operations/stock/account_queries.hpp"

#include <utility>

#include "models/stock/account_reply.hpp"
#include "operations/stock/info_queries.hpp"
#include "operations/stock/stock_command.hpp"
#include "schema/quoted_text.hpp"
#include "session/operation.hpp"

namespace sdk_core::operations::stock {

using domain::Account;
using domain::SdkError;
using session::Built;
using session::Refusal;
namespace stock_models = sdk_core::models::stock;

stock_models::InventoryRequest make_inventory_request() { return {"0", "0", "IK1SBB"}; }

// Both dates go out as given; realized_request passes the trading date twice, so the query covers
// that one day.
stock_models::RealizedProfit make_realized_request(std::string date, std::string date1) {
    return {"301", "0", "9", std::move(date), std::move(date1)};
}

// The maintenance query passes the account number as ptid.
stock_models::MaintenanceNew make_maintenance_request(std::string ptid) { return {"0", "1001", "0", std::move(ptid)}; }

// Only the exact text "3d" selects "5"; "3D", "1d" or an empty range all give "0".
stock_models::QuerySettlementsRequest make_settlement_request(const std::string& range) {
    return {"300", "0", range == "3d" ? "5" : "0"};
}

namespace {

// The symbol whose day-trade figures give the trading date of the realised queries.
constexpr std::string_view trading_date_symbol = "1101";

// The settlement range as the entry line shows it: quoted.
struct SettlementRange {
    std::string text;
    std::string log_text() const { return schema::quoted(text); }
};

// Turns a request maker that takes no arguments into a builder of (core, account): each run makes
// a fresh body and wraps it with the account through stock_command.
template <class D>
auto fixed_request(D (*make)()) {
    return [make](session::SdkCore& core, Account account) -> Built<D> {
        return stock_command(core, std::move(account), make());
    };
}

stock_models::BankRemainRequest bank_request() { return {"0", "-"}; }
stock_models::UnrealizedProfit unrealized_request() { return {"301", "0"}; }

// Takes the date that the runner passes after the account and sends it as both the start and the
// end date.
Built<stock_models::RealizedProfit> realized_request(session::SdkCore& core, Account account, std::string date) {
    return stock_command(core, std::move(account), make_realized_request(date, date));
}

// The maintenance reply's member; a reply that is not the wrapper record says only that.
boost::system::result<std::optional<Json>, SdkError> maintenance_member(const Json& reply) {
    // A reply without the wrapper record gives the fixed text "Empty response" rather than a
    // decoder's message.
    auto member = stock_models::reply_member<stock_models::MaintenanceNewResponse>(reply);
    if (!member) return SdkError::other_error("Empty response");
    return std::move(*member);
}

const session::Query inventories_query{
    .name = "inventory_result",
    .oprn = "WktXBFTXAcc",
    .intf = "ICPXBF",
    .refusal = Refusal::NotStockAccount,
    .entry = {session::client_line("[get inventories] account={0}")},
    .timed = true,
    .request = fixed_request(make_inventory_request),
    .reply = stock_models::parse_inventories,
};

const session::Query bank_remain_query{
    .name = "bank remain",
    .oprn = "RepXBBASLDR",
    .intf = "ICPXBB",
    .refusal = Refusal::NotStockAccount,
    .entry = {session::client_line("[bank remain] account={0}")},
    .timed = true,
    .request = fixed_request(bank_request),
    .reply = stock_models::parse_bank_remain,
};

// Same operation and interface as the bank balance query; only the request body and the decoder
// set the two apart.
const session::Query unrealized_query{
    .name = "inventory_stock_detail_result",
    .oprn = "RepXBBASLDR",
    .intf = "ICPXBB",
    .refusal = Refusal::NotStockAccount,
    .entry = {session::client_line("[unrealized gains and loses] account={0}")},
    .timed = true,
    .request = fixed_request(unrealized_request),
    .reply = stock_models::parse_unrealized,
};

// Its request builder needs a date after the account, so every run must pass one;
// realized_gains_and_loses supplies the trading date.
const session::Query realized_query{
    .name = "inventory_stock_detail_result",
    .oprn = "RepXBBOPLDR",
    .intf = "ICPXBB",
    .refusal = Refusal::NotStockAccount,
    .entry = {session::client_line("[realized gains and loses] account={0}")},
    .timed = true,
    .request = realized_request,
    .reply = stock_models::parse_realized,
};

// The summary is made from the reply's member once the query has its dates.
const session::Query realized_member_query{
    .name = "inventory_stock_detail_result",
    .oprn = "RepXBBOPLDR",
    .intf = "ICPXBB",
    .refusal = Refusal::NotStockAccount,
    .entry = {session::client_line("[realized gains and loses] account={0}")},
    .timed = true,
    .request = realized_request,
    .reply = stock_models::reply_member<stock_models::RealizedResponse>,
};

const session::Query maintenance_query{
    .name = "maintenance",
    .oprn = "MTMXPXFIAST",
    .intf = "XCPRAL",
    .refusal = Refusal::NotStockAccount,
    .entry = {session::client_line("[maintenance] account={0}")},
    .timed = true,
    .request = [](session::SdkCore& core, Account account) -> Built<stock_models::MaintenanceNew> {
        // The account number is read before the account is moved into stock_command; swapping
        // these two lines would read a moved-from account.
        auto request = make_maintenance_request(account.account);
        return stock_command(core, std::move(account), std::move(request));
    },
    .reply = maintenance_member,
};

// The only query in this file not marked timed; its entry line also prints the range as {1}.
const session::Query settlement_query{
    .name = "query_settlement",
    .oprn = "RepXBBOPLDR",
    .intf = "ICPXBB",
    .refusal = Refusal::NotStockAccount,
    .entry = {session::client_line("[query_settlement] account={0}, range={1}")},
    .request = [](session::SdkCore& core, Account account,
                  SettlementRange range) -> Built<stock_models::QuerySettlementsRequest> {
        return stock_command(core, std::move(account), make_settlement_request(range.text));
    },
    .reply = stock_models::parse_settlement_reply,
};

// The trading date: the date of the day-trade figures of "1101".
session::Outcome<std::string> trading_date(session::SdkCore& core, const Account& account) {
    auto info = daytrade_and_stock_info(core, account, std::string(trading_date_symbol));
    if (!info) return info.error();
    // Only the date of the day-trade figures is kept; any failure of that query is passed back
    // unchanged.
    return session::Outcome<std::string>(boost::system::in_place_value, std::move(info->date));
}

}  // namespace

session::Outcome<std::vector<stock_models::Inventory>> inventories(session::SdkCore& core, Account account) {
    return session::run(core, inventories_query, std::move(account));
}

session::Outcome<stock_models::BankRemain> bank_remain(session::SdkCore& core, Account account) {
    return session::run(core, bank_remain_query, std::move(account));
}

session::Outcome<std::vector<stock_models::UnrealizedData>> unrealized_gains_and_loses(session::SdkCore& core,
                                                                                       Account account) {
    return session::run(core, unrealized_query, std::move(account));
}

session::Outcome<std::vector<stock_models::Realized>> realized_gains_and_loses(session::SdkCore& core,
                                                                               Account account) {
    // A failed trading-date lookup ends the call before the realised query is sent, so a
    // successful call costs two exchanges.
    auto date = trading_date(core, account);
    if (!date) return date.error();
    return session::run(core, realized_query, std::move(account), std::move(*date));
}

session::Outcome<std::vector<stock_models::RealizedSummary>> realized_gains_and_loses_summary(session::SdkCore& core,
                                                                                              Account account) {
    auto date = trading_date(core, account);
    if (!date) return date.error();
    // The date is copied here because the summary parse below needs it again.
    auto member = session::run(core, realized_member_query, std::move(account), *date);
    if (!member) return member.error();
    auto rows = stock_models::parse_realized_summary(*member, *date, *date);
    if (rows) return std::move(*rows);
    // An empty-target reply means there are no realised rows, so it becomes an empty list; every
    // other parse error is boxed and returned.
    if (rows.error().kind() == SdkError::Kind::EmptyTargetResponseError)
        return std::vector<stock_models::RealizedSummary>{};  // no trades today
    return domain::ErrorBox(std::move(rows.error()));
}

session::Outcome<stock_models::MaintenanceData> maintenance(session::SdkCore& core, Account account) {
    // Number and branch are copied before the account is moved into the run, because the
    // maintenance parse needs them afterwards.
    std::string number = account.account;
    std::string branch = account.branch_no;
    auto member = session::run(core, maintenance_query, std::move(account));
    if (!member) return member.error();
    auto data = stock_models::parse_maintenance(*member, std::move(number), std::move(branch));
    if (!data) return domain::ErrorBox(std::move(data.error()));
    return std::move(*data);
}

session::Outcome<stock_models::SettlementData> query_settlement(session::SdkCore& core, Account account,
                                                                std::string range) {
    // Wrapping the range in SettlementRange makes the entry line show it quoted.
    return session::run(core, settlement_query, std::move(account), SettlementRange{std::move(range)});
}

}  // namespace sdk_core::operations::stock
