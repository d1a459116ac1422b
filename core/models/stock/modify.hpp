#pragma once
// The price and quantity changes of a stock order already placed. Python programs get them from
// the builders of the Stock class, may change any field, and hand them back to be sent.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "domain/trading_enums.hpp"
#include "schema/record.hpp"

namespace sdk_core::models::stock {

struct ModifyPrice {
    std::string txse;
    std::string order_no;
    std::string date;
    std::string asty;
    domain::PriceType price_type = domain::PriceType::Limit;  // checked, never sent
    std::string stock_no;
    std::optional<std::string> new_price;
    std::optional<domain::PriceType> new_price_type;

    // asty "1"; a new price without a price type is a limit price.
    static ModifyPrice make(std::string txse, std::string order_no, std::string date, std::string stock_no,
                            domain::PriceType price_type, std::optional<std::string> new_price,
                            std::optional<domain::PriceType> new_price_type);
};

struct ModifyQuantity {
    std::string txse;
    std::string order_no;
    std::string date;
    std::string asty;
    domain::MarketType market_type = domain::MarketType::Common;  // checked, never sent
    std::string stock_no;
    std::int64_t new_quantity = 0;

    // asty "1".
    static ModifyQuantity make(std::string txse, std::string order_no, std::string date, domain::MarketType market_type,
                               std::string stock_no, std::int64_t new_quantity);
};

}  // namespace sdk_core::models::stock

namespace sdk_core::schema {

// The keys are the body keys of a single change; fields without one are not sent.
template <>
struct Describe<models::stock::ModifyPrice> {
    using record_type = models::stock::ModifyPrice;
    static constexpr std::string_view name = "ModifyPrice";
    static constexpr FieldDefaults defaults{.writable = true};
    static constexpr auto fields = std::tuple{
        QEV_FIELD(txse).doc("委託單號"),
        QEV_FIELD(order_no, "comm").doc("委託書號"),
        QEV_FIELD(date).doc("日期"),
        QEV_FIELD(asty).doc("資產類別"),
        QEV_FIELD(price_type).without_key(),
        QEV_FIELD(stock_no, "symb").doc("商品代碼"),
        QEV_FIELD(new_price, "ttra").doc("異動後有效價格"),
        QEV_FIELD(new_price_type, "ttpt").doc("價格別異動"),
    };
};

template <>
struct Describe<models::stock::ModifyQuantity> {
    using record_type = models::stock::ModifyQuantity;
    static constexpr std::string_view name = "ModifyQuantity";
    static constexpr FieldDefaults defaults{.writable = true};
    static constexpr auto fields = std::tuple{
        QEV_FIELD(txse).doc("委託單號"),
        QEV_FIELD(order_no, "comm").doc("委託書號"),
        QEV_FIELD(date).doc("日期"),
        QEV_FIELD(asty).doc("資產類別"),
        QEV_FIELD(market_type).without_key(),
        QEV_FIELD(stock_no, "symb").doc("商品代碼"),
        QEV_FIELD(new_quantity, "ttva").doc("異動後有效總量"),
    };
};

}  // namespace sdk_core::schema
