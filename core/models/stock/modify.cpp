/*
 * Builders for the two order-change requests. Each one fixes asty to "1" and takes every other
 * field as given.
 */
#include "models/stock/modify.hpp"

#include <utility>

namespace sdk_core::models::stock {

ModifyPrice ModifyPrice::make(std::string txse, std::string order_no, std::string date, std::string stock_no,
                              domain::PriceType price_type, std::optional<std::string> new_price,
                              std::optional<domain::PriceType> new_price_type) {
    // Only a new price with no type gets Limit. With no new price, the type stays as passed, which
    // may be empty.
    if (!new_price_type && new_price) new_price_type = domain::PriceType::Limit;
    // Aggregate initialisation follows the field order, so the "1" for asty sits fourth, between
    // date and price_type.
    return ModifyPrice{std::move(txse), std::move(order_no), std::move(date),      "1",
                       price_type,      std::move(stock_no), std::move(new_price), new_price_type};
}

ModifyQuantity ModifyQuantity::make(std::string txse, std::string order_no, std::string date,
                                    domain::MarketType market_type, std::string stock_no, std::int64_t new_quantity) {
    return ModifyQuantity{std::move(txse), std::move(order_no), std::move(date), "1",
                          market_type,     std::move(stock_no), new_quantity};
}

}  // namespace sdk_core::models::stock
