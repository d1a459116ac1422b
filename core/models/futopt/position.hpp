#pragma once
// Single positions of a futures/options account, one record per position.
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

struct SinglePositionRequest {
    std::string qcategory = "100";
    std::int32_t lino = 0;
    std::int32_t polt = 1;
    std::int32_t polt1 = 99999;
    std::int32_t dwel = 4;
    std::int32_t qlookup = 31;
};

namespace position {
struct PositionInner;
}  // namespace position

struct Position {
    std::string date;
    std::string branch_no;
    std::string account;
    std::int32_t position_kind = 0;
    std::string order_no;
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
    double profit_or_loss = 0;
    std::string market_price;
    double initial_margin = 0;
    double maintenance_margin = 0;
    double clearing_margin = 0;
    double premium = 0;

    // The figures, from the service's debit and credit amounts.
    static Position from_inner(position::PositionInner inner);
};

namespace position {
// One position as the service sends it: what Position keeps as it comes, and the amounts its
// figures come from.
struct PositionInner : Position {
    std::optional<std::string> jocd360;
    std::optional<double> jodo360, joco360, jodo500, joco500, jocr500, jodr500, jocv500, jodv500, jodo1060, joco1060;
    std::optional<std::string> jocd1060;
    std::optional<double> jodo70, joco70;
};
}  // namespace position

// The positions under "/OBBPOSITS/OBBPOSITS", in reply order; none there: EmptyTargetResponseError;
// a list that is no array, or a position that does not decode: OtherError with the decoder's text.
boost::system::result<std::vector<Position>, domain::SdkError> parse_single_positions(const Json& reply);

}  // namespace sdk_core::models::futopt

namespace sdk_core::schema {

QEV_RECORD(models::futopt::SinglePositionRequest, "SinglePositionRequest",
           {QEV_FIELD(qcategory), QEV_FIELD(lino), QEV_FIELD(polt), QEV_FIELD(polt1), QEV_FIELD(dwel),
            QEV_FIELD(qlookup)});

// In the array form only strike, call/put and order type may be left off; as later positions
// have no such default, only an array of all 29 elements decodes.
QEV_RECORD(models::futopt::position::PositionInner, "PositionInner",
           {
               QEV_FIELD(date),
               QEV_FIELD(branch_no, "comp").read_with<domain::NumberAsString>(),
               QEV_FIELD(account, "sett").read_with<domain::NumberAsString>(),
               QEV_FIELD(position_kind, "coli"),
               QEV_FIELD(order_no, "comm"),
               QEV_FIELD(symbol, "symb"),
               QEV_FIELD(expiry_date, "exdt").read_with<domain::NumberAsString>(),
               QEV_FIELD(strike_price, "stpr").read_with<domain::OptionalStrikePrice>().defaulted(nullptr),
               QEV_FIELD(call_put, "capu").defaulted(nullptr),
               QEV_FIELD(buy_sell, "losh"),
               QEV_FIELD(price, "pric"),
               QEV_FIELD(orig_lots, "lots"),
               QEV_FIELD(tradable_lot, "polt"),
               QEV_FIELD(order_type, "ortr").defaulted(nullptr),
               QEV_FIELD(currency, "curr500"),
               QEV_FIELD(jocd360),
               QEV_FIELD(jodo360),
               QEV_FIELD(joco360),
               QEV_FIELD(jodo500),
               QEV_FIELD(joco500),
               QEV_FIELD(jocr500),
               QEV_FIELD(jodr500),
               QEV_FIELD(jocv500),
               QEV_FIELD(jodv500),
               QEV_FIELD(jodo1060),
               QEV_FIELD(joco1060),
               QEV_FIELD(jocd1060),
               QEV_FIELD(jodo70),
               QEV_FIELD(joco70),
           });

QEV_RECORD(
    models::futopt::Position, "Position",
    {
        QEV_OPTIONS(.keyed = false), QEV_FIELD(date),         QEV_FIELD(branch_no),      QEV_FIELD(account),
        QEV_FIELD(position_kind),    QEV_FIELD(order_no),     QEV_FIELD(symbol),         QEV_FIELD(expiry_date),
        QEV_FIELD(strike_price),     QEV_FIELD(call_put),     QEV_FIELD(buy_sell),       QEV_FIELD(price),
        QEV_FIELD(orig_lots),        QEV_FIELD(tradable_lot), QEV_FIELD(order_type),     QEV_FIELD(currency),
        QEV_FIELD(profit_or_loss),   QEV_FIELD(market_price), QEV_FIELD(initial_margin), QEV_FIELD(maintenance_margin),
        QEV_FIELD(clearing_margin),  QEV_FIELD(premium),
    });

}  // namespace sdk_core::schema
