#pragma once
// The checks a conditional or trailing order passes before any part of it is built, the date
// readers and windows, and the price conversions they guard. Pure functions; the windows read the
// clock.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/system/result.hpp>

#include "domain/command.hpp"
#include "domain/condition_enums.hpp"
#include "domain/errors.hpp"
#include "models/contract/inputs.hpp"

namespace sdk_core::operations::contract {

using models::contract::Condition;
using models::contract::ConditionDayTrade;
using models::contract::ConditionOrder;
using models::contract::SplitDescription;
using models::contract::TPSLWrapper;
using models::contract::TrailOrder;

template <class T>
using Checked = boost::system::result<T, domain::ErrorBox>;

// A price text read as a number: digits with an optional sign, fraction and exponent, or inf,
// infinity, nan in any case; nothing else, no blanks.
std::optional<double> read_number(std::string_view text);

// A price in whole hundredths, rounded to the nearest: 1.15 gives 115. A text that is not a
// number, or whose hundredths do not fit in 32 bits, is PriceFormatError with the text.
Checked<std::int32_t> price_hundredths(const std::string& text);

// Board-lot markets: their quantities are whole lots of 1000 and go out in lots.
bool trades_in_board_lots(domain::ConditionMarketType market);

std::optional<domain::ErrorBox> check_stock_account(const domain::Account& account);
std::optional<domain::ErrorBox> check_condition_order(const ConditionOrder& order);
std::optional<domain::ErrorBox> check_split_description(const SplitDescription& split);
// Board-lot slices go out in lots: their quantities must be whole lots.
std::optional<domain::ErrorBox> check_split_quantities(const SplitDescription& split,
                                                       domain::ConditionMarketType market);
std::optional<domain::ErrorBox> check_trail_order(const TrailOrder& trail);
// A Limit leg, or a Limit closing order, needs a price that reads as a number.
std::optional<domain::ErrorBox> check_tpsl_prices(const TPSLWrapper& wrapper);
std::optional<domain::ErrorBox> check_daytrade_close(const ConditionDayTrade& day_trade);
// A copy whose end date, when given, reads "%Y/%m/%d".
Checked<TPSLWrapper> check_tpsl_wrapper(TPSLWrapper wrapper);

bool same_symbol_all(const std::vector<Condition>& conditions);

// "%Y/%m/%d" or "%Y%m%d", given back as "%Y/%m/%d"; DateFormatError otherwise.
Checked<std::string> read_condition_date(std::string_view text);
// The same, held to today (UTC) .. today + days, both included; DateOutOfRangeError names `name`.
Checked<std::string> check_date_window(std::string_view text, unsigned days, std::string_view name);

inline constexpr unsigned condition_window_days = 90;
inline constexpr std::string_view condition_window_name = "Conditional orders";
inline constexpr unsigned time_slice_window_days = 180;
inline constexpr std::string_view time_slice_window_name = "Time Slice Order condition orders";

}  // namespace sdk_core::operations::contract
