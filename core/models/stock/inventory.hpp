#pragma once
// The stock inventory reply: one position per element of "/XBFTXACC/XBBACCFSS/XBBACCFSS", its
// board-lot and odd-lot figures standing flattened among the position's own keys.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <boost/system/result.hpp>

#include "domain/code_readers.hpp"
#include "domain/errors.hpp"
#include "domain/shared_records.hpp"
#include "domain/trading_enums.hpp"
#include "schema/json.hpp"
#include "schema/record.hpp"

namespace sdk_core::models::stock {

using domain::shared::InventoryOdd;
using domain::shared::InventoryStock;

struct InventoryInner;

struct Inventory {
    std::string date;
    std::string account;
    std::string branch_no;
    std::string stock_no;
    domain::OrderType order_type = domain::OrderType::UnDefined;
    std::int32_t lastday_qty = 0;
    std::int32_t buy_qty = 0;
    std::int32_t buy_filled_qty = 0;
    std::int32_t buy_value = 0;
    std::int32_t today_qty = 0;
    std::int32_t tradable_qty = 0;
    std::int32_t sell_qty = 0;
    std::int32_t sell_filled_qty = 0;
    std::int32_t sell_value = 0;
    InventoryOdd odd;

    // The board-lot figures from their block; odd lots are kept for plain stock holdings only,
    // other order types show zeros.
    static Inventory from_inner(InventoryInner inner);
};

// One position as the service sends it; read from an object only: what Inventory keeps as it
// comes (its odd-lot block among them), and the board-lot block.
struct InventoryInner : Inventory {
    InventoryStock stock;
};

// The whole reply; its member is looked into by the query.
struct InventoryResponse {
    std::optional<Json> member;
};

// The positions, in reply order; no member or no list inside it is an empty list.
boost::system::result<std::vector<Inventory>, domain::SdkError> parse_inventories(const Json& reply);

}  // namespace sdk_core::models::stock

namespace sdk_core::schema {

QEV_RECORD(models::stock::InventoryInner, "InventoryInner",
           {
               QEV_OPTIONS(.found_text = FoundText::AccountReply),
               QEV_FIELD(date),
               QEV_FIELD(account, "ptid"),
               QEV_FIELD(branch_no, "comp").read_with<domain::NumberAsString>(),
               QEV_FIELD(stock_no, "symb"),
               QEV_FIELD(order_type, "fsno"),
               QEV_FLATTEN(stock),
               QEV_FLATTEN(odd),
           });

QEV_RECORD(models::stock::Inventory, "Inventory",
           {
               QEV_OPTIONS(.keyed = false),
               QEV_FIELD(date),
               QEV_FIELD(account),
               QEV_FIELD(branch_no),
               QEV_FIELD(stock_no),
               QEV_FIELD(order_type),
               QEV_FIELD(lastday_qty),
               QEV_FIELD(buy_qty),
               QEV_FIELD(buy_filled_qty),
               QEV_FIELD(buy_value),
               QEV_FIELD(today_qty),
               QEV_FIELD(tradable_qty),
               QEV_FIELD(sell_qty),
               QEV_FIELD(sell_filled_qty),
               QEV_FIELD(sell_value),
               QEV_FIELD(odd),
           });

QEV_RECORD(models::stock::InventoryResponse, "InventoryResponse",
           {QEV_OPTIONS(.found_text = FoundText::AccountReply), QEV_FIELD(member, "XBFTXACC")});

}  // namespace sdk_core::schema
