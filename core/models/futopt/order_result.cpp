/*
 * Turns the service's order replies into FutOptOrderResult records. The reader decodes each entry
 * as FutOptOrderResultHidden, and from_hidden then fills the derived fields and returns only the
 * public part. futopt_market_type_of maps the domain, line and session codes to a market type. The
 * reply parsers find their record or list at fixed JSON pointers through reply_at. Change lists
 * pass through FutOptStatusListReader, so a list that does not read leaves the order without
 * details instead of failing it.
 */
#include "models/futopt/order_result.hpp"

#include <utility>

#include "domain/order_rules.hpp"
#include "domain/reply_at.hpp"
#include "logging/logging.hpp"

namespace sdk_core::models::futopt {

using domain::FutOptMarketType;
using domain::SdkError;

FutOptStatusListReader::value_type FutOptStatusListReader::read(const Json& v) {
    // Only objects and arrays can be the wrapper; anything else means "no list", silently.
    if (!v.is_object() && !v.is_array()) return std::nullopt;
    // Either form of the wrapper may decode here; a failed decode yields nullopt, not an error.
    auto wrapper = schema::decode<FutOptDetailWrapper>(v);
    if (!wrapper) return std::nullopt;
    // The wrapper's own list may be absent, which also gives nullopt.
    return std::move(wrapper->list);
}

FutOptOrderDetail FutOptOrderDetail::from_hidden(const FutOptOrderDetailHidden& h) {
    // This is positional initialisation, so before_price and after_price start as the raw ttor and
    // ttra amounts, and only type 50 replaces them below.
    FutOptOrderDetail d{h.tttp, h.tttm, h.ttov, h.ttva, h.ttor, h.ttra, std::nullopt, std::nullopt};
    if (h.tttp == 50) {
        // These overwrite the raw amounts with domain::amount_per_unit results; filled_money keeps
        // the after-amount ttra unchanged.
        d.before_price = domain::amount_per_unit(h.ttor, h.ttov);
        d.after_price = domain::amount_per_unit(h.ttra, h.ttva);
        d.filled_money = h.ttra;
    }
    // Only the ttck code sets a message here; the other fields stay as computed.
    if (h.ttck == "9090") d.error_message = std::string(stabilisation_notice);
    return d;
}

namespace {

// Returning the enum lets each caller log and return in one expression.
FutOptMarketType log_unsupported(std::int32_t domn, std::int32_t lino, std::int32_t sess) {
    logging::info(order_result_log_target, "unsupported MarketType. domn={}, lino={}, sess={}", domn, lino, sess);
    return FutOptMarketType::UnSupported;
}

FutOptMarketType log_undefined(std::int32_t domn, std::int32_t lino, std::int32_t sess) {
    logging::info(order_result_log_target, "undefined FutOptMarketType. domn={}, lino={}, sess={}", domn, lino, sess);
    return FutOptMarketType::UnDefined;
}

}  // namespace

FutOptMarketType futopt_market_type_of(std::int32_t domn, std::int32_t lino, std::optional<std::int32_t> sess) {
    // An absent session counts as 0, which is none of the listed sessions, so a record without one
    // goes on to the domain and line checks.
    const std::int32_t s = sess.value_or(0);
    // The session is checked before the domain, so for example domn=2, lino=1, sess=50 gives
    // UnSupported, not Future.
    if (s == 50 || s == 60 || s == 61 || s == 62) return log_unsupported(domn, lino, s);
    if (domn != 2) return log_undefined(domn, lino, s);
    // These are the same four line codes that batch_item_market_code writes for these market
    // types.
    switch (lino) {
        case 1:
            return FutOptMarketType::Future;
        case 2:
            return FutOptMarketType::Option;
        case 31:
            return FutOptMarketType::FutureNight;
        case 32:
            return FutOptMarketType::OptionNight;
        case 11:
        case 12:
            return log_unsupported(domn, lino, s);
        default:
            return log_undefined(domn, lino, s);
    }
}

FutOptOrderResult FutOptOrderResult::from_hidden(FutOptOrderResultHidden h) {
    // h is a copy, so the derived fields are written into it, and the return keeps only its
    // FutOptOrderResult part.
    h.market_type = futopt_market_type_of(h.domn, h.lino, h.sess);
    h.status = domain::order_status(h.ttst, h.txst);
    // An absent txst compares unequal to 0, so a record without txst is never a pre-order.
    h.is_pre_order = h.txst == 0;
    h.last_time = domain::last_change_time(h.tttm, h.txtm);
    // details stays nullopt without a change list; an empty list gives an empty vector.
    if (h.changes) {
        h.details.emplace();
        h.details->reserve(h.changes->size());
        for (const auto& change : *h.changes) h.details->push_back(FutOptOrderDetail::from_hidden(change));
    }
    h.error_message = domain::order_error_message(h.txec, h.ttec);
    // This runs after order_error_message, so the stabilisation notice replaces any message from
    // the txec and ttec codes.
    if (h.ttck == "9090") h.error_message = std::string(stabilisation_notice);
    return h;  // the record without its wire-only fields
}

schema::DecodeResult<FutOptOrderResult> FutOptOrderResult::from_value(const Json& value) {
    return schema::decode<FutOptOrderResult, FutOptOrderResultReader>(value);
}

boost::system::result<FutOptOrderResult, SdkError> FutOptOrderResult::from_order_reply(const Json& reply) {
    return domain::reply_at<FutOptOrderResult, FutOptOrderResultReader>(reply, "/XBFTXORD");
}

boost::system::result<std::vector<FutOptOrderResult>, SdkError> parse_futopt_order_results(const Json& reply) {
    return domain::reply_at<std::vector<FutOptOrderResult>, schema::ListReader<FutOptOrderResultReader>>(
        reply, "/XBFTXORDS/XBFTXORDS");
}

// This differs from parse_futopt_order_results only in WhenAbsent::IsEmpty: a reply without the
// list yields an empty vector.
boost::system::result<std::vector<FutOptOrderResult>, SdkError> parse_futopt_batch_order_results(const Json& reply) {
    return domain::reply_at<std::vector<FutOptOrderResult>, schema::ListReader<FutOptOrderResultReader>>(
        reply, "/XBFTXORDS/XBFTXORDS", domain::WhenAbsent::IsEmpty);
}

}  // namespace sdk_core::models::futopt
