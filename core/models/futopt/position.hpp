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
// One position as the service sends it.
struct PositionInner {
    std::string date;
    std::string comp;
    std::string sett;
    std::int32_t coli = 0;
    std::string comm;
    std::string symb;
    std::string exdt;
    std::optional<double> stpr;
    std::optional<domain::CallPut> capu;
    domain::BSAction losh = domain::BSAction::UnDefined;
    std::optional<double> pric;
    std::int64_t lots = 0;
    std::int64_t polt = 0;
    std::optional<domain::FutOptOrderType> ortr;
    std::optional<std::string> curr500;
    std::optional<std::string> jocd360;
    std::optional<double> jodo360, joco360, jodo500, joco500, jocr500, jodr500, jocv500, jodv500, jodo1060, joco1060;
    std::optional<std::string> jocd1060;
    std::optional<double> jodo70, joco70;
};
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

    static Position from_hidden(position::PositionInner inner);
};

// The positions under "/OBBPOSITS/OBBPOSITS", in reply order; none there: EmptyTargetResponseError;
// a list that is no array, or a position that does not decode: OtherError with the decoder's text.
boost::system::result<std::vector<Position>, domain::SdkError> parse_single_positions(const Json& reply);

}  // namespace sdk_core::models::futopt

namespace sdk_core::schema {

template <>
struct Describe<models::futopt::SinglePositionRequest> {
    using record_type = models::futopt::SinglePositionRequest;
    static constexpr std::string_view name = "SinglePositionRequest";
    static constexpr auto fields = std::tuple{QEV_FIELD(qcategory), QEV_FIELD(lino), QEV_FIELD(polt),
                                              QEV_FIELD(polt1),     QEV_FIELD(dwel), QEV_FIELD(qlookup)};
};

// In the array form only strike, call/put and order type may be left off; as later positions
// have no such default, only an array of all 29 elements decodes.
template <>
struct Describe<models::futopt::position::PositionInner> {
    using record_type = models::futopt::position::PositionInner;
    static constexpr std::string_view name = "PositionInner";
    static constexpr auto fields = std::tuple{
        QEV_FIELD(date),
        QEV_FIELD(comp).read_with<domain::NumberAsString>(),
        QEV_FIELD(sett).read_with<domain::NumberAsString>(),
        QEV_FIELD(coli),
        QEV_FIELD(comm),
        QEV_FIELD(symb),
        QEV_FIELD(exdt).read_with<domain::NumberAsString>(),
        QEV_FIELD(stpr).read_with<domain::OptionalStrikePrice>().defaulted(nullptr),
        QEV_FIELD(capu).defaulted(nullptr),
        QEV_FIELD(losh),
        QEV_FIELD(pric),
        QEV_FIELD(lots),
        QEV_FIELD(polt),
        QEV_FIELD(ortr).defaulted(nullptr),
        QEV_FIELD(curr500),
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
    };
};

template <>
struct Describe<models::futopt::Position> {
    using record_type = models::futopt::Position;
    static constexpr std::string_view name = "Position";
    static constexpr FieldDefaults defaults{.keyed = false};
    static constexpr auto fields = std::tuple{
        QEV_FIELD(date),
        QEV_FIELD(branch_no),
        QEV_FIELD(account),
        QEV_FIELD(position_kind),
        QEV_FIELD(order_no),
        QEV_FIELD(symbol),
        QEV_FIELD(expiry_date),
        QEV_FIELD(strike_price),
        QEV_FIELD(call_put),
        QEV_FIELD(buy_sell),
        QEV_FIELD(price),
        QEV_FIELD(orig_lots),
        QEV_FIELD(tradable_lot),
        QEV_FIELD(order_type),
        QEV_FIELD(currency),
        QEV_FIELD(profit_or_loss),
        QEV_FIELD(market_price),
        QEV_FIELD(initial_margin),
        QEV_FIELD(maintenance_margin),
        QEV_FIELD(clearing_margin),
        QEV_FIELD(premium),
    };
};

}  // namespace sdk_core::schema
