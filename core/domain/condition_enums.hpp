#pragma once
// Enumerations of the conditional and trailing orders. They only travel from Python into
// requests; four of them have codes of their own in the condition requests.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <boost/system/result.hpp>

#include "domain/errors.hpp"
#include "domain/trading_enums.hpp"
#include "schema/enums.hpp"
#include "schema/json.hpp"

namespace sdk_core::domain {

QEV_ENUM(Direction, Up, Down)

QEV_ENUM(TradingType, Reference, Index, Scheduled)
QEV_ENUM(Operator, GreaterThanOrEqual, LessThanOrEqual, GreaterThan, LessThan)
QEV_ENUM(TriggerContent, BidPrice, AskPrice, MatchedPrice, TotalQuantity, TotalValue, Time)
QEV_ENUM(TimeSliceOrderType, Type1, Type2, Type3, Type4, Type5, Type6, Type7)
QEV_ENUM(StopSign, Full, Partial, UntilEnd)
QEV_ENUM(ConditionStatus, Type1, Type2, Type3, Type4, Type5, Type6, Type7, Type8, Type9, Type10, Type11)
QEV_ENUM(HistoryStatus, Type1, Type2, Type3, Type4, Type5, Type6)
QEV_ENUM(ConditionMarketType, Common, Fixing, Odd, IntradayOdd)
QEV_ENUM(ConditionOrderType, Stock, Margin, Short, DayTrade)
QEV_ENUM(ConditionPriceType, Limit, Market, BidPrice, AskPrice, MatchedPrice, LimitUp, LimitDown, Reference)
QEV_ENUM(FutOptConditionOrderType, New, Close)
// RangeMarket comes last here, unlike in the trading FutOptPriceType.
QEV_ENUM(FutOptConditionPriceType, Limit, Market, BidPrice, AskPrice, MatchedPrice, LimitUp, LimitDown, Reference,
         RangeMarket)

// The codes the condition service knows these by (the method codes are not in member order).
QEV_WIRE_CODES(TimeSliceOrderType, "41", "46", "47", "16", "17", "18", "19")
QEV_WIRE_CODES(StopSign, "F", "P", "N")
QEV_WIRE_CODES(TriggerContent, "BP", "SP", "MP", "TQ", "TV", "TT")
QEV_WIRE_CODES(Operator, "1", "2", "5", "6")

// Writers of the condition request parts; a key written twice keeps the later value.
void time_slice_method_code(Json& part, std::string_view key, TimeSliceOrderType method);
void stop_sign_code(Json& part, std::string_view key, StopSign sign);
void put_int_field(Json& part, std::string_view key, std::int64_t value);
void put_opt_int_field(Json& part, std::string_view key, std::optional<std::int64_t> value);  // null when absent

// The one-character order condition of an order item: " " for ROD, "1" for FOK, "2" for IOC.
boost::system::result<std::string, ContractError> tri_state_code(TimeInForce time_in_force);

}  // namespace sdk_core::domain

// Condition texts write a trigger or a comparison as its code ("{}" gives "BP", "5", ...).
template <>
struct fmt::formatter<sdk_core::domain::TriggerContent> : fmt::formatter<std::string_view> {
    auto format(sdk_core::domain::TriggerContent value, fmt::format_context& ctx) const {
        return fmt::formatter<std::string_view>::format(sdk_core::schema::wire_code(value), ctx);
    }
};

template <>
struct fmt::formatter<sdk_core::domain::Operator> : fmt::formatter<std::string_view> {
    auto format(sdk_core::domain::Operator value, fmt::format_context& ctx) const {
        return fmt::formatter<std::string_view>::format(sdk_core::schema::wire_code(value), ctx);
    }
};
