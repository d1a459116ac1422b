#pragma once
// A futures/options order as a Python program writes it; a second leg makes it a spread order.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "domain/trading_enums.hpp"
#include "schema/record.hpp"

namespace sdk_core::models::futopt {

struct FutOptOrder {
    domain::Oxtp oxtp = domain::Oxtp::NewOrder;
    domain::FutOptMarketType market_type = domain::FutOptMarketType::Future;
    std::string date;
    domain::BSAction buy_sell = domain::BSAction::Buy;
    std::string symbol;
    std::string market;
    domain::FutOptPriceType price_type = domain::FutOptPriceType::Limit;
    std::optional<std::string> price;
    std::optional<std::int64_t> lot;
    domain::TimeInForce time_in_force = domain::TimeInForce::ROD;
    domain::FutOptOrderType order_type = domain::FutOptOrderType::New;
    std::optional<std::string> symbol2;
    std::optional<domain::BSAction> buy_sell2;
    std::optional<std::string> user_def;

    // A new order: NewOrder on "TAIMEX", dated with today's local date as "%Y%m%d". Nothing is
    // checked here; placement checks the order.
    static FutOptOrder make(domain::FutOptMarketType market_type, domain::FutOptPriceType price_type,
                            domain::TimeInForce time_in_force, domain::FutOptOrderType order_type,
                            domain::BSAction buy_sell, std::string symbol, std::optional<domain::BSAction> buy_sell2,
                            std::optional<std::string> symbol2, std::optional<std::int64_t> lot,
                            std::optional<std::string> price, std::optional<std::string> user_def);
};

}  // namespace sdk_core::models::futopt

namespace sdk_core::schema {

// The placements log it with its values as str() shows them.
QEV_RECORD(models::futopt::FutOptOrder, "FutOptOrder",
           {
               QEV_OPTIONS(.keyed = false, .bare_in_logs = true),
               QEV_FIELD(oxtp).doc("交易類別"),
               QEV_FIELD(market_type).doc("盤別"),
               QEV_FIELD(date).doc("日期"),
               QEV_FIELD(buy_sell).doc("買賣別"),
               QEV_FIELD(symbol).doc("商品代碼"),
               QEV_FIELD(market),
               QEV_FIELD(price_type).doc("價格別"),
               QEV_FIELD(price).doc("價格"),
               QEV_FIELD(lot).doc("股/口數"),
               QEV_FIELD(time_in_force).doc("ROD/FOK/IOC"),
               QEV_FIELD(order_type).doc("交易別"),
               QEV_FIELD(symbol2).doc("second callput"),
               QEV_FIELD(buy_sell2).doc("second buy_sell"),
               QEV_FIELD(user_def).doc("用戶端編號"),
           });

}  // namespace sdk_core::schema
