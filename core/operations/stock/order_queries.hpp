#pragma once
// The stock order and fill queries: today's orders (plain or with their change history), the
// order history and the fill history between two dates, and the date rule of the history queries.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/system/result.hpp>

#include "domain/errors.hpp"
#include "models/stock/filled.hpp"
#include "models/stock/order_result.hpp"
#include "models/stock/requests.hpp"
#include "session/sdk_core.hpp"

namespace sdk_core::operations::stock {

inline constexpr std::string_view order_query_log_target = "sdk_core::dorvi::dorvi_sdk::stock::order_result";

using DateRange = std::pair<std::optional<std::string>, std::optional<std::string>>;

// Each given date read as "%Y/%m/%d" when it holds a '/', else as "%Y%m%d", and written back as
// "%Y%m%d". When both are given the end may lie at most 30 days after the start (an end before the
// start is not refused).
boost::system::result<DateRange, domain::ErrorBox> normalize_date_range(const std::optional<std::string>& start,
                                                                        const std::optional<std::string>& end);

// Today's orders; the detail query asks the service for each order's change history as well.
models::stock::OrderResultRequest make_order_result_request(std::optional<std::string> verb);

session::Outcome<std::vector<models::stock::OrderResult>> get_order_results(session::SdkCore& core,
                                                                            domain::Account account);
session::Outcome<std::vector<models::stock::OrderResult>> get_order_results_detail(session::SdkCore& core,
                                                                                   domain::Account account);
session::Outcome<std::vector<models::stock::OrderResult>> order_history(session::SdkCore& core, domain::Account account,
                                                                        std::string start_date,
                                                                        std::optional<std::string> end_date);
// Without a start date the history starts today.
session::Outcome<std::vector<models::stock::FilledData>> filled(session::SdkCore& core, domain::Account account,
                                                                std::optional<std::string> start_date,
                                                                std::optional<std::string> end_date);

}  // namespace sdk_core::operations::stock
