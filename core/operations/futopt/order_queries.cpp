/*
 * Four futures/options order lookups, each a timed Query on interface ICPXBF run by a thin public
 * function through session::run. Today's orders and their detail variant share the helper today
 * and operation GetXBFTXOrd; order history uses the same operation with a date range. Filled
 * history uses GetXBFTXFIL. Both ranged lookups pass their dates through
 * stock::normalize_date_range first, and on failure return its error without building a request.
 */
#include "operations/futopt/order_queries.hpp"

#include <utility>

#include "models/futopt/requests.hpp"
#include "operations/futopt/futopt_command.hpp"
#include "operations/stock/order_queries.hpp"
#include "session/operation.hpp"

namespace sdk_core::operations::futopt {

using domain::Account;
using domain::FutOptMarketType;
using models::futopt::FutOptDealtHistoryRequest;
using models::futopt::FutOptFilledData;
using models::futopt::FutOptOrderResult;
using models::futopt::FutOptOrderResultRequest;
using session::Built;
using session::client_line;
using session::Outcome;
using session::Refusal;

namespace {

using MaybeMarket = std::optional<FutOptMarketType>;

// Shared by both of today's lookups, so the only difference between them is verb: no value for the
// plain list, the string "1" for the detail list.
Built<FutOptOrderResultRequest> today(session::SdkCore& core, Account account, MaybeMarket market,
                                      std::optional<std::string> verb) {
    return futopt_command(core, std::move(account), FutOptOrderResultRequest::today(market, std::move(verb)));
}

const session::Query todays_orders{
    .name = "order_result",
    .oprn = "GetXBFTXOrd",
    .intf = "ICPXBF",
    .refusal = Refusal::NotFutoptAccount,
    .entry = {client_line("[get_order_results] account={0}")},
    .timed = true,
    .request = [](session::SdkCore& core, Account account,
                  MaybeMarket market) { return today(core, std::move(account), market, std::nullopt); },
    .reply = models::futopt::parse_futopt_order_results,
};

const session::Query todays_orders_detail{
    .name = "order_result",
    .oprn = "GetXBFTXOrd",
    .intf = "ICPXBF",
    .refusal = Refusal::NotFutoptAccount,
    .entry = {client_line("[get_order_results_detail] account={0}")},
    .timed = true,
    .request = [](session::SdkCore& core, Account account,
                  MaybeMarket market) { return today(core, std::move(account), market, "1"); },
    .reply = models::futopt::parse_futopt_order_results,
};

const session::Query history{
    .name = "order_history",
    .oprn = "GetXBFTXOrd",
    .intf = "ICPXBF",
    .refusal = Refusal::NotFutoptAccount,
    .entry = {client_line("[get_order_results] account={0}")},
    .timed = true,
    .request = [](session::SdkCore& core, Account account, std::string start, std::string end,
                  MaybeMarket market) -> Built<FutOptOrderResultRequest> {
        // The end date here is a plain string, while get_filled passes an optional one. The helper
        // yields either an error, which ends the build before any request exists, or a pair whose
        // first member is dereferenced and whose second is passed on as is.
        auto range = stock::normalize_date_range(std::move(start), std::move(end));
        if (!range) return range.error();
        return futopt_command(
            core, std::move(account),
            FutOptOrderResultRequest::for_range(market, std::move(*range->first), std::move(range->second)));
    },
    .reply = models::futopt::parse_futopt_order_results,
};

// Unlike the other three lookups, the market here is required rather than optional, and it comes
// before the dates in the argument list.
const session::Query fills{
    .name = "get filled",
    .oprn = "GetXBFTXFIL",
    .intf = "ICPXBF",
    .refusal = Refusal::NotFutoptAccount,
    .entry = {session::debug_line(result_log_target, "[get_filled]").once_built()},  // after the date checks
    .timed = true,
    .request = [](session::SdkCore& core, Account account, FutOptMarketType market, std::string start,
                  std::optional<std::string> end) -> Built<FutOptDealtHistoryRequest> {
        auto range = stock::normalize_date_range(std::move(start), std::move(end));
        if (!range) return range.error();
        // The normalized dates fill the second and third fields, and the fourth is 0 on every
        // call.
        return futopt_command(core, std::move(account),
                              FutOptDealtHistoryRequest{market, std::move(*range->first), std::move(range->second), 0});
    },
    .reply = models::futopt::parse_futopt_filled_history,
};

}  // namespace

Outcome<std::vector<FutOptOrderResult>> get_order_results(session::SdkCore& core, Account account,
                                                          MaybeMarket market_type) {
    return session::run(core, todays_orders, std::move(account), market_type);
}

Outcome<std::vector<FutOptOrderResult>> get_order_results_detail(session::SdkCore& core, Account account,
                                                                 MaybeMarket market_type) {
    return session::run(core, todays_orders_detail, std::move(account), market_type);
}

// The market comes last here, after both dates, while get_filled takes it before them; each call
// must match the argument order of its request lambda.
Outcome<std::vector<FutOptOrderResult>> order_history(session::SdkCore& core, Account account, std::string start_date,
                                                      std::string end_date, MaybeMarket market_type) {
    return session::run(core, history, std::move(account), std::move(start_date), std::move(end_date), market_type);
}

Outcome<std::vector<FutOptFilledData>> get_filled(session::SdkCore& core, Account account, FutOptMarketType market_type,
                                                  std::string start_date, std::optional<std::string> end_date) {
    return session::run(core, fills, std::move(account), market_type, std::move(start_date), std::move(end_date));
}

}  // namespace sdk_core::operations::futopt
