/*
 * Builds the margin-estimate request from an order and reads the estimate back. from_order moves
 * the order's leg fields into the request. parse_estimate_margin decodes the single record at
 * "/XBFTXACC" as EstimateMarginInner, and from_inner reduces its two amounts to one figure.
 */
#include "models/futopt/estimate_margin.hpp"

#include <utility>

#include "domain/reply_at.hpp"
#include "models/futopt/amounts.hpp"

namespace sdk_core::models::futopt {

namespace {

// The service prices night-session orders as their day-session market.
domain::FutOptMarketType day_market(domain::FutOptMarketType market) {
    switch (market) {
        case domain::FutOptMarketType::FutureNight:
            return domain::FutOptMarketType::Future;
        case domain::FutOptMarketType::OptionNight:
            return domain::FutOptMarketType::Option;
        // Every other market, day markets included, passes through unchanged.
        default:
            return market;
    }
}

}  // namespace

EstimateMarginRequest EstimateMarginRequest::from_order(FutOptOrderRecord order) {
    // These values are positional and follow the member order of EstimateMarginRequest. Reordering
    // its members would silently swap same-typed strings such as symbol and market.
    return {domain::Oxtp::EstimateMargin,
            day_market(order.market_type),
            order.buy_sell,
            std::move(order.symbol),
            std::move(order.market),
            std::move(order.expired_date),
            order.lot,
            order.call_put,
            std::move(order.exercise_price),
            std::move(order.second_symbol),
            order.second_call_put,
            std::move(order.second_exercise_price),
            std::move(order.second_expired_date),
            order.second_buy_sell};
}

EstimateMargin EstimateMargin::from_inner(EstimateMarginInner in) {
    // With joco500=5000 and jodo500=1200 this gives 3800; with jodo500 absent it gives 5000.
    in.estimate_margin = amount(in.joco500) - amount(in.jodo500);
    return in;  // the record without its wire-only fields
}

boost::system::result<EstimateMargin, domain::SdkError> parse_estimate_margin(const Json& reply) {
    return domain::reply_at<EstimateMargin, schema::WireRecordReader<&EstimateMargin::from_inner>>(
        reply, "/XBFTXACC", domain::WhenAbsent::Fails, domain::WhenUndecodable::OtherError);
}

}  // namespace sdk_core::models::futopt
