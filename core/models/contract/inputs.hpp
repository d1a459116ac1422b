#pragma once
// What a Python program describes a conditional or trailing order with. Nothing is checked when a
// record is made; the placements check their copies before anything is built.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "domain/condition_enums.hpp"
#include "domain/trading_enums.hpp"
#include "schema/record.hpp"

namespace sdk_core::models::contract {

// One trigger: the watched symbol (or the clock), what is compared, with which threshold.
struct Condition {
    domain::TradingType market_type = domain::TradingType::Reference;
    std::string symbol;
    domain::TriggerContent trigger = domain::TriggerContent::MatchedPrice;
    std::string trigger_value;
    domain::Operator comparison = domain::Operator::GreaterThanOrEqual;
};

// The stock order the service sends once the conditions are met.
struct ConditionOrder {
    domain::BSAction buy_sell = domain::BSAction::Buy;
    std::string symbol;
    std::optional<std::string> price;
    std::int64_t quantity = 0;
    domain::ConditionMarketType market_type = domain::ConditionMarketType::Common;
    domain::ConditionPriceType price_type = domain::ConditionPriceType::Limit;
    domain::TimeInForce time_in_force = domain::TimeInForce::ROD;
    domain::ConditionOrderType order_type = domain::ConditionOrderType::Stock;
};

// The closing order of a day-trade condition order.
struct ConditionDayTrade {
    std::string day_trade_end_time;
    bool auto_cancel = false;
    std::optional<std::string> price;
    domain::ConditionPriceType price_type = domain::ConditionPriceType::Limit;
};

// One take-profit or stop-loss leg.
struct TPSLOrder {
    domain::TimeInForce time_in_force = domain::TimeInForce::ROD;
    domain::ConditionPriceType price_type = domain::ConditionPriceType::Limit;
    domain::ConditionOrderType order_type = domain::ConditionOrderType::Stock;
    std::string target_price;
    std::optional<std::string> price;
};

// The optional take-profit/stop-loss child of a condition order.
struct TPSLWrapper {
    domain::StopSign stop_sign = domain::StopSign::Full;
    std::optional<TPSLOrder> tp;
    std::optional<TPSLOrder> sl;
    std::optional<std::string> end_date;
    std::optional<bool> intraday;
};

// The slicing plan of a time-sliced order.
struct SplitDescription {
    domain::TimeSliceOrderType method = domain::TimeSliceOrderType::Type1;
    std::int32_t interval = 0;
    std::int64_t single_quantity = 0;
    std::optional<std::int64_t> total_quantity;
    std::string start_time;
    std::optional<std::string> end_time;
};

// A trailing-profit stock order.
struct TrailOrder {
    std::string symbol;
    std::string price;
    domain::Direction direction = domain::Direction::Up;
    std::int32_t percentage = 0;
    domain::BSAction buy_sell = domain::BSAction::Buy;
    std::int64_t quantity = 0;
    domain::ConditionPriceType price_type = domain::ConditionPriceType::Limit;
    std::int32_t diff = 0;
    domain::TimeInForce time_in_force = domain::TimeInForce::ROD;
    domain::ConditionOrderType order_type = domain::ConditionOrderType::Stock;
};

// The futures/options counterpart of TrailOrder; no operation takes it yet.
struct TrailFutOptOrder {
    std::string symbol;
    std::string price;
    domain::Direction direction = domain::Direction::Up;
    std::int32_t tick_num = 0;
    domain::BSAction buy_sell = domain::BSAction::Buy;
    std::int64_t lot = 0;
    domain::FutOptConditionPriceType price_type = domain::FutOptConditionPriceType::Limit;
    std::int32_t diff = 0;
    domain::TimeInForce time_in_force = domain::TimeInForce::ROD;
    domain::FutOptConditionOrderType order_type = domain::FutOptConditionOrderType::New;
};

}  // namespace sdk_core::models::contract

namespace sdk_core::schema {

// The inputs never travel as they are: only their names and text forms come from the tables.
QEV_RECORD(models::contract::Condition, "Condition",
           {QEV_OPTIONS(.keyed = false), QEV_FIELD(market_type), QEV_FIELD(symbol), QEV_FIELD(trigger),
            QEV_FIELD(trigger_value), QEV_FIELD(comparison)});

QEV_RECORD(models::contract::ConditionOrder, "ConditionOrder",
           {QEV_OPTIONS(.keyed = false), QEV_FIELD(buy_sell), QEV_FIELD(symbol), QEV_FIELD(price).wrapped_optional(),
            QEV_FIELD(quantity), QEV_FIELD(market_type), QEV_FIELD(price_type), QEV_FIELD(time_in_force),
            QEV_FIELD(order_type)});

QEV_RECORD(models::contract::ConditionDayTrade, "ConditionDayTrade",
           {QEV_OPTIONS(.keyed = false), QEV_FIELD(day_trade_end_time), QEV_FIELD(auto_cancel),
            QEV_FIELD(price).wrapped_optional(), QEV_FIELD(price_type)});

QEV_RECORD(models::contract::TPSLOrder, "TPSLOrder",
           {QEV_OPTIONS(.keyed = false), QEV_FIELD(time_in_force).doc("ROD/FOK/IOC"),
            QEV_FIELD(price_type).doc("價格別"), QEV_FIELD(order_type).doc("交易別"),
            QEV_FIELD(target_price).doc("價格"), QEV_FIELD(price).doc("價格")});

QEV_RECORD(models::contract::TPSLWrapper, "TPSLWrapper",
           {QEV_OPTIONS(.keyed = false), QEV_FIELD(stop_sign), QEV_FIELD(tp), QEV_FIELD(sl), QEV_FIELD(end_date),
            QEV_FIELD(intraday)});

QEV_RECORD(models::contract::SplitDescription, "SplitDescription",
           {QEV_OPTIONS(.keyed = false), QEV_FIELD(method), QEV_FIELD(interval), QEV_FIELD(single_quantity),
            QEV_FIELD(total_quantity).wrapped_optional(), QEV_FIELD(start_time),
            QEV_FIELD(end_time).wrapped_optional()});

QEV_RECORD(models::contract::TrailOrder, "TrailOrder",
           {QEV_OPTIONS(.keyed = false), QEV_FIELD(symbol).doc("交易類別"), QEV_FIELD(price), QEV_FIELD(direction),
            QEV_FIELD(percentage), QEV_FIELD(buy_sell), QEV_FIELD(quantity), QEV_FIELD(price_type), QEV_FIELD(diff),
            QEV_FIELD(time_in_force), QEV_FIELD(order_type)});

QEV_RECORD(models::contract::TrailFutOptOrder, "TrailFutOptOrder",
           {QEV_OPTIONS(.keyed = false), QEV_FIELD(symbol).doc("交易類別"), QEV_FIELD(price), QEV_FIELD(direction),
            QEV_FIELD(tick_num), QEV_FIELD(buy_sell), QEV_FIELD(lot), QEV_FIELD(price_type), QEV_FIELD(diff),
            QEV_FIELD(time_in_force), QEV_FIELD(order_type)});

}  // namespace sdk_core::schema
