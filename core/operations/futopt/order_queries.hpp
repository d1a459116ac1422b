#pragma once
// Futures/options order and fill queries: today's orders (plain or with their change history), the
// order history between two dates and the fill history.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/trading_enums.hpp"
#include "models/futopt/filled_data.hpp"
#include "models/futopt/order_result.hpp"
#include "session/sdk_core.hpp"

namespace sdk_core::operations::futopt {

inline constexpr std::string_view result_log_target = "sdk_core::dorvi::dorvi_sdk::futopt::futopt_result";

// Without a market type all four markets are asked for.
session::Outcome<std::vector<models::futopt::FutOptOrderResult>> get_order_results(
    session::SdkCore& core, domain::Account account, std::optional<domain::FutOptMarketType> market_type);
session::Outcome<std::vector<models::futopt::FutOptOrderResult>> get_order_results_detail(
    session::SdkCore& core, domain::Account account, std::optional<domain::FutOptMarketType> market_type);
session::Outcome<std::vector<models::futopt::FutOptOrderResult>> order_history(
    session::SdkCore& core, domain::Account account, std::string start_date, std::string end_date,
    std::optional<domain::FutOptMarketType> market_type);
session::Outcome<std::vector<models::futopt::FutOptFilledData>> get_filled(session::SdkCore& core,
                                                                           domain::Account account,
                                                                           domain::FutOptMarketType market_type,
                                                                           std::string start_date,
                                                                           std::optional<std::string> end_date);

}  // namespace sdk_core::operations::futopt
