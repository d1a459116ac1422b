#include "models/futopt/estimate_margin.hpp"

#include <utility>

#include "domain/reply_at.hpp"
#include "models/futopt/amounts.hpp"

namespace sdk_core::models::futopt {

EstimateMargin EstimateMargin::from_hidden(EstimateMarginInner in) {
    return {std::move(in.date), std::move(in.curr), amount(in.joco500) - amount(in.jodo500)};
}

boost::system::result<EstimateMargin, domain::SdkError> parse_estimate_margin(const Json& reply) {
    return domain::reply_at<EstimateMargin, schema::HiddenRecordReader<EstimateMargin, EstimateMarginInner>>(
        reply, "/XBFTXACC", domain::WhenAbsent::Fails, domain::WhenUndecodable::OtherError);
}

}  // namespace sdk_core::models::futopt
