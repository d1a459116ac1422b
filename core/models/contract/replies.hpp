/*
 * Records that decode the condition service's answers into fields with snake_case names. Each
 * answer type embeds a Reply, and the rest of the answer is meaningful only when that Reply
 * reports success. ConditionResult takes its GUID from whichever placement key an answer uses.
 * ConditionDetail and ParentChildRecord share the eight progress fields of condition_progress, so
 * a key change there affects both.
 */
#pragma once
// What the condition service is sent (ConditionSet for writes, ConditionGet for queries) and what it
// answers: a Reply block in every answer, the GUID of a placement, the details of a query.
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "domain/shared_records.hpp"
#include "schema/record.hpp"

namespace sdk_core::models::contract {

using domain::shared::ConditionGet;
using domain::shared::ConditionSet;

// The service's verdict: "0" alone is success; otherwise the advisory is the user's message.
struct Reply {
    std::string replyCode;
    std::string advisory;
};

struct ConditionOrderResult {
    // Optional, so an answer without a GUID still decodes; callers must check it before use.
    std::optional<std::string> guid;
};

struct ConditionResult {
    // The single field behind all four placement keys in the table below; its name is also the
    // first key it is read from.
    ConditionOrderResult SmartOrderResponse;
    Reply reply;
};

struct CancelResult {
    Reply reply;
};

struct ParentChildRecord {
    std::optional<std::string> guid;
    std::string account;
    std::string condition_content;
    std::string action;
    std::string condition_buy_sell;
    std::string condition_symbol;
    std::string condition_price;
    std::string condition_volume;
    std::string condition_filled_volume;
    std::string start_date;
    std::string status;
    // A required text here, while ConditionDetail keeps error_message optional, so the two types
    // treat an absent statusErrorConvert differently.
    std::string error_message;
};

struct ConditionDetail {
    std::string guid;
    std::string batch_no;
    std::string order_level;
    std::string last_time;
    std::optional<std::string> condition_type;
    std::optional<std::string> parent_guid;
    std::string symbol;
    std::string order_amount;
    std::string child_batch_no;
    std::string account;
    std::string condition_content;
    std::string action;
    std::string condition_buy_sell;
    std::string condition_symbol;
    std::string condition_price;
    std::string condition_volume;
    std::string condition_filled_volume;
    std::string create_time;
    std::string start_date;
    std::string status;
    std::optional<std::string> error_message;
    // The counts arrive as text beside their lists. Nothing in these tables compares a count with
    // the length of its list.
    std::string detail_records_count;
    std::vector<ParentChildRecord> detail_records;
    std::string TPSLCount;
    // Decoded from parentChildRecords with the same record type as detail_records.
    std::vector<ParentChildRecord> TPSLRecord;
};

struct ConditionDetailResult {
    // Optional, so callers must tell a missing list from an empty one.
    std::optional<std::vector<ConditionDetail>> responses;
    Reply reply;
};

}  // namespace sdk_core::models::contract

namespace sdk_core::schema {

QEV_RECORD(models::contract::Reply, "Reply", {QEV_FIELD(replyCode), QEV_FIELD(advisory)});

// The service sends this key in capitals.
QEV_RECORD(models::contract::ConditionOrderResult, "ConditionOrderResult",
           {QEV_FIELD(guid, "GUID").wrapped_optional()});

// Each kind of placement answers under its own key; they are one field.
QEV_RECORD(models::contract::ConditionResult, "ConditionResult",
           {QEV_FIELD(SmartOrderResponse)
                .also_read_from("SmartOrder2Response", "SmartOrderAPIResponse", "SmartOrderDTResponse"),
            QEV_FIELD(reply)});

QEV_RECORD(models::contract::CancelResult, "CancelResult", {QEV_FIELD(reply)});

// A condition's account, trigger and fill, as its detail and its parent or child records show them.
QEV_ROWS(condition_progress, {
                                 QEV_FIELD(account, "acno"),
                                 QEV_FIELD(condition_content, "contentConvert"),
                                 QEV_FIELD(action, "notifyConvert"),
                                 QEV_FIELD(condition_buy_sell, "buySellConvert"),
                                 QEV_FIELD(condition_symbol, "productConvert"),
                                 QEV_FIELD(condition_price, "priceConvert"),
                                 QEV_FIELD(condition_volume, "stockNosConvert"),
                                 QEV_FIELD(condition_filled_volume, "matchNosConvert"),
                             });

// The shared progress rows sit between guid and stDate, matching the order in which their members
// are declared in the struct.
QEV_RECORD(models::contract::ParentChildRecord, "ParentChildRecord",
           {
               QEV_FIELD(guid),
               condition_progress<record_type>,
               QEV_FIELD(start_date, "stDate"),
               QEV_FIELD(status, "statusCodeConvert"),
               QEV_FIELD(error_message, "statusErrorConvert"),
           });

// Several names differ from their keys: symbol comes from ticketID, last_time from statusTime,
// create_time from subscribeTime, and order_amount from amount. The progress rows are placed after
// childBatchNo, which keeps the table in member order.
QEV_RECORD(models::contract::ConditionDetail, "ConditionDetail",
           {
               QEV_FIELD(guid),
               QEV_FIELD(batch_no, "batchNo"),
               QEV_FIELD(order_level, "sOrderLevel"),
               QEV_FIELD(last_time, "statusTime"),
               QEV_FIELD(condition_type, "orderkindNoName"),
               QEV_FIELD(parent_guid, "parentGUID"),
               QEV_FIELD(symbol, "ticketID"),
               QEV_FIELD(order_amount, "amount"),
               QEV_FIELD(child_batch_no, "childBatchNo"),
               condition_progress<record_type>,
               QEV_FIELD(create_time, "subscribeTime"),
               QEV_FIELD(start_date, "stDate"),
               QEV_FIELD(status, "statusCodeConvert"),
               QEV_FIELD(error_message, "statusErrorConvert"),
               QEV_FIELD(detail_records_count, "detailRecordsCount"),
               QEV_FIELD(detail_records, "detailRecords"),
               QEV_FIELD(TPSLCount, "parentChildRecordsCount"),
               QEV_FIELD(TPSLRecord, "parentChildRecords"),
           });

QEV_RECORD(models::contract::ConditionDetailResult, "ConditionDetailResult", {QEV_FIELD(responses), QEV_FIELD(reply)});

}  // namespace sdk_core::schema
