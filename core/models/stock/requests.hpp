#pragma once
// The request records of the stock operations and the condition service. Each goes out as the
// `data` of a Command; the keys of its field table are the keys its body carries.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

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

// The condition service: its own operation name and its request as JSON text.
struct ConditionGet {
    std::string webapi;
    std::string request;
};
struct ConditionSet {
    std::string webapi;
    std::string request;
    std::optional<std::string> lino;  // sent as "ttra"
};

}  // namespace sdk_core::models::stock

namespace sdk_core::schema {

#define QEV_REQUEST(Type, ...) QEV_NAMED_RECORD(models::stock::Type, #Type, __VA_ARGS__)

QEV_REQUEST(Order, QEV_FIELD(oxtp, "_oxtp"), QEV_FIELD(market_type, "lino"), QEV_FIELD(sess),
            QEV_FIELD(date).without_key(), QEV_FIELD(buy_sell, "losh"), QEV_FIELD(stock_no, "symb"),
            QEV_FIELD(price_type, "txpt"), QEV_FIELD(price, "txpr").write_null(), QEV_FIELD(quantity, "txsh"),
            QEV_FIELD(time_in_force, "txcn"), QEV_FIELD(order_type, "txtr"), QEV_FIELD(user_def, "clor"))
QEV_REQUEST(CancelOrderRequest, QEV_FIELD(oxtp, "_oxtp"), QEV_FIELD(seq_no, "txse"), QEV_FIELD(order_no, "comm"),
            QEV_FIELD(date), QEV_FIELD(asty), QEV_FIELD(stock_no, "symb"))
QEV_REQUEST(BatchOrderRequest, QEV_FIELD(orders).without_key())
QEV_REQUEST(BatchModifyQuantityRequest, QEV_FIELD(orders).without_key())
QEV_REQUEST(BatchModifyPriceRequest, QEV_FIELD(orders).without_key())
QEV_REQUEST(BatchCancelRequest, QEV_FIELD(orders).without_key())
QEV_REQUEST(BatchOrderListRequest, QEV_FIELD(oxtp, "_oxtp"), QEV_FIELD(date))
QEV_REQUEST(BatchOrderDetailRequest, QEV_FIELD(oxtp, "_oxtp"), QEV_FIELD(date), QEV_FIELD(batch_seq_no, "txse"))
QEV_REQUEST(OrderResultRequest, QEV_FIELD(date), QEV_FIELD(date1), QEV_FIELD(txse), QEV_FIELD(symbol, "symb"),
            QEV_FIELD(verb, "_verb"), QEV_FIELD(market_type, "lino"), QEV_FIELD(_zero))
QEV_REQUEST(OrderHistoryRequest, QEV_FIELD(date), QEV_FIELD(date1), QEV_FIELD(verb, "_verb"), QEV_FIELD(_zero))
QEV_REQUEST(DealtHistoryRequest, QEV_FIELD(date), QEV_FIELD(date1), QEV_FIELD(_zero))
QEV_NAMED_RECORD(models::stock::InventoryRequest, "Inventory", QEV_FIELD(lino), QEV_FIELD(sess), QEV_FIELD(txcp))
QEV_NAMED_RECORD(models::stock::BankRemainRequest, "BankRemain", QEV_FIELD(asac), QEV_FIELD(txcp))
QEV_REQUEST(UnrealizedProfit, QEV_FIELD(_oxtp), QEV_FIELD(asac))
QEV_REQUEST(RealizedProfit, QEV_FIELD(_oxtp), QEV_FIELD(asac), QEV_FIELD(peri), QEV_FIELD(date, "agld"),
            QEV_FIELD(date1, "date"))
QEV_REQUEST(MaintenanceNew, QEV_FIELD(mode), QEV_FIELD(txcp), QEV_FIELD(asac), QEV_FIELD(ptid))
QEV_REQUEST(QuerySettlementsRequest, QEV_FIELD(_oxtp), QEV_FIELD(asac), QEV_FIELD(peri))
QEV_REQUEST(MarginLoanQuota, QEV_FIELD(lino), QEV_FIELD(symb), QEV_FIELD(_mref))
QEV_REQUEST(ConditionGet, QEV_FIELD(webapi), QEV_FIELD(request))
QEV_REQUEST(ConditionSet, QEV_FIELD(webapi), QEV_FIELD(request), QEV_FIELD(lino, "ttra"))

#undef QEV_REQUEST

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
