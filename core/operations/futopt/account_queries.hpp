#pragma once
// The account queries of a futures/options account: margin equity, single and hybrid positions,
// and the close-position records between two dates.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/command.hpp"
#include "models/futopt/close_record.hpp"
#include "models/futopt/equity.hpp"
#include "models/futopt/hybrid_position.hpp"
#include "models/futopt/position.hpp"
#include "session/sdk_core.hpp"

namespace sdk_core::operations::futopt {

inline constexpr std::string_view inventory_log_target = "sdk_core::dorvi::dorvi_sdk::futopt::futopt_inventory";

session::Outcome<std::vector<models::futopt::Equity>> get_equity(session::SdkCore& core, domain::Account account);
session::Outcome<std::vector<models::futopt::Position>> query_single_position(session::SdkCore& core,
                                                                              domain::Account account);
session::Outcome<std::vector<models::futopt::HybridPosition>> query_hybrid_position(session::SdkCore& core,
                                                                                    domain::Account account);
// The dates go out unchanged; no end date sends none.
session::Outcome<std::vector<models::futopt::CloseRecord>> get_inventory(session::SdkCore& core,
                                                                         domain::Account account,
                                                                         std::string start_date,
                                                                         std::optional<std::string> end_date);

}  // namespace sdk_core::operations::futopt
