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

// The order result as the service writes it, fields in the order of its array form.
struct FutOptOrderResultHidden {
    std::optional<std::int32_t> oxtp;
    std::int32_t domn = 0;
    std::string date;
    std::int32_t lino = 0;
    std::optional<std::int32_t> sess;
    std::string txse;
    std::string comp;
    std::string sett;
    std::optional<std::string> comm;
    std::optional<std::int32_t> asty;
    std::optional<std::string> mark;
    std::optional<std::string> symb;
    std::optional<std::int32_t> txun;
    std::optional<std::string> curr;
    std::optional<std::string> exdt;
    std::optional<double> stpr;
    std::optional<domain::CallPut> capu;
    std::optional<domain::BSAction> losh;
    std::optional<std::string> sesy;
    std::optional<std::string> seed;
    std::optional<double> sesp;
    std::optional<domain::CallPut> secp;
    std::optional<domain::BSAction> sels;
    std::optional<domain::FutOptPriceType> txpt;
    std::optional<double> txpr;
    std::optional<double> txvp;
    std::optional<std::int64_t> txsh;
    std::optional<std::int32_t> txvs;
    std::optional<domain::TimeInForce> txcn;
    std::optional<domain::FutOptOrderType> txtr;
    std::optional<std::int32_t> txst;
    std::optional<std::int32_t> ttst;
    std::optional<std::int32_t> txex;
    std::optional<double> txem;
    std::optional<std::string> txtm;
    std::optional<std::int32_t> ttov;
    std::optional<double> ttor;
    std::optional<domain::FutOptPriceType> ttpt;
    std::optional<std::string> clor;
    std::optional<std::string> tttm;
    std::optional<std::string> ttec;
    std::optional<std::string> txec;
    std::optional<std::string> ttck;
    std::optional<std::vector<FutOptOrderDetailHidden>> details;
};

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
    static FutOptOrderResult from_hidden(FutOptOrderResultHidden hidden);
    // The order result at "/XBFTXORD" of a single order reply.
    static boost::system::result<FutOptOrderResult, domain::SdkError> from_order_reply(const Json& reply);
};

using FutOptOrderResultReader = schema::HiddenRecordReader<FutOptOrderResult, FutOptOrderResultHidden>;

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

template <>
struct Describe<models::futopt::FutOptOrderDetailHidden> {
    using record_type = models::futopt::FutOptOrderDetailHidden;
    static constexpr std::string_view name = "FutOptOrderDetailHidden";
    static constexpr auto fields = std::tuple{
        QEV_FIELD(tttp), QEV_FIELD(tttm), QEV_FIELD(ttov), QEV_FIELD(ttva),
        QEV_FIELD(ttor), QEV_FIELD(ttra), QEV_FIELD(ttck),
    };
};

template <>
struct Describe<models::futopt::FutOptDetailWrapper> {
    using record_type = models::futopt::FutOptDetailWrapper;
    static constexpr std::string_view name = "Wrapper";
    static constexpr auto fields = std::tuple{QEV_FIELD(list, "XBFTXSTTS")};
};

template <>
struct Describe<models::futopt::FutOptOrderDetail> {
    using record_type = models::futopt::FutOptOrderDetail;
    static constexpr std::string_view name = "FutOptOrderDetail";
    static constexpr FieldDefaults defaults{.keyed = false};
    static constexpr auto fields = std::tuple{
        QEV_FIELD(function_type), QEV_FIELD(modified_time), QEV_FIELD(before_lot),   QEV_FIELD(after_lot),
        QEV_FIELD(before_price),  QEV_FIELD(after_price),   QEV_FIELD(filled_money), QEV_FIELD(error_message),
    };
};

template <>
struct Describe<models::futopt::FutOptOrderResultHidden> {
    using record_type = models::futopt::FutOptOrderResultHidden;
    static constexpr std::string_view name = "FutOptOrderResultHidden";
    static constexpr auto fields = std::tuple{
        QEV_FIELD(oxtp, "_oxtp"),
        QEV_FIELD(domn),
        QEV_FIELD(date),
        QEV_FIELD(lino),
        QEV_FIELD(sess),
        QEV_FIELD(txse),
        QEV_FIELD(comp).read_with<domain::NumberAsString>(),
        QEV_FIELD(sett),
        QEV_FIELD(comm),
        QEV_FIELD(asty),
        QEV_FIELD(mark),
        QEV_FIELD(symb),
        QEV_FIELD(txun),
        QEV_FIELD(curr),
        QEV_FIELD(exdt).read_with<domain::OptionalIntegerAsString>(),
        QEV_FIELD(stpr).read_with<domain::OptionalStrikePrice>(),
        QEV_FIELD(capu),
        QEV_FIELD(losh),
        QEV_FIELD(sesy),
        QEV_FIELD(seed).read_with<domain::OptionalIntegerAsString>(),
        QEV_FIELD(sesp).read_with<domain::OptionalStrikePrice>(),
        QEV_FIELD(secp),
        QEV_FIELD(sels),
        QEV_FIELD(txpt),
        QEV_FIELD(txpr),
        QEV_FIELD(txvp),
        QEV_FIELD(txsh),
        QEV_FIELD(txvs),
        QEV_FIELD(txcn),
        QEV_FIELD(txtr),
        QEV_FIELD(txst),
        QEV_FIELD(ttst),
        QEV_FIELD(txex),
        QEV_FIELD(txem),
        QEV_FIELD(txtm),
        QEV_FIELD(ttov),
        QEV_FIELD(ttor),
        QEV_FIELD(ttpt),
        QEV_FIELD(clor),
        QEV_FIELD(tttm),
        QEV_FIELD(ttec),
        QEV_FIELD(txec),
        QEV_FIELD(ttck),
        QEV_FIELD(details, "XBFTXSTTS").read_with<models::futopt::FutOptStatusListReader>(),
    };
};

template <>
struct Describe<models::futopt::FutOptOrderResult> {
    using record_type = models::futopt::FutOptOrderResult;
    static constexpr std::string_view name = "FutOptOrderResult";
    // Made from FutOptOrderResultHidden; Python may write it before handing it back.
    static constexpr FieldDefaults defaults{.keyed = false, .writable = true};
    // The cancellations log it with its values as str() shows them.
    static constexpr bool bare_in_logs = true;
    static constexpr auto fields = std::tuple{
        QEV_FIELD(function_type),
        QEV_FIELD(date).doc("日期 v"),
        QEV_FIELD(seq_no),
        QEV_FIELD(branch_no).doc("帳號"),
        QEV_FIELD(account).doc("帳號"),
        QEV_FIELD(order_no).doc("委託書號 v"),
        QEV_FIELD(asset_type).doc("資產類別"),
        QEV_FIELD(market).doc("市場 v"),
        QEV_FIELD(market_type).doc("市場"),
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
    };
};

}  // namespace sdk_core::schema
