#pragma once
// The pieces of a condition request: condition texts, order items, the split plan and the parts
// ("subscriptions") that carry them. Prices travel as hundredths, board lots as lots of 1000.
// Every JSON form here is a value tree, so its keys come out in byte order.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "domain/command.hpp"
#include "models/contract/checks.hpp"
#include "models/contract/inputs.hpp"
#include "schema/json.hpp"
#include "schema/record.hpp"

namespace sdk_core::models::contract {

// ---- condition texts ----

// "T,1101,MP,6600,6": kind letter, target, trigger code, value (prices in hundredths), comparison.
std::string condition_to_text(const Condition& condition, domain::ConditionMarketType order_market);
// Each condition's text, joined with ";".
std::string joined_condition_texts(const std::vector<Condition>& conditions, domain::ConditionMarketType order_market);
std::optional<Condition> tp_condition(const TPSLWrapper& wrapper, const std::string& symbol);
std::optional<Condition> sl_condition(const TPSLWrapper& wrapper, const std::string& symbol);
// The clock condition that starts the slicing ("091000" for the Type4..Type7 plans).
Condition time_slice_start_condition(const SplitDescription& plan);
// The clock condition of a day-trade closing part.
Condition closing_time_condition(std::string time);
// "A,2330,MP,50000?500,U": symbol, base price in whole hundredths, percentage times 100, direction.
std::string trail_condition_text(const TrailOrder& trail);

// ---- order items ----

struct ConditionOrderItem {
    std::string ID;
    std::string acno;
    std::optional<std::string> brokerId;
    std::string buySell;
    std::optional<std::string> buySell2;
    std::string convertKind = "0";
    std::int32_t convertValue = 0;
    std::optional<std::string> offsetType;
    std::optional<std::int32_t> diff;
    std::optional<std::string> gpid;
    std::optional<std::string> gpid2;
    std::optional<std::string> leadingCode;
    std::string marketType = "T";
    std::string notify = "O";
    std::optional<std::string> openOffsetKind;
    std::optional<std::string> orderCond;
    std::optional<std::string> orderKind;
    std::int32_t price = 0;
    std::string priceMark;
    std::optional<std::int32_t> amount;
    std::int64_t stockNos = 0;
    std::optional<std::int32_t> stockNosLimit;
    std::optional<std::int32_t> telNo;
    std::string ticketID;
    std::optional<std::string> ticketID2;
    std::string unit;
    std::optional<std::string> dayTradeID;
    std::string IPAddress;
    std::string InputMark = "0";
};

// Who places the order: the login's personal ID and address (empty when login gave none).
struct Subscriber {
    std::string personal_id;
    std::string login_ip;
};

// The item of a ConditionOrder, completed with the account and the subscriber.
Checked<ConditionOrderItem> order_item(const ConditionOrder& order, const domain::Account& account,
                                       const Subscriber& subscriber);
// A take-profit or stop-loss leg's item from the order's item.
Checked<ConditionOrderItem> leg_item(const ConditionOrderItem& base, const TPSLOrder& leg,
                                     const std::optional<std::string>& end_date, std::optional<bool> intraday,
                                     const domain::Account& account, domain::BSAction order_side);
// The closing item of a day trade from the order's item.
Checked<ConditionOrderItem> daytrade_close_item(const ConditionOrderItem& base, const ConditionDayTrade& day_trade,
                                                const ConditionOrder& order);
Checked<ConditionOrderItem> trail_item(const TrailOrder& trail, const domain::Account& account,
                                       const Subscriber& subscriber);

// ---- split plan ----

// The plan as the request carries it: board-lot quantities in lots (Type5 and Type7 keep shares),
// and a total of 0 for the plans that start at the fixed time.
SplitDescription to_split(domain::ConditionMarketType order_market, SplitDescription plan);
// "Description": {"endTime", "interval", "method", "singleQuantity", "startTime", "totalQuantity"}.
Json split_wire(const SplitDescription& converted);

// ---- parts ----

struct ConditionSubscription {
    std::string stDate;
    std::string endDate;
    std::string endTime;
    std::string autoCancelMark;
    std::string subscribeCh = "32802";
    std::string subscribeUser;
    domain::StopSign stopSign = domain::StopSign::Full;
    std::string orderKindNo;
    std::string orderLevel = "0";
    std::string sc1;
    std::optional<std::string> sc2;
    ConditionOrderItem si1;
    std::optional<ConditionOrderItem> si2;
};

Json part_wire(const ConditionSubscription& part);

// The dates of a placement as read, "%Y/%m/%d".
struct Dates {
    std::string start;
    std::string end;
};

// Kind codes by the order's market.
std::string order_kind_no_main(const ConditionOrder& order);
std::string order_kind_no_tpsl(const ConditionOrder& order);
std::string order_kind_no_time_slice(const ConditionOrder& order);
inline constexpr std::string_view trail_order_kind_no = "1308";
inline constexpr std::string_view futopt_trail_order_kind_no = "2305";  // the futures/options trailing-order query
inline constexpr std::string_view stop_order_kind_no = "1310";
inline constexpr std::string_view daytrade_kind_no = "1309";

// The main part: the conditions (all on one symbol) and the order.
Checked<ConditionSubscription> main_part(const Dates& dates, domain::StopSign stop_sign,
                                         const std::vector<Condition>& conditions, const ConditionOrder& order,
                                         const Subscriber& subscriber, const domain::Account& account);
// The take-profit/stop-loss child; the wrapper has passed check_tpsl_wrapper.
Checked<ConditionSubscription> tpsl_part(const Dates& dates, const ConditionOrder& order, const Subscriber& subscriber,
                                         const domain::Account& account, const TPSLWrapper& wrapper,
                                         std::string kind_no);
Checked<ConditionSubscription> time_slice_part(const Dates& dates, domain::StopSign stop_sign,
                                               const SplitDescription& converted, const ConditionOrder& order,
                                               const Subscriber& subscriber, const domain::Account& account);
Checked<ConditionSubscription> trail_part(const Dates& dates, domain::StopSign stop_sign, const TrailOrder& trail,
                                          const Subscriber& subscriber, const domain::Account& account);
// The stop part from a main part of the stop conditions: notify "C", level "2", and the second
// stop conditions as a second leg with a copy of the item.
void make_stop_part(ConditionSubscription& part, const std::optional<std::vector<Condition>>& second_stop_conditions,
                    const ConditionOrder& order);

}  // namespace sdk_core::models::contract

namespace sdk_core::schema {

QEV_RECORD(models::contract::ConditionOrderItem, "ConditionOrderItem",
           {
               QEV_FIELD(ID),
               QEV_FIELD(acno),
               QEV_FIELD(brokerId),
               QEV_FIELD(buySell),
               QEV_FIELD(buySell2),
               QEV_FIELD(convertKind),
               QEV_FIELD(convertValue),
               QEV_FIELD(offsetType),
               QEV_FIELD(diff).write_null(),
               QEV_FIELD(gpid),
               QEV_FIELD(gpid2),
               QEV_FIELD(leadingCode),
               QEV_FIELD(marketType),
               QEV_FIELD(notify),
               QEV_FIELD(openOffsetKind),
               QEV_FIELD(orderCond).write_null(),
               QEV_FIELD(orderKind).write_null(),
               QEV_FIELD(price),
               QEV_FIELD(priceMark),
               QEV_FIELD(amount).write_null(),
               QEV_FIELD(stockNos),
               QEV_FIELD(stockNosLimit).write_null(),
               QEV_FIELD(telNo).write_null(),
               QEV_FIELD(ticketID),
               QEV_FIELD(ticketID2),
               QEV_FIELD(unit),
               QEV_FIELD(dayTradeID).write_null(),
               QEV_FIELD(IPAddress),
               QEV_FIELD(InputMark),
           });

QEV_RECORD(models::contract::ConditionSubscription, "ConditionSubscription",
           {QEV_FIELD(stDate), QEV_FIELD(endDate), QEV_FIELD(endTime), QEV_FIELD(autoCancelMark),
            QEV_FIELD(subscribeCh), QEV_FIELD(subscribeUser), QEV_FIELD(stopSign), QEV_FIELD(orderKindNo),
            QEV_FIELD(orderLevel), QEV_FIELD(sc1), QEV_FIELD(sc2), QEV_FIELD(si1), QEV_FIELD(si2)});

}  // namespace sdk_core::schema
