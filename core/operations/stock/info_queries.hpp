#pragma once
// Per-symbol figures for today: the margin and short-sale quotas, and the day-trade quotas and
// prepayments. Both come from the same stock information request.
#include <string>
#include <string_view>

#include "models/stock/margin_loan_quota.hpp"
#include "models/stock/requests.hpp"
#include "session/sdk_core.hpp"

namespace sdk_core::operations::stock {

inline constexpr std::string_view info_log_target = "sdk_core::dorvi::dorvi_sdk::stock::stock_info";

models::stock::MarginLoanQuota make_quota_request(std::string symbol);

session::Outcome<models::stock::MarginShortQuota> margin_quota(session::SdkCore& core, domain::Account account,
                                                               std::string symbol);
session::Outcome<models::stock::DayTradeStockInfo> daytrade_and_stock_info(session::SdkCore& core,
                                                                           domain::Account account, std::string symbol);

}  // namespace sdk_core::operations::stock
