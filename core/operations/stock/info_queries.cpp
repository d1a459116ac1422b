#include "operations/stock/info_queries.hpp"

#include <utility>

#include "clock/clock.hpp"
#include "logging/duration_text.hpp"
#include "logging/logging.hpp"

namespace sdk_core::operations::stock {

namespace {

template <class Parse>
auto quota_query(session::SdkCore& core, domain::Account account, std::string symbol, std::string_view entry,
                 std::string_view timing, Parse parse)
    -> QueryResult<typename std::invoke_result_t<Parse, const Json&>::value_type> {
    if (auto refused = refusal(core, account)) return *refused;
    logging::debug(info_log_target, "{}", entry);
    const auto start = clock::monotonic_now();
    auto reply = call_blocking(
        core,
        [&] {
            return domain::Command<models::stock::MarginLoanQuota>{std::move(account), core.stock_block,
                                                                   make_quota_request(std::move(symbol)), 1};
        },
        "RepXBIFSINS", "ICPXBI");
    logging::info(client_target, "{}{}", timing, logging::duration_text(clock::monotonic_now() - start));
    if (!reply) return reply.error();
    auto record = parse(*reply);
    // Only the reader's text goes on: the realised-gains queries report it as it stands.
    if (!record) return domain::ErrorBox(record.error().display());
    return std::move(*record);
}

}  // namespace

models::stock::MarginLoanQuota make_quota_request(std::string symbol) { return {"0", std::move(symbol), "2"}; }

QueryResult<models::stock::MarginShortQuota> margin_quota(session::SdkCore& core, domain::Account account,
                                                          std::string symbol) {
    return quota_query(core, std::move(account), std::move(symbol), "[margin_quota]", "[margin loan quota]: ",
                       models::stock::parse_margin_short_quota);
}

QueryResult<models::stock::DayTradeStockInfo> daytrade_and_stock_info(session::SdkCore& core, domain::Account account,
                                                                      std::string symbol) {
    return quota_query(core, std::move(account), std::move(symbol), "[daytrade_and_stock_info]",
                       "[daytrade_and_stock_info]: ", models::stock::parse_daytrade_stock_info);
}

}  // namespace sdk_core::operations::stock
