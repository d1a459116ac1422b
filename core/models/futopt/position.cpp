#include "models/futopt/position.hpp"

#include <utility>

#include "domain/reply_at.hpp"
#include "models/futopt/amounts.hpp"

namespace sdk_core::models::futopt {

Position Position::from_hidden(position::PositionInner in) {
    Position p;
    p.date = std::move(in.date);
    p.branch_no = std::move(in.comp);
    p.account = std::move(in.sett);
    p.position_kind = in.coli;
    p.order_no = std::move(in.comm);
    p.symbol = std::move(in.symb);
    p.expiry_date = std::move(in.exdt);
    p.strike_price = in.stpr;
    p.call_put = in.capu;
    p.buy_sell = in.losh;
    p.price = in.pric;
    p.orig_lots = in.lots;
    p.tradable_lot = in.polt;
    p.order_type = in.ortr;
    p.currency = std::move(in.curr500);
    p.profit_or_loss = first_complete_difference(in.jodo360, in.joco360, in.jodo1060, in.joco1060);
    p.market_price = market_price_text(in.jocd1060, in.jocd360);
    p.initial_margin = amount(in.joco500) - amount(in.jodo500);
    p.maintenance_margin = amount(in.jocr500) - amount(in.jodr500);
    p.clearing_margin = amount(in.jocv500) - amount(in.jodv500);
    p.premium = amount(in.jodo70) - amount(in.joco70);
    return p;
}

boost::system::result<std::vector<Position>, domain::SdkError> parse_single_positions(const Json& reply) {
    using Reader = schema::ListReader<schema::HiddenRecordReader<Position, position::PositionInner>>;
    return domain::reply_at<std::vector<Position>, Reader>(reply, "/OBBPOSITS/OBBPOSITS", domain::WhenAbsent::Fails,
                                                           domain::WhenUndecodable::OtherError);
}

}  // namespace sdk_core::models::futopt
