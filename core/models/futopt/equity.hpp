#pragma once
// Margin equity of a futures/options account: one entry per currency. The service sends debit and
// credit amounts ("db..."/"cr..." pairs); the public record holds their differences.
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <boost/system/result.hpp>

#include "domain/code_readers.hpp"
#include "domain/errors.hpp"
#include "schema/json.hpp"
#include "schema/record.hpp"

namespace sdk_core::models::futopt {

struct EquityRequest {
    std::string qcategory = "200";
    std::string bkma = "0";
    std::string qlookup = "1";
};

struct EquityInner;

struct Equity {
    std::string date;
    std::string branch_no;
    std::string account;
    std::string currency;
    double yesterday_balance = 0;
    double today_balance = 0;
    double initial_margin = 0;
    double maintenance_margin = 0;
    double clearing_margin = 0;
    double today_equity = 0;
    double today_deposit = 0;
    double today_withdrawal = 0;
    double today_trading_fee = 0;
    double today_trading_tax = 0;
    double receivable_premium = 0;
    double payable_premium = 0;
    double excess_margin = 0;
    double available_margin = 0;
    double disgorgement = 0;
    double opt_pnl = 0;
    double opt_value = 0;
    double opt_long_value = 0;
    double opt_short_value = 0;
    double fut_realized_pnl = 0;
    double fut_unrealized_pnl = 0;
    double buy_lot = 0;
    double sell_lot = 0;

    // The differences, each in its own direction; an absent amount counts as 0.
    static Equity from_inner(EquityInner inner);
};

// One entry of the reply, as the service sends it: what Equity keeps as it comes, and the amounts
// its figures come from.
struct EquityInner : Equity {
    std::optional<double> dbor0, cror0, dbor1, cror1, dbor10, cror10, dbor14, cror14, dbor20, cror20, dbor60, cror60,
        dbor70, cror70, dbor90, cror90, dbor360, cror360, dbor500, cror500, dbpr500, crpr500, dbvl500, crvl500, dbif500,
        crif500, dbor900, cror900, dbor1000, cror1000, dbvl1006, cror1006, dbor1060, cror1060, dbor1070, cror1070,
        dbor60001, cror60001;
};

// The entries under "/CAFMAFUNS/CAFMAFUNS", in reply order; none there: EmptyTargetResponseError;
// a list that is no array, or an entry that does not decode: OtherError with the decoder's text.
boost::system::result<std::vector<Equity>, domain::SdkError> parse_equity_list(const Json& reply);

}  // namespace sdk_core::models::futopt

namespace sdk_core::schema {

QEV_RECORD(models::futopt::EquityRequest, "EquityRequest", {QEV_FIELD(qcategory), QEV_FIELD(bkma), QEV_FIELD(qlookup)});

// Every position of the array form is required, the amounts included (null allowed).
QEV_RECORD(models::futopt::EquityInner, "EquityInner",
           {
               QEV_FIELD(date),
               QEV_FIELD(branch_no, "comp").read_with<domain::NumberAsString>(),
               QEV_FIELD(account, "sett").read_with<domain::NumberAsString>(),
               QEV_FIELD(currency, "curr"),
               QEV_FIELD(dbor0),
               QEV_FIELD(cror0),
               QEV_FIELD(dbor1),
               QEV_FIELD(cror1),
               QEV_FIELD(dbor10),
               QEV_FIELD(cror10),
               QEV_FIELD(dbor14),
               QEV_FIELD(cror14),
               QEV_FIELD(dbor20),
               QEV_FIELD(cror20),
               QEV_FIELD(dbor60),
               QEV_FIELD(cror60),
               QEV_FIELD(dbor70),
               QEV_FIELD(cror70),
               QEV_FIELD(dbor90),
               QEV_FIELD(cror90),
               QEV_FIELD(dbor360),
               QEV_FIELD(cror360),
               QEV_FIELD(dbor500),
               QEV_FIELD(cror500),
               QEV_FIELD(dbpr500),
               QEV_FIELD(crpr500),
               QEV_FIELD(dbvl500),
               QEV_FIELD(crvl500),
               QEV_FIELD(dbif500),
               QEV_FIELD(crif500),
               QEV_FIELD(dbor900),
               QEV_FIELD(cror900),
               QEV_FIELD(dbor1000),
               QEV_FIELD(cror1000),
               QEV_FIELD(dbvl1006),
               QEV_FIELD(cror1006),
               QEV_FIELD(dbor1060),
               QEV_FIELD(cror1060),
               QEV_FIELD(dbor1070),
               QEV_FIELD(cror1070),
               QEV_FIELD(dbor60001),
               QEV_FIELD(cror60001),
           });

QEV_RECORD(models::futopt::Equity, "Equity",
           {
               QEV_OPTIONS(.keyed = false),
               QEV_FIELD(date),
               QEV_FIELD(branch_no),
               QEV_FIELD(account),
               QEV_FIELD(currency),
               QEV_FIELD(yesterday_balance),
               QEV_FIELD(today_balance),
               QEV_FIELD(initial_margin),
               QEV_FIELD(maintenance_margin),
               QEV_FIELD(clearing_margin),
               QEV_FIELD(today_equity),
               QEV_FIELD(today_deposit),
               QEV_FIELD(today_withdrawal),
               QEV_FIELD(today_trading_fee),
               QEV_FIELD(today_trading_tax),
               QEV_FIELD(receivable_premium),
               QEV_FIELD(payable_premium),
               QEV_FIELD(excess_margin),
               QEV_FIELD(available_margin),
               QEV_FIELD(disgorgement),
               QEV_FIELD(opt_pnl),
               QEV_FIELD(opt_value),
               QEV_FIELD(opt_long_value),
               QEV_FIELD(opt_short_value),
               QEV_FIELD(fut_realized_pnl),
               QEV_FIELD(fut_unrealized_pnl),
               QEV_FIELD(buy_lot),
               QEV_FIELD(sell_lot),
           });

}  // namespace sdk_core::schema
