/*
 * Runs two per-symbol stock queries that send the same request body through the same operation and
 * interface. They differ only in the reply decoder and the debug line, so one decodes the reply as
 * margin and short-sale quotas and the other as day-trade figures.
 */
#include "operations/stock/info_queries.hpp"

#include <utility>

#include "operations/stock/stock_command.hpp"
#include "session/operation.hpp"

namespace sdk_core::operations::stock {

using domain::Account;
using session::Built;
using session::Refusal;

// The symbol is the only field that varies; the other two are fixed.
models::stock::MarginLoanQuota make_quota_request(std::string symbol) { return {"0", std::move(symbol), "2"}; }

namespace {

// Both queries below share this builder, so a change to the request body changes both.
Built<models::stock::MarginLoanQuota> quota_request(session::SdkCore& core, Account account, std::string symbol) {
    return stock_command(core, std::move(account), make_quota_request(std::move(symbol)));
}

const session::Query margin_quota_query{
    .name = "margin loan quota",
    .oprn = "RepXBIFSINS",
    .intf = "ICPXBI",
    .refusal = Refusal::NotStockAccount,
    .entry = {session::debug_line(info_log_target, "[margin_quota]").once_admitted()},
    .timed = true,
    .request = quota_request,
    .reply = models::stock::parse_margin_short_quota,
};

// The realised gains queries also run this query, to learn the trading date from symbol "1101".
const session::Query daytrade_query{
    .name = "daytrade_and_stock_info",
    .oprn = "RepXBIFSINS",
    .intf = "ICPXBI",
    .refusal = Refusal::NotStockAccount,
    .entry = {session::debug_line(info_log_target, "[daytrade_and_stock_info]").once_admitted()},
    .timed = true,
    .request = quota_request,
    .reply = models::stock::parse_daytrade_stock_info,
};

}  // namespace

session::Outcome<models::stock::MarginShortQuota> margin_quota(session::SdkCore& core, Account account,
                                                               std::string symbol) {
    return session::run(core, margin_quota_query, std::move(account), std::move(symbol));
}

session::Outcome<models::stock::DayTradeStockInfo> daytrade_and_stock_info(session::SdkCore& core, Account account,
                                                                           std::string symbol) {
    return session::run(core, daytrade_query, std::move(account), std::move(symbol));
}

}  // namespace sdk_core::operations::stock
