#pragma once
// One stock order as the service reports it: after a placement, change or cancellation, in batch
// replies, order queries and pushed order reports. The service's wire record is read first and
// then turned into the record Python sees, which derives a few fields from several wire fields.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <boost/system/result.hpp>

#include "domain/code_readers.hpp"
#include "domain/errors.hpp"
#include "domain/order_rows.hpp"
#include "domain/trading_enums.hpp"
#include "schema/json.hpp"
#include "schema/record.hpp"

namespace sdk_core::models::stock {

inline constexpr std::string_view order_result_log_target = "sdk_core::dorvi::models::stock::order_result";

// One step of an order's change history as the service sends it.
struct OrderDetailHidden {
    std::optional<std::int32_t> tttp;
    std::string tttm;
    std::optional<std::int64_t> ttov;
    std::optional<std::int64_t> ttva;
    std::optional<double> ttor;
    std::optional<double> ttra;
};

// The history arrives as {"XBFTXSTTS": [...]} under the order result's key of the same name.
struct DetailWrapper {
    std::optional<std::vector<OrderDetailHidden>> list;
};

// One step of an order's change history. Under function type 50 the service sends amounts,
// turned into prices here, the after-amount kept as the filled money.
struct OrderDetail {
    std::optional<std::int32_t> function_type;
    std::string modified_time;
    std::optional<std::int64_t> before_qty;
    std::optional<std::int64_t> after_qty;
    std::optional<double> before_price;
    std::optional<double> after_price;
    std::optional<double> filled_money;

    static std::vector<OrderDetail> from_hidden_list(std::vector<OrderDetailHidden> list);
};

// Money values: any number, to the nearest integer (halves away from zero), saturating.
struct RoundedI64Reader {  // deserialize_rounded_i64
    using value_type = std::optional<std::int64_t>;
    static value_type read(const Json& v);
};

// The change history; a value that does not decode drops the history, never the order result.
struct DetailWrapperReader {  // deserialize_detail_wrapper
    using value_type = std::optional<std::vector<OrderDetailHidden>>;
    static value_type read(const Json& v);
};

struct OrderResultHidden;

struct OrderResult {
    std::optional<std::int32_t> function_type;
    std::string date;
    std::string seq_no;
    std::string branch_no;
    std::string account;
    std::optional<std::string> order_no;
    std::optional<std::int32_t> asset_type;
    std::optional<std::string> market;
    domain::MarketType market_type = domain::MarketType::UnDefined;
    std::optional<std::string> stock_no;
    std::optional<domain::BSAction> buy_sell;
    std::optional<domain::PriceType> price_type;
    std::optional<double> price;
    std::optional<std::int64_t> quantity;
    std::optional<domain::TimeInForce> time_in_force;
    std::optional<domain::OrderType> order_type;
    bool is_pre_order = false;
    std::optional<std::int32_t> status;
    std::optional<domain::PriceType> after_price_type;
    std::optional<double> after_price;
    std::optional<std::int32_t> unit;
    std::optional<std::int32_t> after_qty;
    std::optional<std::int32_t> filled_qty;
    std::optional<std::int64_t> filled_money;
    std::optional<std::int32_t> before_qty;
    std::optional<double> before_price;
    std::optional<std::string> user_def;
    std::string last_time;
    std::optional<std::vector<OrderDetail>> details;
    std::optional<std::string> error_message;

    // An order result from its object or array form.
    static schema::DecodeResult<OrderResult> deserialize(const Json& value);
    // The wire-only step: market type, status, pre-order flag, change time, error text and the
    // change history, from the fields that only the wire record holds.
    static OrderResult from_hidden(OrderResultHidden hidden);
};

// The order result as the service writes it (its table gives the service's order, that of the
// array form): the fields it passes as they are land in OrderResult's own, these are the ones
// from_hidden derives the others from.
struct OrderResultHidden : OrderResult {
    std::int32_t domn = 0;
    std::optional<std::int32_t> lino;
    std::optional<std::int32_t> sess;
    std::optional<std::int32_t> txst;
    std::optional<std::int32_t> ttst;
    std::optional<std::string> tttm;
    std::optional<std::string> txtm;
    std::optional<std::string> ttec;
    std::optional<std::string> txec;
    std::optional<std::vector<OrderDetailHidden>> changes;  // "XBFTXSTTS"
};

using OrderResultReader = schema::WireRecordReader<&OrderResult::from_hidden>;
using OrderResultListReader = schema::ListReader<OrderResultReader>;

// The market type from the domain, line and session codes and the market text; codes that name
// no member give UnSupported or UnDefined with an INFO line.
domain::MarketType market_type_of(std::int32_t domn, std::optional<std::int32_t> lino, std::optional<std::int32_t> sess,
                                  const std::optional<std::string>& mark);

// The order result at "/XBFTXORD" of a single order reply.
boost::system::result<OrderResult, domain::SdkError> parse_order_result(const Json& reply);
// The order results at "/XBFTXORDS/XBFTXORDS" of a batch reply or an order query.
boost::system::result<std::vector<OrderResult>, domain::SdkError> parse_order_results(const Json& reply);

}  // namespace sdk_core::models::stock

namespace sdk_core::schema {

QEV_RECORD(models::stock::OrderDetailHidden, "OrderDetailHidden",
           {QEV_OPTIONS(.found_text = FoundText::AccountReply), QEV_FIELD(tttp), QEV_FIELD(tttm), QEV_FIELD(ttov),
            QEV_FIELD(ttva), QEV_FIELD(ttor), QEV_FIELD(ttra)});

QEV_RECORD(models::stock::DetailWrapper, "Wrapper", {QEV_FIELD(list, "XBFTXSTTS")});

QEV_RECORD(models::stock::OrderDetail, "OrderDetail",
           {QEV_OPTIONS(.keyed = false), QEV_FIELD(function_type), QEV_FIELD(modified_time), QEV_FIELD(before_qty),
            QEV_FIELD(after_qty), QEV_FIELD(before_price), QEV_FIELD(after_price), QEV_FIELD(filled_money)});

QEV_RECORD(models::stock::OrderResultHidden, "OrderResultHidden",
           {
               order_result_wire_head<record_type>,
               QEV_FIELD(stock_no, "symb"),
               QEV_FIELD(buy_sell, "losh"),
               QEV_FIELD(price_type, "txpt"),
               QEV_FIELD(price, "txpr"),
               QEV_FIELD(quantity, "txsh"),
               QEV_FIELD(time_in_force, "txcn"),
               QEV_FIELD(txst),
               QEV_FIELD(ttst),
               QEV_FIELD(order_type, "txtr"),
               QEV_FIELD(after_price_type, "ttpt"),
               QEV_FIELD(after_price, "txvp"),
               QEV_FIELD(unit, "txun"),
               QEV_FIELD(after_qty, "txvs"),
               QEV_FIELD(filled_qty, "txex"),
               QEV_FIELD(filled_money, "txem").read_with<models::stock::RoundedI64Reader>(),
               QEV_FIELD(before_qty, "ttov"),
               QEV_FIELD(before_price, "ttor"),
               QEV_FIELD(user_def, "clor"),
               QEV_FIELD(tttm),
               QEV_FIELD(txtm),
               QEV_FIELD(ttec),
               QEV_FIELD(txec),
               // the array form may end before it
               QEV_FIELD(changes, "XBFTXSTTS").read_with<models::stock::DetailWrapperReader>().defaulted(nullptr),
           });

// Python may write it before handing it back. The cancellations log it with its values as str()
// shows them.
QEV_RECORD(models::stock::OrderResult, "OrderResult",
           {
               QEV_OPTIONS(.keyed = false, .writable = true, .bare_in_logs = true),
               order_result_head<record_type>,
               QEV_FIELD(stock_no).doc("商品代碼 v"),
               QEV_FIELD(buy_sell).doc("買賣別  v"),
               QEV_FIELD(price_type),
               QEV_FIELD(price).doc("價格 v"),
               QEV_FIELD(quantity),
               QEV_FIELD(time_in_force).doc("條件別 v"),
               QEV_FIELD(order_type).doc("交易別"),
               QEV_FIELD(is_pre_order).doc("是否預約單"),
               QEV_FIELD(status).doc("狀態"),
               QEV_FIELD(after_price_type).doc("異動後委託價格別"),
               QEV_FIELD(after_price).doc("有效價格"),
               QEV_FIELD(unit).doc("交易單位"),
               QEV_FIELD(after_qty).doc("有效股數"),
               QEV_FIELD(filled_qty).doc("成交股/口數 v"),
               QEV_FIELD(filled_money).doc("成交價金"),
               QEV_FIELD(before_qty).doc("原始有效股數"),
               QEV_FIELD(before_price).doc("原始有效價格"),
               QEV_FIELD(user_def),
               QEV_FIELD(last_time).doc("異動時間"),
               QEV_FIELD(details),
               QEV_FIELD(error_message),
           });

}  // namespace sdk_core::schema
