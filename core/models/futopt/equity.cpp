/*
 * Turns the equity reply into public Equity records. parse_equity_list finds the list and decodes
 * each entry as EquityInner. It hands each entry to Equity::from_inner, which works the figures
 * out of the debit/credit amount pairs. Returning the entry as an Equity drops the raw amounts.
 */
#include "models/futopt/equity.hpp"

#include <utility>

#include "domain/reply_at.hpp"
#include "models/futopt/amounts.hpp"

namespace sdk_core::models::futopt {

Equity Equity::from_inner(EquityInner in) {
    // Writes go through this base reference into the entry itself, so returning it keeps both the
    // passed-through fields and the figures set below.
    Equity& e = in;
    e.yesterday_balance = amount(in.dbor0) - amount(in.cror0);
    e.today_balance = amount(in.dbor90) - amount(in.cror90);
    e.initial_margin = amount(in.cror500) - amount(in.dbor500);
    e.maintenance_margin = amount(in.crpr500) - amount(in.dbpr500);
    e.clearing_margin = amount(in.crvl500) - amount(in.dbvl500);
    e.today_equity = amount(in.dbor900) - amount(in.cror900);
    e.today_deposit = amount(in.dbor1);
    e.today_withdrawal = amount(in.cror1);
    // The fee adds two code pairs, each credit minus debit: cror14=30, dbor14=0, cror10=20,
    // dbor10=5 gives 30 + 15 = 45.
    e.today_trading_fee = (amount(in.cror14) - amount(in.dbor14)) + (amount(in.cror10) - amount(in.dbor10));
    e.today_trading_tax = amount(in.cror20) - amount(in.dbor20);
    e.receivable_premium = amount(in.dbor70);
    e.payable_premium = amount(in.cror70);
    // This uses figures already set above, so it must stay after both: today_equity 800 minus
    // initial_margin 300 gives 500.
    e.excess_margin = e.today_equity - e.initial_margin;
    e.available_margin = amount(in.dbor1000) - amount(in.cror1000);
    e.disgorgement = amount(in.cror1006);
    e.opt_pnl = amount(in.dbor1060) - amount(in.cror1060);
    e.opt_value = amount(in.dbor1070) - amount(in.cror1070);
    e.opt_long_value = amount(in.dbor1070);
    e.opt_short_value = amount(in.cror1070);
    e.fut_realized_pnl = amount(in.dbor60) - amount(in.cror60);
    e.fut_unrealized_pnl = amount(in.dbor360) - amount(in.cror360);
    e.buy_lot = amount(in.cror60001);
    e.sell_lot = amount(in.dbor60001);
    return in;  // the record without its wire-only fields
}

boost::system::result<std::vector<Equity>, domain::SdkError> parse_equity_list(const Json& reply) {
    using Reader = schema::ListReader<schema::WireRecordReader<&Equity::from_inner>>;
    // Each list element is decoded as EquityInner and then passed through Equity::from_inner.
    return domain::reply_at<std::vector<Equity>, Reader>(reply, "/CAFMAFUNS/CAFMAFUNS", domain::WhenAbsent::Fails,
                                                         domain::WhenUndecodable::OtherError);
}

}  // namespace sdk_core::models::futopt
