#pragma once
// The request records of the futures/options trading operations. Each goes out as the `data` of a
// Command; the keys of its field table are the keys its body carries.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "domain/trading_enums.hpp"
#include "models/futopt/modify.hpp"
#include "models/futopt/order_result.hpp"
#include "schema/record.hpp"
#include "schema/writer.hpp"

namespace sdk_core::models::futopt {

// One order as sent: made from a FutOptOrder with its symbols split into their parts, then
// completed from the SDK's symbol maps (service product codes, exercise prices).
struct FutOptOrderRecord {
    domain::Oxtp oxtp = domain::Oxtp::NewOrder;
    domain::FutOptMarketType market_type = domain::FutOptMarketType::Future;
    std::string date;  // never sent
    domain::BSAction buy_sell = domain::BSAction::Buy;
    std::string symbol;
    std::string market;
    std::string expired_date;
    domain::FutOptPriceType price_type = domain::FutOptPriceType::Limit;
    std::optional<std::string> price;  // null when absent
    std::optional<std::int64_t> lot;   // null when absent
    domain::TimeInForce time_in_force = domain::TimeInForce::ROD;
    domain::FutOptOrderType order_type = domain::FutOptOrderType::New;
    std::optional<domain::CallPut> call_put;
    std::optional<std::string> exercise_price;
    std::optional<std::string> second_symbol;
    std::optional<domain::CallPut> second_call_put;
    std::optional<std::string> second_exercise_price;
    std::optional<std::string> second_expired_date;
    std::optional<domain::BSAction> second_buy_sell;
    std::optional<std::string> user_def;
    std::int32_t strike = 0;         // the symbol's strike digits; never sent
    std::int32_t second_strike = 0;  // never sent
};

struct FutOptCancelRequest {
    std::string seq_no;
    std::string order_no;
    std::string date;
    std::string symbol;
    domain::Oxtp oxtp = domain::Oxtp::CancelOrder;
};

// The batches: one group of numbered keys per item ("txse1", "txse2", ...), in list order. The
// changes and the cancellation are dated with the local date when their body is written.
struct FutOptBatchOrderRequest {
    std::vector<FutOptOrderRecord> orders;
};
struct FutOptBatchModifyLotRequest {
    std::vector<FutOptModifyLot> orders;
};
// Refuses an item with neither a new price nor a new price type.
struct FutOptBatchModifyPriceRequest {
    std::vector<FutOptModifyPrice> orders;
};
struct FutOptBatchCancelRequest {
    std::vector<FutOptOrderResult> orders;
};

// Today's orders or the order history. "lino" is one market's code, or the list of all four.
struct FutOptOrderResultRequest {
    std::optional<std::string> date;
    std::optional<std::string> date1;
    std::optional<std::string> txse;
    std::optional<std::string> symbol;
    std::optional<std::string> verb;
    std::optional<domain::FutOptMarketType> market_type;
    std::optional<std::vector<std::int32_t>> market_type2;
    std::int32_t _zero = 0;

    // The trading date at UTC+8; before 05:00 a night market still trades the previous day.
    static FutOptOrderResultRequest today(std::optional<domain::FutOptMarketType> market_type,
                                          std::optional<std::string> verb);
    // Dates already normalised to "%Y%m%d".
    static FutOptOrderResultRequest for_range(std::optional<domain::FutOptMarketType> market_type, std::string start,
                                              std::optional<std::string> end);
};

struct FutOptDealtHistoryRequest {
    domain::FutOptMarketType market_type = domain::FutOptMarketType::Future;
    std::string date;
    std::optional<std::string> date1;
    std::int32_t _zero = 0;
};

// The market code of a batch change item: the four markets' codes, empty for the others.
std::string_view batch_item_market_code(domain::FutOptMarketType market_type);

}  // namespace sdk_core::models::futopt

namespace sdk_core::schema {

// The option part of the first leg and the whole second leg, as an order and a margin estimate send them.
QEV_ROWS(option_legs, {
                          QEV_FIELD(call_put, "capu"),
                          QEV_FIELD(exercise_price, "stpr"),
                          QEV_FIELD(second_symbol, "sesy"),
                          QEV_FIELD(second_call_put, "secp"),
                          QEV_FIELD(second_exercise_price, "sesp"),
                          QEV_FIELD(second_expired_date, "seed"),
                          QEV_FIELD(second_buy_sell, "sels"),
                      });

QEV_RECORD(models::futopt::FutOptOrderRecord, "FutOptOrderRecord",
           {QEV_FIELD(oxtp, "_oxtp"), QEV_FIELD(market_type, "lino"), QEV_FIELD(date).without_key(),
            QEV_FIELD(buy_sell, "losh"), QEV_FIELD(symbol, "symb"), QEV_FIELD(market, "mark"),
            QEV_FIELD(expired_date, "exdt"), QEV_FIELD(price_type, "txpt"), QEV_FIELD(price, "txpr").write_null(),
            QEV_FIELD(lot, "txsh").write_null(), QEV_FIELD(time_in_force, "txcn"), QEV_FIELD(order_type, "txtr"),
            option_legs<record_type>, QEV_FIELD(user_def, "clor"), QEV_FIELD(strike).without_key(),
            QEV_FIELD(second_strike).without_key()});
QEV_RECORD(models::futopt::FutOptCancelRequest, "FutOptCancelRequest",
           {QEV_FIELD(seq_no, "txse"), QEV_FIELD(order_no, "comm"), QEV_FIELD(date), QEV_FIELD(symbol, "symb"),
            QEV_FIELD(oxtp, "_oxtp")});
QEV_RECORD(models::futopt::FutOptBatchOrderRequest, "FutOptBatchOrderRequest", {QEV_FIELD(orders).without_key()});
QEV_RECORD(models::futopt::FutOptBatchModifyLotRequest, "FutOptBatchModifyLotRequest",
           {QEV_FIELD(orders).without_key()});
QEV_RECORD(models::futopt::FutOptBatchModifyPriceRequest, "FutOptBatchModifyPriceRequest",
           {QEV_FIELD(orders).without_key()});
QEV_RECORD(models::futopt::FutOptBatchCancelRequest, "FutOptBatchCancelRequest", {QEV_FIELD(orders).without_key()});
// market_type2 comes after market_type, so the list wins should both be set.
QEV_RECORD(models::futopt::FutOptOrderResultRequest, "FutOptOrderResultRequest",
           {QEV_FIELD(date), QEV_FIELD(date1), QEV_FIELD(txse), QEV_FIELD(symbol, "symb"), QEV_FIELD(verb, "_verb"),
            QEV_FIELD(market_type, "lino"), QEV_FIELD(market_type2, "lino"), QEV_FIELD(_zero)});
QEV_RECORD(models::futopt::FutOptDealtHistoryRequest, "DealtHistoryRequest",
           {QEV_FIELD(market_type, "lino"), QEV_FIELD(date), QEV_FIELD(date1), QEV_FIELD(_zero)});

template <>
struct BodyWriter<models::futopt::FutOptBatchOrderRequest> {
    static WriteResult write(const models::futopt::FutOptBatchOrderRequest& rec, Json& body);
};
template <>
struct BodyWriter<models::futopt::FutOptBatchModifyLotRequest> {
    static WriteResult write(const models::futopt::FutOptBatchModifyLotRequest& rec, Json& body);
};
template <>
struct BodyWriter<models::futopt::FutOptBatchModifyPriceRequest> {
    static WriteResult write(const models::futopt::FutOptBatchModifyPriceRequest& rec, Json& body);
};
template <>
struct BodyWriter<models::futopt::FutOptBatchCancelRequest> {
    static WriteResult write(const models::futopt::FutOptBatchCancelRequest& rec, Json& body);
};

}  // namespace sdk_core::schema
