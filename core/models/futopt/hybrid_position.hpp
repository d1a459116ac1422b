#pragma once
// Positions with spreads shown as such: each position of the reply may carry its legs under
// "OBBPOSIT". Positions and legs share one wire layout.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <boost/system/result.hpp>

#include "domain/code_readers.hpp"
#include "domain/errors.hpp"
#include "domain/trading_enums.hpp"
#include "schema/json.hpp"
#include "schema/record.hpp"

namespace sdk_core::models::futopt {

struct HybridPositionRequest {
    std::string qcategory = "800";
};

namespace hybrid_position {
struct PositionInner;
}  // namespace hybrid_position

// One leg of a spread, and what a position shares with its legs.
struct SpreadPosition {
    std::string date;
    std::string branch_no;
    std::string account;
    std::int32_t position_kind = 0;
    std::string symbol;
    std::string expiry_date;
    std::optional<double> strike_price;
    std::optional<domain::CallPut> call_put;
    domain::BSAction buy_sell = domain::BSAction::UnDefined;
    std::optional<double> price;
    std::int64_t orig_lots = 0;
    std::int64_t tradable_lot = 0;
    std::optional<domain::FutOptOrderType> order_type;
    std::optional<std::string> currency;
    std::string market_price;
    double initial_margin = 0;
    double maintenance_margin = 0;
    double clearing_margin = 0;
    double initial_margin_all_single = 0;
    double opt_value = 0;
    double opt_long_value = 0;
    double opt_short_value = 0;
    double profit_or_loss = 0;
    double premium = 0;

    // The figures, from the service's debit and credit amounts.
    static SpreadPosition from_inner(hybrid_position::PositionInner inner);
};

// A position: the fields of a leg, whether it is a spread, and its legs.
struct HybridPosition : SpreadPosition {
    bool is_spread = false;
    std::optional<std::vector<SpreadPosition>> spreads;

    // Without legs: `spreads` stays absent.
    static HybridPosition from_inner(hybrid_position::PositionInner inner);
};

namespace hybrid_position {
// One position or leg as the service sends it: what SpreadPosition keeps as it comes, the line
// code that tells a spread, and the amounts the figures come from.
struct PositionInner : SpreadPosition {
    std::int32_t lino = 0;
    std::optional<double> joco;
    std::optional<std::string> jocd360;
    std::optional<double> jocr500, jodr500, jocv500, jodv500, joci500, jodi500, jodo1060, joco1060, jodo1070, joco1070;
    std::optional<std::string> jocd1060;
    std::optional<double> jodo1360, joco1360, jodo70, joco70;
};
}  // namespace hybrid_position

// One element of the position list: its "OBBPOSIT" legs first (in an object element), then the
// element itself; the first failure is the element's.
struct HybridPositionReader {
    using value_type = HybridPosition;
    static HybridPosition read(const Json& element);
};

// The positions under "/OBBPOSITS/OBBPOSITS", in reply order; none there: EmptyTargetResponseError;
// a list or leg list that is no array, or a position or leg that does not decode: OtherError with
// the decoder's text.
boost::system::result<std::vector<HybridPosition>, domain::SdkError> parse_hybrid_positions(const Json& reply);

}  // namespace sdk_core::models::futopt

namespace sdk_core::schema {

QEV_RECORD(models::futopt::HybridPositionRequest, "HybridPositionRequest", {QEV_FIELD(qcategory)});

QEV_RECORD(models::futopt::hybrid_position::PositionInner, "PositionInner",
           {
               QEV_FIELD(date),
               QEV_FIELD(branch_no, "comp").read_with<domain::NumberAsString>(),
               QEV_FIELD(account, "sett").read_with<domain::NumberAsString>(),
               QEV_FIELD(lino),
               QEV_FIELD(position_kind, "coli"),
               QEV_FIELD(symbol, "symb"),
               QEV_FIELD(expiry_date, "exdt").read_with<domain::NumberAsString>(),
               QEV_FIELD(strike_price, "stpr").read_with<domain::OptionalStrikePrice>(),
               QEV_FIELD(call_put, "capu"),
               QEV_FIELD(buy_sell, "losh"),
               QEV_FIELD(price, "pric"),
               QEV_FIELD(orig_lots, "lots"),
               QEV_FIELD(tradable_lot, "polt"),
               QEV_FIELD(order_type, "ortr"),
               QEV_FIELD(currency, "curr"),
               QEV_FIELD(joco),
               QEV_FIELD(jocd360),
               QEV_FIELD(jocr500),
               QEV_FIELD(jodr500),
               QEV_FIELD(jocv500),
               QEV_FIELD(jodv500),
               QEV_FIELD(joci500),
               QEV_FIELD(jodi500),
               QEV_FIELD(jodo1060),
               QEV_FIELD(joco1060),
               QEV_FIELD(jodo1070),
               QEV_FIELD(joco1070),
               QEV_FIELD(jocd1060),
               QEV_FIELD(jodo1360),
               QEV_FIELD(joco1360),
               QEV_FIELD(jodo70),
               QEV_FIELD(joco70),
           });

QEV_ROWS(leg_identity,  // a position and its legs begin alike
         {QEV_FIELD(date), QEV_FIELD(branch_no), QEV_FIELD(account)});

QEV_ROWS(leg_figures,  // and go on alike after a position's spread flag
         {
             QEV_FIELD(position_kind),   QEV_FIELD(symbol),
             QEV_FIELD(expiry_date),     QEV_FIELD(strike_price),
             QEV_FIELD(call_put),        QEV_FIELD(buy_sell),
             QEV_FIELD(price),           QEV_FIELD(orig_lots),
             QEV_FIELD(tradable_lot),    QEV_FIELD(order_type),
             QEV_FIELD(currency),        QEV_FIELD(market_price),
             QEV_FIELD(initial_margin),  QEV_FIELD(maintenance_margin),
             QEV_FIELD(clearing_margin), QEV_FIELD(initial_margin_all_single),
             QEV_FIELD(opt_value),       QEV_FIELD(opt_long_value),
             QEV_FIELD(opt_short_value), QEV_FIELD(profit_or_loss),
             QEV_FIELD(premium),
         });

QEV_RECORD(models::futopt::SpreadPosition, "SpreadPosition",
           {QEV_OPTIONS(.keyed = false), leg_identity<record_type>, leg_figures<record_type>});

QEV_RECORD(models::futopt::HybridPosition, "HybridPosition",
           {QEV_OPTIONS(.keyed = false), leg_identity<record_type>, QEV_FIELD(is_spread), leg_figures<record_type>,
            QEV_FIELD(spreads)});

}  // namespace sdk_core::schema
