/*
 * Reads a futures/options account's single positions. Each reply entry decodes as PositionInner,
 * from_inner computes the money figures from paired service amounts, and the Position part is
 * returned.
 */
#include "models/futopt/position.hpp"

#include <utility>

#include "domain/reply_at.hpp"
#include "models/futopt/amounts.hpp"

namespace sdk_core::models::futopt {

Position Position::from_inner(position::PositionInner in) {
    // The 360 amounts are passed before the 1060 ones, so they take precedence when both pairs are
    // complete.
    in.profit_or_loss = first_complete_difference(in.jodo360, in.joco360, in.jodo1060, in.joco1060);
    in.market_price = market_price_text(in.jocd1060, in.jocd360);
    // Each margin subtracts the jodo or jodr value from its joco, jocr or jocv partner, while the
    // premium below reverses the order.
    in.initial_margin = amount(in.joco500) - amount(in.jodo500);
    in.maintenance_margin = amount(in.jocr500) - amount(in.jodr500);
    in.clearing_margin = amount(in.jocv500) - amount(in.jodv500);
    in.premium = amount(in.jodo70) - amount(in.joco70);
    return in;  // the record without its wire-only fields
}

boost::system::result<std::vector<Position>, domain::SdkError> parse_single_positions(const Json& reply) {
    using Reader = schema::ListReader<schema::WireRecordReader<&Position::from_inner>>;
    return domain::reply_at<std::vector<Position>, Reader>(reply, "/OBBPOSITS/OBBPOSITS", domain::WhenAbsent::Fails,
                                                           domain::WhenUndecodable::OtherError);
}

}  // namespace sdk_core::models::futopt
