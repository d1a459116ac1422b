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
// One position or leg as the service sends it.
struct PositionInner {
    std::string date;
    std::string comp;
    std::string sett;
    std::int32_t lino = 0;
    std::int32_t coli = 0;
    std::string symb;
    std::string exdt;
    std::optional<double> stpr;
    std::optional<domain::CallPut> capu;
    domain::BSAction losh = domain::BSAction::UnDefined;
    std::optional<double> pric;
    std::int64_t lots = 0;
    std::int64_t polt = 0;
    std::optional<domain::FutOptOrderType> ortr;
    std::optional<std::string> curr;
    std::optional<double> joco;
    std::optional<std::string> jocd360;
    std::optional<double> jocr500, jodr500, jocv500, jodv500, joci500, jodi500, jodo1060, joco1060, jodo1070, joco1070;
    std::optional<std::string> jocd1060;
    std::optional<double> jodo1360, joco1360, jodo70, joco70;
};
}  // namespace hybrid_position

// One leg of a spread.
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

    static SpreadPosition from_hidden(hybrid_position::PositionInner inner);
};

struct HybridPosition {
    std::string date;
    std::string branch_no;
    std::string account;
    bool is_spread = false;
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
    std::optional<std::vector<SpreadPosition>> spreads;

    // Without legs: `spreads` stays absent.
    static HybridPosition from_hidden(hybrid_position::PositionInner inner);
};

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

template <>
struct Describe<models::futopt::HybridPositionRequest> {
    using record_type = models::futopt::HybridPositionRequest;
    static constexpr std::string_view name = "HybridPositionRequest";
    static constexpr auto fields = std::tuple{QEV_FIELD(qcategory)};
};

template <>
struct Describe<models::futopt::hybrid_position::PositionInner> {
    using record_type = models::futopt::hybrid_position::PositionInner;
    static constexpr std::string_view name = "PositionInner";
    static constexpr auto fields = std::tuple{
        QEV_FIELD(date),
        QEV_FIELD(comp).read_with<domain::NumberAsString>(),
        QEV_FIELD(sett).read_with<domain::NumberAsString>(),
        QEV_FIELD(lino),
        QEV_FIELD(coli),
        QEV_FIELD(symb),
        QEV_FIELD(exdt).read_with<domain::NumberAsString>(),
        QEV_FIELD(stpr).read_with<domain::OptionalStrikePrice>(),
        QEV_FIELD(capu),
        QEV_FIELD(losh),
        QEV_FIELD(pric),
        QEV_FIELD(lots),
        QEV_FIELD(polt),
        QEV_FIELD(ortr),
        QEV_FIELD(curr),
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
    };
};

template <>
struct Describe<models::futopt::SpreadPosition> {
    using record_type = models::futopt::SpreadPosition;
    static constexpr std::string_view name = "SpreadPosition";
    static constexpr FieldDefaults defaults{.keyed = false};
    static constexpr auto fields = std::tuple{
        QEV_FIELD(date),
        QEV_FIELD(branch_no),
        QEV_FIELD(account),
        QEV_FIELD(position_kind),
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
        QEV_FIELD(market_price),
        QEV_FIELD(initial_margin),
        QEV_FIELD(maintenance_margin),
        QEV_FIELD(clearing_margin),
        QEV_FIELD(initial_margin_all_single),
        QEV_FIELD(opt_value),
        QEV_FIELD(opt_long_value),
        QEV_FIELD(opt_short_value),
        QEV_FIELD(profit_or_loss),
        QEV_FIELD(premium),
    };
};

template <>
struct Describe<models::futopt::HybridPosition> {
    using record_type = models::futopt::HybridPosition;
    static constexpr std::string_view name = "HybridPosition";
    static constexpr FieldDefaults defaults{.keyed = false};
    static constexpr auto fields = std::tuple{
        QEV_FIELD(date),
        QEV_FIELD(branch_no),
        QEV_FIELD(account),
        QEV_FIELD(is_spread),
        QEV_FIELD(position_kind),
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
        QEV_FIELD(market_price),
        QEV_FIELD(initial_margin),
        QEV_FIELD(maintenance_margin),
        QEV_FIELD(clearing_margin),
        QEV_FIELD(initial_margin_all_single),
        QEV_FIELD(opt_value),
        QEV_FIELD(opt_long_value),
        QEV_FIELD(opt_short_value),
        QEV_FIELD(profit_or_loss),
        QEV_FIELD(premium),
        QEV_FIELD(spreads),
    };
};

}  // namespace sdk_core::schema
