#pragma once
// What the condition service is sent (ConditionSet for writes, ConditionGet for queries) and what it
// answers: a Reply block in every answer, the GUID of a placement, the details of a query.
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "schema/record.hpp"

namespace sdk_core::models::contract {

struct ConditionSet {
    std::string webapi;
    std::string request;  // compact JSON text
    std::optional<std::string> lino;
};

struct ConditionGet {
    std::string webapi;
    std::string request;  // compact JSON text
};

// The service's verdict: "0" alone is success; otherwise the advisory is the user's message.
struct Reply {
    std::string replyCode;
    std::string advisory;
};

struct ConditionOrderResult {
    std::optional<std::string> guid;
};

struct ConditionResult {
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
    std::string detail_records_count;
    std::vector<ParentChildRecord> detail_records;
    std::string TPSLCount;
    std::vector<ParentChildRecord> TPSLRecord;
};

struct ConditionDetailResult {
    std::optional<std::vector<ConditionDetail>> responses;
    Reply reply;
};

}  // namespace sdk_core::models::contract

namespace sdk_core::schema {

template <>
struct Describe<models::contract::ConditionSet> {
    using record_type = models::contract::ConditionSet;
    static constexpr std::string_view name = "ConditionSet";
    static constexpr auto fields = std::tuple{QEV_FIELD(webapi), QEV_FIELD(request), QEV_FIELD(lino, "ttra")};
};

template <>
struct Describe<models::contract::ConditionGet> {
    using record_type = models::contract::ConditionGet;
    static constexpr std::string_view name = "ConditionGet";
    static constexpr auto fields = std::tuple{QEV_FIELD(webapi), QEV_FIELD(request)};
};

template <>
struct Describe<models::contract::Reply> {
    using record_type = models::contract::Reply;
    static constexpr std::string_view name = "Reply";
    static constexpr auto fields = std::tuple{QEV_FIELD(replyCode), QEV_FIELD(advisory)};
};

template <>
struct Describe<models::contract::ConditionOrderResult> {
    using record_type = models::contract::ConditionOrderResult;
    static constexpr std::string_view name = "ConditionOrderResult";
    static constexpr auto fields = std::tuple{QEV_FIELD(guid, "GUID").wrapped_optional()};
};

template <>
struct Describe<models::contract::ConditionResult> {
    using record_type = models::contract::ConditionResult;
    static constexpr std::string_view name = "ConditionResult";
    // Each kind of placement answers under its own key; they are one field.
    static constexpr auto fields =
        std::tuple{QEV_FIELD(SmartOrderResponse)
                       .also_read_from("SmartOrder2Response", "SmartOrderAPIResponse", "SmartOrderDTResponse"),
                   QEV_FIELD(reply)};
};

template <>
struct Describe<models::contract::CancelResult> {
    using record_type = models::contract::CancelResult;
    static constexpr std::string_view name = "CancelResult";
    static constexpr auto fields = std::tuple{QEV_FIELD(reply)};
};

template <>
struct Describe<models::contract::ParentChildRecord> {
    using record_type = models::contract::ParentChildRecord;
    static constexpr std::string_view name = "ParentChildRecord";
    static constexpr auto fields = std::tuple{
        QEV_FIELD(guid),
        QEV_FIELD(account, "acno"),
        QEV_FIELD(condition_content, "contentConvert"),
        QEV_FIELD(action, "notifyConvert"),
        QEV_FIELD(condition_buy_sell, "buySellConvert"),
        QEV_FIELD(condition_symbol, "productConvert"),
        QEV_FIELD(condition_price, "priceConvert"),
        QEV_FIELD(condition_volume, "stockNosConvert"),
        QEV_FIELD(condition_filled_volume, "matchNosConvert"),
        QEV_FIELD(start_date, "stDate"),
        QEV_FIELD(status, "statusCodeConvert"),
        QEV_FIELD(error_message, "statusErrorConvert"),
    };
};

template <>
struct Describe<models::contract::ConditionDetail> {
    using record_type = models::contract::ConditionDetail;
    static constexpr std::string_view name = "ConditionDetail";
    static constexpr auto fields = std::tuple{
        QEV_FIELD(guid),
        QEV_FIELD(batch_no, "batchNo"),
        QEV_FIELD(order_level, "sOrderLevel"),
        QEV_FIELD(last_time, "statusTime"),
        QEV_FIELD(condition_type, "orderkindNoName"),
        QEV_FIELD(parent_guid, "parentGUID"),
        QEV_FIELD(symbol, "ticketID"),
        QEV_FIELD(order_amount, "amount"),
        QEV_FIELD(child_batch_no, "childBatchNo"),
        QEV_FIELD(account, "acno"),
        QEV_FIELD(condition_content, "contentConvert"),
        QEV_FIELD(action, "notifyConvert"),
        QEV_FIELD(condition_buy_sell, "buySellConvert"),
        QEV_FIELD(condition_symbol, "productConvert"),
        QEV_FIELD(condition_price, "priceConvert"),
        QEV_FIELD(condition_volume, "stockNosConvert"),
        QEV_FIELD(condition_filled_volume, "matchNosConvert"),
        QEV_FIELD(create_time, "subscribeTime"),
        QEV_FIELD(start_date, "stDate"),
        QEV_FIELD(status, "statusCodeConvert"),
        QEV_FIELD(error_message, "statusErrorConvert"),
        QEV_FIELD(detail_records_count, "detailRecordsCount"),
        QEV_FIELD(detail_records, "detailRecords"),
        QEV_FIELD(TPSLCount, "parentChildRecordsCount"),
        QEV_FIELD(TPSLRecord, "parentChildRecords"),
    };
};

template <>
struct Describe<models::contract::ConditionDetailResult> {
    using record_type = models::contract::ConditionDetailResult;
    static constexpr std::string_view name = "ConditionDetailResult";
    static constexpr auto fields = std::tuple{QEV_FIELD(responses), QEV_FIELD(reply)};
};

}  // namespace sdk_core::schema
