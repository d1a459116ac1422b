/*
 * Defines the two records that a condition request is written from. A ConditionSubscription is one
 * part: its trigger texts are sc1 and an optional sc2, and its order items are si1 and an optional
 * si2, each a ConditionOrderItem. The builder fills the members it knows, and the members with
 * initialisers are sent as written unless it overwrites them. No field in these tables is given a
 * separate wire key.
 */
#pragma once
// The records of a condition request: the parts ("subscriptions") and the order items they carry,
// as the service reads them. operations/contract/condition_parts.hpp builds them from the inputs.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "domain/condition_enums.hpp"
#include "schema/record.hpp"

namespace sdk_core::models::contract {

// One order item as the service reads it. Many members are optional because different order kinds
// fill different subsets.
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
    // A whole number here, while the inputs carry prices as text, so the builder has to convert
    // the price before it lands in this field.
    std::int32_t price = 0;
    std::string priceMark;
    std::optional<std::int32_t> amount;
    // 64-bit to match the input quantity, so a large quantity is not narrowed on its way here.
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

struct ConditionSubscription {
    std::string stDate;
    std::string endDate;
    std::string endTime;
    std::string autoCancelMark;
    std::string subscribeCh = "32802";
    std::string subscribeUser;
    // Written through its enum table, not as raw text like the other members.
    domain::StopSign stopSign = domain::StopSign::Full;
    std::string orderKindNo;
    std::string orderLevel = "0";
    std::string sc1;
    std::optional<std::string> sc2;
    // si1 is always present in the record; si2 is optional and can be left empty.
    ConditionOrderItem si1;
    std::optional<ConditionOrderItem> si2;
};

}  // namespace sdk_core::models::contract

namespace sdk_core::schema {

// Seven optionals carry write_null(): diff, orderCond, orderKind, amount, stockNosLimit, telNo and
// dayTradeID. The other optionals do not, so the two groups write an absent value differently, and
// moving a field between them changes the body the service sees.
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
