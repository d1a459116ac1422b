#pragma once
// Per-symbol figures for today: the margin and short-sale quotas, and the day-trade quotas and
// prepayments. Both come from the same stock information request.
#include <string>
#include <string_view>

#include "models/stock/margin_loan_quota.hpp"
#include "models/stock/requests.hpp"
#include "operations/stock/operation_support.hpp"

namespace sdk_core::dorvi::dorvi_sdk::stock::stock_info {

inline constexpr std::string_view log_target = "sdk_core::dorvi::dorvi_sdk::stock::stock_info";

types::MarginLoanQuota make_quota_request(std::string symbol);

QueryResult<models::stock::MarginShortQuota> margin_quota(SdkCore& core, types::Account account, std::string symbol);
QueryResult<models::stock::DayTradeStockInfo> daytrade_and_stock_info(SdkCore& core, types::Account account,
                                                                       std::string symbol);

}  // namespace sdk_core::dorvi::dorvi_sdk::stock::stock_info
