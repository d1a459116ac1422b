#pragma once
// The request records of the stock operations and the condition service. Each goes out as the
// `data` of a Command; the keys of its field table are the keys its body carries.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "domain/shared_records.hpp"
#include "domain/trading_enums.hpp"
#include "models/stock/modify.hpp"
#include "models/stock/order_result.hpp"
#include "schema/record.hpp"
#include "schema/writer.hpp"

namespace sdk_core::models::stock {

// A new stock order as sent.
struct Order {
    domain::Oxtp oxtp = domain::Oxtp::NewOrder;
    domain::MarketType market_type = domain::MarketType::Common;
    std::optional<std::string> sess;  // tells apart markets that share a "lino" code
    std::optional<std::string> date;  // never sent
    domain::BSAction buy_sell = domain::BSAction::Buy;
    std::string stock_no;
    domain::PriceType price_type = domain::PriceType::Limit;
    std::optional<std::string> price;  // sent as null when absent
    std::int64_t quantity = 0;
    domain::TimeInForce time_in_force = domain::TimeInForce::ROD;
    domain::OrderType order_type = domain::OrderType::Stock;
    std::optional<std::string> user_def;
};

struct CancelOrderRequest {
    domain::Oxtp oxtp = domain::Oxtp::CancelOrder;
    std::string seq_no;
    std::string order_no;
    std::string date;
    std::string asty;
    std::string stock_no;
};

// The batches: one group of numbered keys per item ("txse1", "txse2", ...), in list order.
struct BatchOrderRequest {
    std::vector<Order> orders;
};
struct BatchModifyQuantityRequest {
    std::vector<models::stock::ModifyQuantity> orders;
};
// Refuses an item with neither a new price nor a new price type.
struct BatchModifyPriceRequest {
    std::vector<models::stock::ModifyPrice> orders;
};
struct BatchCancelRequest {
    std::vector<models::stock::OrderResult> orders;
};

struct BatchOrderListRequest {
    domain::Oxtp oxtp = domain::Oxtp::BatchOrderList;
    std::string date;
};

struct BatchOrderDetailRequest {
    domain::Oxtp oxtp = domain::Oxtp::BatchOrderDetail;
    std::string date;
    std::string batch_seq_no;
};

struct OrderResultRequest {
    std::string date;
    std::optional<std::string> date1;
    std::optional<std::string> txse;
    std::optional<std::string> symbol;
    std::optional<std::string> verb;  // a text here, an integer in the history request
    std::optional<domain::MarketType> market_type;
    std::int32_t _zero = 0;
};

struct OrderHistoryRequest {
    std::string date;
    std::optional<std::string> date1;
    std::int32_t verb = 1;
    std::int32_t _zero = 0;
};

struct DealtHistoryRequest {
    std::string date;
    std::optional<std::string> date1;
    std::int32_t _zero = 0;
};

// The account queries; every field is a text sent under its own name unless noted. The inventory
// and bank balance requests are named apart from the reply records of the same names in C++ only:
// log lines print them under those names.
struct InventoryRequest {
    std::string lino;
    std::string sess;
    std::string txcp;
};
struct BankRemainRequest {
    std::string asac;
    std::string txcp;
};
struct UnrealizedProfit {
    std::string _oxtp;
    std::string asac;
};
struct RealizedProfit {
    std::string _oxtp;
    std::string asac;
    std::string peri;
    std::string date;   // sent as "agld"
    std::string date1;  // sent as "date"
};
struct MaintenanceNew {
    std::string mode;
    std::string txcp;
    std::string asac;
    std::string ptid;
};
struct QuerySettlementsRequest {
    std::string _oxtp;
    std::string asac;
    std::string peri;
};
struct MarginLoanQuota {
    std::string lino;
    std::string symb;
    std::string _mref;
};

// The condition service's two requests, which the condition operations send too.
using domain::shared::ConditionGet;
using domain::shared::ConditionSet;

}  // namespace sdk_core::models::stock

namespace sdk_core::schema {

QEV_RECORD(models::stock::Order, "Order",
           {QEV_FIELD(oxtp, "_oxtp"), QEV_FIELD(market_type, "lino"), QEV_FIELD(sess), QEV_FIELD(date).without_key(),
            QEV_FIELD(buy_sell, "losh"), QEV_FIELD(stock_no, "symb"), QEV_FIELD(price_type, "txpt"),
            QEV_FIELD(price, "txpr").write_null(), QEV_FIELD(quantity, "txsh"), QEV_FIELD(time_in_force, "txcn"),
            QEV_FIELD(order_type, "txtr"), QEV_FIELD(user_def, "clor")});
QEV_RECORD(models::stock::CancelOrderRequest, "CancelOrderRequest",
           {QEV_FIELD(oxtp, "_oxtp"), QEV_FIELD(seq_no, "txse"), QEV_FIELD(order_no, "comm"), QEV_FIELD(date),
            QEV_FIELD(asty), QEV_FIELD(stock_no, "symb")});
QEV_RECORD(models::stock::BatchOrderRequest, "BatchOrderRequest", {QEV_FIELD(orders).without_key()});
QEV_RECORD(models::stock::BatchModifyQuantityRequest, "BatchModifyQuantityRequest", {QEV_FIELD(orders).without_key()});
QEV_RECORD(models::stock::BatchModifyPriceRequest, "BatchModifyPriceRequest", {QEV_FIELD(orders).without_key()});
QEV_RECORD(models::stock::BatchCancelRequest, "BatchCancelRequest", {QEV_FIELD(orders).without_key()});
QEV_RECORD(models::stock::BatchOrderListRequest, "BatchOrderListRequest", {QEV_FIELD(oxtp, "_oxtp"), QEV_FIELD(date)});
QEV_RECORD(models::stock::BatchOrderDetailRequest, "BatchOrderDetailRequest",
           {QEV_FIELD(oxtp, "_oxtp"), QEV_FIELD(date), QEV_FIELD(batch_seq_no, "txse")});
QEV_RECORD(models::stock::OrderResultRequest, "OrderResultRequest",
           {QEV_FIELD(date), QEV_FIELD(date1), QEV_FIELD(txse), QEV_FIELD(symbol, "symb"), QEV_FIELD(verb, "_verb"),
            QEV_FIELD(market_type, "lino"), QEV_FIELD(_zero)});
QEV_RECORD(models::stock::OrderHistoryRequest, "OrderHistoryRequest",
           {QEV_FIELD(date), QEV_FIELD(date1), QEV_FIELD(verb, "_verb"), QEV_FIELD(_zero)});
QEV_RECORD(models::stock::DealtHistoryRequest, "DealtHistoryRequest",
           {QEV_FIELD(date), QEV_FIELD(date1), QEV_FIELD(_zero)});
QEV_RECORD(models::stock::InventoryRequest, "Inventory", {QEV_FIELD(lino), QEV_FIELD(sess), QEV_FIELD(txcp)});
QEV_RECORD(models::stock::BankRemainRequest, "BankRemain", {QEV_FIELD(asac), QEV_FIELD(txcp)});
QEV_RECORD(models::stock::UnrealizedProfit, "UnrealizedProfit", {QEV_FIELD(_oxtp), QEV_FIELD(asac)});
QEV_RECORD(models::stock::RealizedProfit, "RealizedProfit",
           {QEV_FIELD(_oxtp), QEV_FIELD(asac), QEV_FIELD(peri), QEV_FIELD(date, "agld"), QEV_FIELD(date1, "date")});
QEV_RECORD(models::stock::MaintenanceNew, "MaintenanceNew",
           {QEV_FIELD(mode), QEV_FIELD(txcp), QEV_FIELD(asac), QEV_FIELD(ptid)});
QEV_RECORD(models::stock::QuerySettlementsRequest, "QuerySettlementsRequest",
           {QEV_FIELD(_oxtp), QEV_FIELD(asac), QEV_FIELD(peri)});
QEV_RECORD(models::stock::MarginLoanQuota, "MarginLoanQuota", {QEV_FIELD(lino), QEV_FIELD(symb), QEV_FIELD(_mref)});

template <>
struct BodyWriter<models::stock::BatchOrderRequest> {
    static WriteResult write(const models::stock::BatchOrderRequest& rec, Json& body);
};
template <>
struct BodyWriter<models::stock::BatchModifyQuantityRequest> {
    static WriteResult write(const models::stock::BatchModifyQuantityRequest& rec, Json& body);
};
template <>
struct BodyWriter<models::stock::BatchModifyPriceRequest> {
    static WriteResult write(const models::stock::BatchModifyPriceRequest& rec, Json& body);
};
template <>
struct BodyWriter<models::stock::BatchCancelRequest> {
    static WriteResult write(const models::stock::BatchCancelRequest& rec, Json& body);
};

}  // namespace sdk_core::schema
