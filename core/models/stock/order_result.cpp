/*
 * Turns the service's wire order record into the OrderResult that Python sees. A wire reader
 * decodes an OrderResultHidden, then from_hidden derives the remaining fields from wire-only ones
 * and returns the plain record. Custom readers round filled money and drop a malformed change
 * history. market_type_of combines the code lookup in from_codes with the market text and the
 * presence of the codes.
 */
#include "models/stock/order_result.hpp"

#include <cmath>
#include <limits>
#include <utility>

#include "domain/order_rules.hpp"
#include "domain/reply_at.hpp"
#include "logging/logging.hpp"

namespace sdk_core::models::stock {

using domain::MarketType;
using domain::SdkError;

std::vector<OrderDetail> OrderDetail::from_hidden_list(std::vector<OrderDetailHidden> list) {
    std::vector<OrderDetail> out;
    out.reserve(list.size());
    for (auto& h : list) {
        // Quantities are always kept. Prices and filled money stay empty unless tttp is exactly
        // 50, and a missing tttp never matches.
        OrderDetail d{h.tttp, std::move(h.tttm), h.ttov, h.ttva, h.ttor, h.ttra, std::nullopt};
        if (h.tttp == 50) {
            d.before_price = domain::amount_per_unit(h.ttor, h.ttov);
            d.after_price = domain::amount_per_unit(h.ttra, h.ttva);
            d.filled_money = h.ttra;
        }
        out.push_back(std::move(d));
    }
    return out;
}

RoundedI64Reader::value_type RoundedI64Reader::read(const Json& v) {
    if (v.is_null()) return std::nullopt;
    const double d = std::round(schema::F64Reader::read(v));  // std::round takes halves away from zero
    constexpr double two_63 = 9223372036854775808.0;
    // Values at or above 2^63, which int64 cannot hold, clamp to the maximum. -2^63 itself fits,
    // so only values below it clamp to the minimum. E.g. 1e19 gives INT64_MAX, and 2.5 gives 3.
    if (d >= two_63) return std::numeric_limits<std::int64_t>::max();
    if (d < -two_63) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(d);
}

DetailWrapperReader::value_type DetailWrapperReader::read(const Json& v) {
    auto wrapper = schema::decode<DetailWrapper>(v);
    if (!wrapper) return std::nullopt;
    return std::move(wrapper->list);
}

namespace {

bool is_unsupported_line(std::int32_t lino) {
    return lino == 10 || lino == 40 || lino == 50 || lino == 60 || lino == 70 || lino == 80;
}

MarketType log_unsupported(std::int32_t domn, std::int32_t lino, std::int32_t sess) {
    logging::info(order_result_log_target, "unsupported MarketType. domn={}, lino={}, sess={}", domn, lino, sess);
    return MarketType::UnSupported;
}

MarketType log_undefined(std::int32_t domn, std::int32_t lino, std::int32_t sess) {
    logging::info(order_result_log_target, "undefined MarketType. domn={}, lino={}, sess={}", domn, lino, sess);
    return MarketType::UnDefined;
}

MarketType from_codes(std::int32_t domn, std::int32_t l, std::int32_t s) {
    if (s == 50 || s == 60 || s == 61 || s == 62) return log_unsupported(domn, l, s);
    if (domn == 1) {
        if (s == 0) {
            if (l == 0) return MarketType::Common;
            if (l == 30) return MarketType::Fixing;
            if (l == 20) return MarketType::IntradayOdd;
        } else if (s == 1) {
            if (l == 20) return MarketType::Odd;
        }
        return is_unsupported_line(l) ? log_unsupported(domn, l, s) : log_undefined(domn, l, s);
    }
    if (domn == 2 && (l == 11 || l == 12)) return log_unsupported(domn, l, s);
    return log_undefined(domn, l, s);
}

}  // namespace

MarketType market_type_of(std::int32_t domn, std::optional<std::int32_t> lino, std::optional<std::int32_t> sess,
                          const std::optional<std::string>& mark) {
    // Missing codes are looked up as 0, so from_codes still runs and logs. The missing-code rule
    // below then overrides its result. The TAIEMG text overrides the codes, e.g. lino 20 gives
    // EmgOdd, but that result is also replaced by UnSupported when lino or sess is absent.
    const std::int32_t l = lino.value_or(0);
    MarketType type = from_codes(domn, l, sess.value_or(0));
    if (mark && *mark == "TAIEMG") type = l == 20 ? MarketType::EmgOdd : MarketType::Emg;
    if (!lino || !sess) type = MarketType::UnSupported;
    return type;
}

OrderResult OrderResult::from_hidden(OrderResultHidden h) {
    h.market_type = market_type_of(h.domn, h.lino, h.sess, h.market);
    // Only a present txst of 0 marks a pre-order; a missing txst does not.
    h.is_pre_order = h.txst == 0;
    h.status = domain::order_status(h.ttst, h.txst);
    h.last_time = domain::last_change_time(h.tttm, h.txtm);
    h.error_message = domain::order_error_message(h.txec, h.ttec);
    // The history is converted only when the wire list decoded; otherwise no details are set here.
    if (h.changes) h.details = OrderDetail::from_hidden_list(std::move(*h.changes));
    return h;  // the record without its wire-only fields
}

schema::DecodeResult<OrderResult> OrderResult::deserialize(const Json& value) {
    return schema::decode<OrderResult, OrderResultReader>(value);
}

boost::system::result<OrderResult, SdkError> parse_order_result(const Json& reply) {
    return domain::reply_at<OrderResult, OrderResultReader>(reply, "/XBFTXORD");
}

boost::system::result<std::vector<OrderResult>, SdkError> parse_order_results(const Json& reply) {
    // Each list element goes through the same wire reader, so every order result in the list is
    // derived by from_hidden.
    return domain::reply_at<std::vector<OrderResult>, OrderResultListReader>(reply, "/XBFTXORDS/XBFTXORDS");
}

}  // namespace sdk_core::models::stock
