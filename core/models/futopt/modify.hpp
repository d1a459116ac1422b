#pragma once
// The price and lot changes of a futures/options order already placed. Python programs get them
// from the builders of the Futopt class, may change any field, and hand them back to be sent.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "domain/order_rows.hpp"
#include "domain/trading_enums.hpp"
#include "schema/record.hpp"

namespace sdk_core::models::futopt {

struct FutOptModifyPrice {
    std::string txse;
    std::string order_no;
    std::string date;
    std::string asty;
    domain::FutOptMarketType market_type = domain::FutOptMarketType::Future;  // batch items only
    domain::FutOptPriceType price_type = domain::FutOptPriceType::Limit;      // checked, never sent
    std::string stock_no;
    std::optional<std::string> new_price;
    std::optional<domain::FutOptPriceType> new_price_type;
};

struct FutOptModifyLot {
    std::string txse;
    std::string order_no;
    std::string date;
    std::string asty;
    domain::FutOptMarketType market_type = domain::FutOptMarketType::Future;  // batch items only
    std::string symbol;
    std::int64_t new_quantity = 0;
};

}  // namespace sdk_core::models::futopt

namespace sdk_core::schema {

// The keys are the body keys of a single change; fields without one are not sent.
QEV_RECORD(models::futopt::FutOptModifyPrice, "FutOptModifyPrice",
           {QEV_OPTIONS(.writable = true), modified_order<record_type>, QEV_FIELD(market_type).without_key(),
            price_change<record_type>});

QEV_RECORD(models::futopt::FutOptModifyLot, "FutOptModifyLot",
           {
               QEV_OPTIONS(.writable = true),
               modified_order<record_type>,
               QEV_FIELD(market_type).without_key(),
               QEV_FIELD(symbol, "symb").doc("商品代碼"),
               QEV_FIELD(new_quantity, "ttva").doc("異動後有效總量"),
           });

}  // namespace sdk_core::schema
