#include "models/futopt/hybrid_position.hpp"

#include <utility>

#include "domain/reply_at.hpp"
#include "models/futopt/amounts.hpp"

namespace sdk_core::models::futopt {

namespace {

// The fields a position and its legs share.
template <class Out>
void fill_shared(Out& out, hybrid_position::PositionInner& in) {
    out.date = std::move(in.date);
    out.branch_no = std::move(in.comp);
    out.account = std::move(in.sett);
    out.position_kind = in.coli;
    out.symbol = std::move(in.symb);
    out.expiry_date = std::move(in.exdt);
    out.strike_price = in.stpr;
    out.call_put = in.capu;
    out.buy_sell = in.losh;
    out.price = in.pric;
    out.orig_lots = in.lots;
    out.tradable_lot = in.polt;
    out.order_type = in.ortr;
    out.currency = std::move(in.curr);
    out.market_price = market_price_text(in.jocd1060, in.jocd360);
    out.initial_margin = amount(in.joco);
    out.maintenance_margin = amount(in.jocr500) - amount(in.jodr500);
    out.clearing_margin = amount(in.jocv500) - amount(in.jodv500);
    out.initial_margin_all_single = amount(in.joci500) - amount(in.jodi500);
    out.opt_value = amount(in.jodo1070) - amount(in.joco1070);
    out.opt_long_value = amount(in.jodo1070);
    out.opt_short_value = amount(in.joco1070);
    out.profit_or_loss = first_complete_difference(in.jodo1360, in.joco1360, in.jodo1060, in.joco1060);
    out.premium = amount(in.jodo70) - amount(in.joco70);
}

using LegsReader = schema::ListReader<schema::HiddenRecordReader<SpreadPosition, hybrid_position::PositionInner>>;

}  // namespace

SpreadPosition SpreadPosition::from_hidden(hybrid_position::PositionInner in) {
    SpreadPosition leg;
    fill_shared(leg, in);
    return leg;
}

HybridPosition HybridPosition::from_hidden(hybrid_position::PositionInner in) {
    HybridPosition position;
    position.is_spread = in.lino == 20;
    fill_shared(position, in);
    return position;
}

HybridPosition HybridPositionReader::read(const Json& element) {
    std::optional<std::vector<SpreadPosition>> legs;
    if (element.is_object()) {
        if (auto found = element.find("OBBPOSIT"); found != element.end()) legs = LegsReader::read(*found);
    }
    HybridPosition position = HybridPosition::from_hidden(schema::read_record<hybrid_position::PositionInner>(element));
    position.spreads = std::move(legs);
    return position;
}

boost::system::result<std::vector<HybridPosition>, domain::SdkError> parse_hybrid_positions(const Json& reply) {
    return domain::reply_at<std::vector<HybridPosition>, schema::ListReader<HybridPositionReader>>(
        reply, "/OBBPOSITS/OBBPOSITS", domain::WhenAbsent::Fails, domain::WhenUndecodable::OtherError);
}

}  // namespace sdk_core::models::futopt
