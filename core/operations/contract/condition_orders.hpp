/*
 * Declares the condition service's free functions. Each takes the session core by reference and
 * returns an Outcome. The eight placement calls yield a ConditionOrderResult, the seven queries a
 * list of ConditionDetail, and the cancellation a message string. The first six placement calls
 * come in pairs that differ only in taking one Condition or a vector of them. The stop pair adds a
 * required stop list and an optional second one, the day-trade pair trades the date range for an
 * end time and a closing description, and those six take an optional take-profit/stop-loss child.
 */
#pragma once
// The condition service: placing conditional, stop, day-trade, time-sliced and trailing-profit
// orders, reading them back and cancelling them. Each call keeps the caller's hold on the core
// from the checks to the decoded reply, so it is bounded by the connection's blocking-call time-out.
#include <optional>
#include <string>
#include <vector>

#include "domain/command.hpp"
#include "domain/condition_enums.hpp"
#include "models/contract/inputs.hpp"
#include "models/contract/replies.hpp"
#include "session/sdk_core.hpp"

namespace sdk_core::operations::contract {

using models::contract::Condition;
using models::contract::ConditionDayTrade;
using models::contract::ConditionDetail;
using models::contract::ConditionOrder;
using models::contract::ConditionOrderResult;
using models::contract::SplitDescription;
using models::contract::TPSLWrapper;
using models::contract::TrailOrder;
using Details = std::vector<ConditionDetail>;

// start_date, end_date and stop_sign describe the subscription's lifetime. The optional child_info
// carries take-profit and stop-loss legs for a child order placed alongside the main one.
session::Outcome<ConditionOrderResult> single_condition(session::SdkCore& core, domain::Account account,
                                                        std::string start_date, std::string end_date,
                                                        domain::StopSign stop_sign, Condition condition,
                                                        ConditionOrder order, std::optional<TPSLWrapper> child_info);
// Counterpart of single_condition taking the conditions as a list; every other parameter plays the
// same role.
session::Outcome<ConditionOrderResult> multi_condition(session::SdkCore& core, domain::Account account,
                                                       std::string start_date, std::string end_date,
                                                       domain::StopSign stop_sign, std::vector<Condition> conditions,
                                                       ConditionOrder order, std::optional<TPSLWrapper> child_info);
// stop_conditions is required and second_stop_conditions may be absent. Both are lists even in
// this single-condition form, so a stop can depend on several conditions while the entry depends
// on one.
session::Outcome<ConditionOrderResult> single_condition_stop(
    session::SdkCore& core, domain::Account account, std::string start_date, std::string end_date,
    domain::StopSign stop_sign, Condition condition, ConditionOrder order, std::vector<Condition> stop_conditions,
    std::optional<std::vector<Condition>> second_stop_conditions, std::optional<TPSLWrapper> child_info);
session::Outcome<ConditionOrderResult> multi_condition_stop(
    session::SdkCore& core, domain::Account account, std::string start_date, std::string end_date,
    domain::StopSign stop_sign, std::vector<Condition> conditions, ConditionOrder order,
    std::vector<Condition> stop_conditions, std::optional<std::vector<Condition>> second_stop_conditions,
    std::optional<TPSLWrapper> child_info);
// The day-trade form has no date range: end_time bounds it instead, day_trade describes the
// closing order placed after the entry, and fix_session can be left unset.
session::Outcome<ConditionOrderResult> single_condition_day_trade(session::SdkCore& core, domain::Account account,
                                                                  domain::StopSign stop_sign, std::string end_time,
                                                                  Condition condition, ConditionOrder order,
                                                                  ConditionDayTrade day_trade,
                                                                  std::optional<TPSLWrapper> child_info,
                                                                  std::optional<bool> fix_session);
session::Outcome<ConditionOrderResult> multi_condition_day_trade(session::SdkCore& core, domain::Account account,
                                                                 domain::StopSign stop_sign, std::string end_time,
                                                                 std::vector<Condition> conditions,
                                                                 ConditionOrder order, ConditionDayTrade day_trade,
                                                                 std::optional<TPSLWrapper> child_info,
                                                                 std::optional<bool> fix_session);
// split_description sets how the order is sliced over time. This call takes neither a trigger
// condition nor a child.
session::Outcome<ConditionOrderResult> time_slice_order(session::SdkCore& core, domain::Account account,
                                                        std::string start_date, std::string end_date,
                                                        domain::StopSign stop_sign, SplitDescription split_description,
                                                        ConditionOrder order);
// trail_order carries the trailing trigger (symbol, reference price, percentage, direction)
// together with the order fields themselves, so no separate ConditionOrder is passed.
session::Outcome<ConditionOrderResult> trail_profit(session::SdkCore& core, domain::Account account,
                                                    std::string start_date, std::string end_date,
                                                    domain::StopSign stop_sign, TrailOrder trail_order);

// The history and status queries, the trailing-order queries and the cancellation serve either side
// of the service: with `futopt` set they need a futures/options account (else a stock one), and
// the queries ask for that market. The Python methods use the stock side.
session::Outcome<Details> get_condition_history(session::SdkCore& core, domain::Account account, std::string start_date,
                                                std::string end_date, bool futopt,
                                                std::optional<domain::HistoryStatus> history_type);
// Unlike the history query, this takes no date range; condition_status may be left empty.
session::Outcome<Details> get_condition_order(session::SdkCore& core, domain::Account account, bool futopt,
                                              std::optional<domain::ConditionStatus> condition_status);
// The lookups by identifier take no futopt flag. A guid selects one condition or day-trade order,
// and batch_no selects a time-sliced batch.
session::Outcome<Details> get_condition_order_by_id(session::SdkCore& core, domain::Account account, std::string guid);
session::Outcome<Details> get_condition_daytrade_by_id(session::SdkCore& core, domain::Account account,
                                                       std::string guid);
session::Outcome<Details> get_time_slice_order(session::SdkCore& core, domain::Account account, std::string batch_no);
// Lists current trailing orders for the chosen side. The history call below adds a date range but
// no status filter.
session::Outcome<Details> get_trail_order(session::SdkCore& core, domain::Account account, bool futopt);
session::Outcome<Details> get_trail_history(session::SdkCore& core, domain::Account account, std::string start_date,
                                            std::string end_date, bool futopt);

// The service's message on success. The side changes only the account it needs, not the request.
session::Outcome<std::string> cancel_condition_orders(session::SdkCore& core, domain::Account account, std::string guid,
                                                      bool futopt);

}  // namespace sdk_core::operations::contract
