#pragma once
// The margin that one futures/options order would need, as the service estimates it.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include <boost/system/result.hpp>

#include "domain/errors.hpp"
#include "domain/trading_enums.hpp"
#include "models/futopt/requests.hpp"
#include "schema/json.hpp"
#include "schema/record.hpp"

namespace sdk_core::models::futopt {

// The order whose margin is asked for, as the estimate sends it: the legs only (no price, price
// type, time in force, order type or user-defined field), a night market as its day one.
struct EstimateMarginRequest {
    domain::Oxtp oxtp = domain::Oxtp::EstimateMargin;
    domain::FutOptMarketType market_type = domain::FutOptMarketType::Future;
    domain::BSAction buy_sell = domain::BSAction::Buy;
    std::string symbol;
    std::string market;
    std::string expired_date;
    std::optional<std::int64_t> lot;  // null when absent
    std::optional<domain::CallPut> call_put;
    std::optional<std::string> exercise_price;
    std::optional<std::string> second_symbol;
    std::optional<domain::CallPut> second_call_put;
    std::optional<std::string> second_exercise_price;
    std::optional<std::string> second_expired_date;
    std::optional<domain::BSAction> second_buy_sell;

    // From an order already checked, split and completed from the symbol maps.
    static EstimateMarginRequest from_order(FutOptOrderRecord order);
};

struct EstimateMarginInner;

struct EstimateMargin {
    std::string date;
    std::string currency;
    double estimate_margin = 0;

    // "joco500" minus "jodo500", an absent amount counting as 0.
    static EstimateMargin from_inner(EstimateMarginInner inner);
};

// The estimate as the service sends it: date and currency as they come, and the two amounts.
struct EstimateMarginInner : EstimateMargin {
    std::optional<double> joco500;
    std::optional<double> jodo500;
};

// The estimate under "/XBFTXACC"; none there: EmptyTargetResponseError; one that does not decode:
// OtherError with the decoder's text.
boost::system::result<EstimateMargin, domain::SdkError> parse_estimate_margin(const Json& reply);

}  // namespace sdk_core::models::futopt

namespace sdk_core::schema {

QEV_RECORD(models::futopt::EstimateMarginRequest, "EstimateMarginRequest",
           {
               QEV_FIELD(oxtp, "_oxtp"),
               QEV_FIELD(market_type, "lino"),
               QEV_FIELD(buy_sell, "losh"),
               QEV_FIELD(symbol, "symb"),
               QEV_FIELD(market, "mark"),
               QEV_FIELD(expired_date, "exdt"),
               QEV_FIELD(lot, "txsh").write_null(),
               option_legs<record_type>,
           });

QEV_RECORD(models::futopt::EstimateMarginInner, "EstimateMarginInner",
           {QEV_FIELD(date), QEV_FIELD(currency, "curr"), QEV_FIELD(joco500), QEV_FIELD(jodo500)});

QEV_RECORD(models::futopt::EstimateMargin, "EstimateMargin",
           {QEV_OPTIONS(.keyed = false), QEV_FIELD(date), QEV_FIELD(currency), QEV_FIELD(estimate_margin)});

}  // namespace sdk_core::schema
