#pragma once
// One futures/options order as the service reports it: after a placement, change or cancellation,
// in batch replies and order queries, and in pushed order and order-change reports. The wire
// record is read first and at once turned into the record Python sees, which derives a few fields
// from several wire fields.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <boost/system/result.hpp>

#include "domain/code_readers.hpp"
#include "domain/errors.hpp"
#include "domain/order_rows.hpp"
#include "domain/trading_enums.hpp"
#include "schema/json.hpp"
#include "schema/record.hpp"

namespace sdk_core::models::futopt {

inline constexpr std::string_view order_result_log_target = "sdk_core::dorvi::models::futopt::order_result";

// What the exchange's price stabilisation leaves of an order; the service flags it with "9090".
inline constexpr std::string_view stabilisation_notice = "交易所穩定價格機制啟動，剩餘口數已取消";

// One change of an order (price, lots, cancellation, fill) as the service sends it.
struct FutOptOrderDetailHidden {
    std::optional<std::int32_t> tttp;
    std::string tttm;
    std::optional<std::int64_t> ttov;
    std::optional<std::int64_t> ttva;
    std::optional<double> ttor;
    std::optional<double> ttra;
    std::optional<std::string> ttck;
};

// The change list arrives wrapped: {"XBFTXSTTS": [...]} or [[...]].
struct FutOptDetailWrapper {
    std::optional<std::vector<FutOptOrderDetailHidden>> list;
};

// deserialize_futopt_status_list: the change list, or none when anything about it does not read.
// A bad change list must never cost the order result itself.
struct FutOptStatusListReader {
    using value_type = std::optional<std::vector<FutOptOrderDetailHidden>>;
    static value_type read(const Json& v);
};

// One change of an order. Under function type 50 the service sends amounts, turned into prices
// per lot here, the after-amount kept as the filled money.
struct FutOptOrderDetail {
    std::optional<std::int32_t> function_type;
    std::string modified_time;
    std::optional<std::int64_t> before_lot;
    std::optional<std::int64_t> after_lot;
    std::optional<double> before_price;
    std::optional<double> after_price;
    std::optional<double> filled_money;
    std::optional<std::string> error_message;

    static FutOptOrderDetail from_hidden(const FutOptOrderDetailHidden& hidden);
};

struct FutOptOrderResultHidden;

struct FutOptOrderResult {
    std::optional<std::int32_t> function_type;
    std::string date;
    std::string seq_no;
    std::string branch_no;
    std::string account;
    std::optional<std::string> order_no;
    std::optional<std::int32_t> asset_type;
    std::optional<std::string> market;
    domain::FutOptMarketType market_type = domain::FutOptMarketType::UnDefined;
    std::optional<std::string> symbol;
    std::optional<std::int32_t> unit;
    std::optional<std::string> currency;
    std::optional<std::string> expiry_date;
    std::optional<double> strike_price;
    std::optional<domain::CallPut> call_put;
    std::optional<domain::BSAction> buy_sell;
    std::optional<std::string> symbol_leg2;
    std::optional<std::string> expiry_date_leg2;
    std::optional<double> strike_price_leg2;
    std::optional<domain::CallPut> call_put_leg2;
    std::optional<domain::BSAction> buy_sell_leg2;
    std::optional<domain::FutOptPriceType> price_type;
    std::optional<double> price;
    std::optional<double> after_price;
    std::optional<std::int64_t> lot;
    std::optional<std::int32_t> after_lot;
    std::optional<domain::TimeInForce> time_in_force;
    std::optional<domain::FutOptOrderType> order_type;
    std::optional<std::int32_t> status;
    bool is_pre_order = false;
    std::optional<domain::FutOptPriceType> after_price_type;
    std::optional<std::int32_t> filled_lot;
    std::optional<double> filled_money;
    std::optional<std::int32_t> before_lot;
    std::optional<double> before_price;
    std::optional<std::string> user_def;
    std::string last_time;
    std::optional<std::vector<FutOptOrderDetail>> details;
    std::optional<std::string> error_message;

    // An order result from its object or array form; safe on any thread, never throws.
    static schema::DecodeResult<FutOptOrderResult> from_value(const Json& value);
    // The wire-only step: market type, status, pre-order flag, change time, error text and the
    // change list, from the fields that only the wire record holds.
    static FutOptOrderResult from_hidden(FutOptOrderResultHidden hidden);
    // The order result at "/XBFTXORD" of a single order reply.
    static boost::system::result<FutOptOrderResult, domain::SdkError> from_order_reply(const Json& reply);
};

// The order result as the service writes it (its table gives the service's order, that of the
// array form): the fields it passes as they are land in FutOptOrderResult's own, these are the
// ones from_hidden derives the others from.
struct FutOptOrderResultHidden : FutOptOrderResult {
    std::int32_t domn = 0;
    std::int32_t lino = 0;
    std::optional<std::int32_t> sess;
    std::optional<std::int32_t> txst;
    std::optional<std::int32_t> ttst;
    std::optional<std::string> txtm;
    std::optional<std::string> tttm;
    std::optional<std::string> ttec;
    std::optional<std::string> txec;
    std::optional<std::string> ttck;
    std::optional<std::vector<FutOptOrderDetailHidden>> changes;  // "XBFTXSTTS"
};

using FutOptOrderResultReader = schema::WireRecordReader<&FutOptOrderResult::from_hidden>;

// The market from the domain, line and session codes; codes that name no market give
// UnSupported or UnDefined with an INFO line.
domain::FutOptMarketType futopt_market_type_of(std::int32_t domn, std::int32_t lino, std::optional<std::int32_t> sess);

// The order results at "/XBFTXORDS/XBFTXORDS" of a batch reply.
boost::system::result<std::vector<FutOptOrderResult>, domain::SdkError> parse_futopt_order_results(const Json& reply);
// The same list in a batch detail reply, where no list means no orders.
boost::system::result<std::vector<FutOptOrderResult>, domain::SdkError> parse_futopt_batch_order_results(
    const Json& reply);

}  // namespace sdk_core::models::futopt

namespace sdk_core::schema {

QEV_RECORD(models::futopt::FutOptOrderDetailHidden, "FutOptOrderDetailHidden",
           {QEV_FIELD(tttp), QEV_FIELD(tttm), QEV_FIELD(ttov), QEV_FIELD(ttva), QEV_FIELD(ttor), QEV_FIELD(ttra),
            QEV_FIELD(ttck)});

QEV_RECORD(models::futopt::FutOptDetailWrapper, "Wrapper", {QEV_FIELD(list, "XBFTXSTTS")});

QEV_RECORD(models::futopt::FutOptOrderDetail, "FutOptOrderDetail",
           {QEV_OPTIONS(.keyed = false), QEV_FIELD(function_type), QEV_FIELD(modified_time), QEV_FIELD(before_lot),
            QEV_FIELD(after_lot), QEV_FIELD(before_price), QEV_FIELD(after_price), QEV_FIELD(filled_money),
            QEV_FIELD(error_message)});

QEV_RECORD(models::futopt::FutOptOrderResultHidden, "FutOptOrderResultHidden",
           {
               order_result_wire_head<record_type>,
               QEV_FIELD(symbol, "symb"),
               QEV_FIELD(unit, "txun"),
               QEV_FIELD(currency, "curr"),
               QEV_FIELD(expiry_date, "exdt").read_with<domain::OptionalIntegerAsString>(),
               QEV_FIELD(strike_price, "stpr").read_with<domain::OptionalStrikePrice>(),
               QEV_FIELD(call_put, "capu"),
               QEV_FIELD(buy_sell, "losh"),
               QEV_FIELD(symbol_leg2, "sesy"),
               QEV_FIELD(expiry_date_leg2, "seed").read_with<domain::OptionalIntegerAsString>(),
               QEV_FIELD(strike_price_leg2, "sesp").read_with<domain::OptionalStrikePrice>(),
               QEV_FIELD(call_put_leg2, "secp"),
               QEV_FIELD(buy_sell_leg2, "sels"),
               QEV_FIELD(price_type, "txpt"),
               QEV_FIELD(price, "txpr"),
               QEV_FIELD(after_price, "txvp"),
               QEV_FIELD(lot, "txsh"),
               QEV_FIELD(after_lot, "txvs"),
               QEV_FIELD(time_in_force, "txcn"),
               QEV_FIELD(order_type, "txtr"),
               QEV_FIELD(txst),
               QEV_FIELD(ttst),
               QEV_FIELD(filled_lot, "txex"),
               QEV_FIELD(filled_money, "txem"),
               QEV_FIELD(txtm),
               QEV_FIELD(before_lot, "ttov"),
               QEV_FIELD(before_price, "ttor"),
               QEV_FIELD(after_price_type, "ttpt"),
               QEV_FIELD(user_def, "clor"),
               QEV_FIELD(tttm),
               QEV_FIELD(ttec),
               QEV_FIELD(txec),
               QEV_FIELD(ttck),
               QEV_FIELD(changes, "XBFTXSTTS").read_with<models::futopt::FutOptStatusListReader>(),
           });

// Python may write it before handing it back. The cancellations log it with its values as str()
// shows them.
QEV_RECORD(models::futopt::FutOptOrderResult, "FutOptOrderResult",
           {
               QEV_OPTIONS(.keyed = false, .writable = true, .bare_in_logs = true),
               order_result_head<record_type>,
               QEV_FIELD(symbol).doc("商品代碼 v"),
               QEV_FIELD(unit).doc("交易單位"),
               QEV_FIELD(currency).doc("幣別"),
               QEV_FIELD(expiry_date).doc("到期日"),
               QEV_FIELD(strike_price).doc("履約價"),
               QEV_FIELD(call_put),
               QEV_FIELD(buy_sell).doc("買賣別  v"),
               QEV_FIELD(symbol_leg2).doc("商品代碼2"),
               QEV_FIELD(expiry_date_leg2).doc("到期月份2"),
               QEV_FIELD(strike_price_leg2).doc("履約價2"),
               QEV_FIELD(call_put_leg2).doc("買賣權2"),
               QEV_FIELD(buy_sell_leg2).doc("買賣別2"),
               QEV_FIELD(price_type),
               QEV_FIELD(price).doc("價格 v"),
               QEV_FIELD(after_price).doc("有效價格"),
               QEV_FIELD(lot),
               QEV_FIELD(after_lot).doc("有效股數"),
               QEV_FIELD(time_in_force).doc("條件別 v"),
               QEV_FIELD(order_type).doc("交易別"),
               QEV_FIELD(status).doc("狀態"),
               QEV_FIELD(is_pre_order).doc("是否預約單"),
               QEV_FIELD(after_price_type).doc("異動後委託價格別"),
               QEV_FIELD(filled_lot).doc("成交股/口數 v"),
               QEV_FIELD(filled_money).doc("成交價金"),
               QEV_FIELD(before_lot).doc("原始有效股數"),
               QEV_FIELD(before_price).doc("原始有效價格"),
               QEV_FIELD(user_def),
               QEV_FIELD(last_time).doc("異動時間"),
               // log lines print the record on one line, but the change list keeps its own layout there
               QEV_FIELD(details).multiline_in_compact(),
               QEV_FIELD(error_message),
           });

}  // namespace sdk_core::schema
