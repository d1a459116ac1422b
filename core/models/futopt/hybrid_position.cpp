/*
 * Reads the position list with spreads. parse_hybrid_positions runs HybridPositionReader on each
 * element of "/OBBPOSITS/OBBPOSITS". The reader decodes the element's "OBBPOSIT" legs and then the
 * element itself as PositionInner. Both go through SpreadPosition::from_inner, so a position and
 * its legs get their figures the same way. HybridPosition::from_inner adds the spread flag, and
 * the reader attaches the legs afterwards.
 */
#include "models/futopt/hybrid_position.hpp"

#include <utility>

#include "domain/reply_at.hpp"
#include "models/futopt/amounts.hpp"

namespace sdk_core::models::futopt {

namespace {

using LegsReader = schema::ListReader<schema::WireRecordReader<&SpreadPosition::from_inner>>;

}  // namespace

SpreadPosition SpreadPosition::from_inner(hybrid_position::PositionInner in) {
    in.market_price = market_price_text(in.jocd1060, in.jocd360);
    in.initial_margin = amount(in.joco);
    in.maintenance_margin = amount(in.jocr500) - amount(in.jodr500);
    in.clearing_margin = amount(in.jocv500) - amount(in.jodv500);
    in.initial_margin_all_single = amount(in.joci500) - amount(in.jodi500);
    // Debit minus credit: jodo1070=800 and joco1070=300 give 500, with long 800 and short 300
    // below.
    in.opt_value = amount(in.jodo1070) - amount(in.joco1070);
    in.opt_long_value = amount(in.jodo1070);
    in.opt_short_value = amount(in.joco1070);
    // The 1360 pair is passed ahead of the 1060 pair.
    in.profit_or_loss = first_complete_difference(in.jodo1360, in.joco1360, in.jodo1060, in.joco1060);
    in.premium = amount(in.jodo70) - amount(in.joco70);
    return in;  // the leg without its wire-only fields
}

HybridPosition HybridPosition::from_inner(hybrid_position::PositionInner in) {
    // Line code 20 marks a spread and any other value does not; it is read before the record is
    // moved into from_inner.
    const bool is_spread = in.lino == 20;
    return {SpreadPosition::from_inner(std::move(in)), is_spread, std::nullopt};
}

HybridPosition HybridPositionReader::read(const Json& element) {
    std::optional<std::vector<SpreadPosition>> legs;
    // Legs are looked for only in an object element, so an element in array form never gets legs.
    if (element.is_object()) {
        if (auto found = element.find("OBBPOSIT"); found != element.end()) legs = LegsReader::read(*found);
    }
    HybridPosition position = HybridPosition::from_inner(schema::read_record<hybrid_position::PositionInner>(element));
    // from_inner leaves spreads empty, so the legs are attached here; an element without
    // "OBBPOSIT" keeps spreads absent rather than an empty list.
    position.spreads = std::move(legs);
    return position;
}

boost::system::result<std::vector<HybridPosition>, domain::SdkError> parse_hybrid_positions(const Json& reply) {
    return domain::reply_at<std::vector<HybridPosition>, schema::ListReader<HybridPositionReader>>(
        reply, "/OBBPOSITS/OBBPOSITS", domain::WhenAbsent::Fails, domain::WhenUndecodable::OtherError);
}

}  // namespace sdk_core::models::futopt
