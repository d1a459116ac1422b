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

// The order result as the service writes it, fields in the order of its array form.
struct OrderResultHidden {
    std::optional<std::int32_t> oxtp;
    std::int32_t domn = 0;
    std::string date;
    std::optional<std::int32_t> lino;
    std::optional<std::int32_t> sess;
    std::string txse;
    std::string comp;
    std::string sett;
    std::optional<std::string> comm;
    std::optional<std::int32_t> asty;
    std::optional<std::string> mark;
    std::optional<std::string> symb;
    std::optional<domain::BSAction> losh;
    std::optional<domain::PriceType> txpt;
    std::optional<double> txpr;
    std::optional<std::int64_t> txsh;
    std::optional<domain::TimeInForce> txcn;
    std::optional<std::int32_t> txst;
    std::optional<std::int32_t> ttst;
    std::optional<domain::OrderType> txtr;
    std::optional<domain::PriceType> ttpt;
    std::optional<double> txvp;
    std::optional<std::int32_t> txun;
    std::optional<std::int32_t> txvs;
    std::optional<std::int32_t> txex;
    std::optional<std::int64_t> txem;
    std::optional<std::int32_t> ttov;
    std::optional<double> ttor;
    std::optional<std::string> clor;
    std::optional<std::string> tttm;
    std::optional<std::string> txtm;
    std::optional<std::string> ttec;
    std::optional<std::string> txec;
    std::optional<std::vector<OrderDetailHidden>> details;
};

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
    static OrderResult from_hidden(OrderResultHidden hidden);
};

using OrderResultReader = schema::HiddenRecordReader<OrderResult, OrderResultHidden>;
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

template <>
struct Describe<models::stock::OrderDetailHidden> {
    using record_type = models::stock::OrderDetailHidden;
    static constexpr std::string_view name = "OrderDetailHidden";
    static constexpr FoundText found_text = FoundText::AccountReply;
    static constexpr auto fields = std::tuple{
        QEV_FIELD(tttp), QEV_FIELD(tttm), QEV_FIELD(ttov), QEV_FIELD(ttva), QEV_FIELD(ttor), QEV_FIELD(ttra),
    };
};

template <>
struct Describe<models::stock::DetailWrapper> {
    using record_type = models::stock::DetailWrapper;
    static constexpr std::string_view name = "Wrapper";
    static constexpr auto fields = std::tuple{QEV_FIELD(list, "XBFTXSTTS")};
};

template <>
struct Describe<models::stock::OrderDetail> {
    using record_type = models::stock::OrderDetail;
    static constexpr std::string_view name = "OrderDetail";
    static constexpr FieldDefaults defaults{.keyed = false};
    static constexpr auto fields = std::tuple{
        QEV_FIELD(function_type), QEV_FIELD(modified_time), QEV_FIELD(before_qty),   QEV_FIELD(after_qty),
        QEV_FIELD(before_price),  QEV_FIELD(after_price),   QEV_FIELD(filled_money),
    };
};

template <>
struct Describe<models::stock::OrderResultHidden> {
    using record_type = models::stock::OrderResultHidden;
    static constexpr std::string_view name = "OrderResultHidden";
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
        QEV_FIELD(losh),
        QEV_FIELD(txpt),
        QEV_FIELD(txpr),
        QEV_FIELD(txsh),
        QEV_FIELD(txcn),
        QEV_FIELD(txst),
        QEV_FIELD(ttst),
        QEV_FIELD(txtr),
        QEV_FIELD(ttpt),
        QEV_FIELD(txvp),
        QEV_FIELD(txun),
        QEV_FIELD(txvs),
        QEV_FIELD(txex),
        QEV_FIELD(txem).read_with<models::stock::RoundedI64Reader>(),
        QEV_FIELD(ttov),
        QEV_FIELD(ttor),
        QEV_FIELD(clor),
        QEV_FIELD(tttm),
        QEV_FIELD(txtm),
        QEV_FIELD(ttec),
        QEV_FIELD(txec),
        // the array form may end before it
        QEV_FIELD(details, "XBFTXSTTS").read_with<models::stock::DetailWrapperReader>().defaulted(nullptr),
    };
};

template <>
struct Describe<models::stock::OrderResult> {
    using record_type = models::stock::OrderResult;
    static constexpr std::string_view name = "OrderResult";
    // Made from OrderResultHidden; Python may write it before handing it back.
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
    };
};

}  // namespace sdk_core::schema
