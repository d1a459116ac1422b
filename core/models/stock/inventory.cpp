/*
 * Turns the account reply's position list into Inventory records. Each element is first decoded as
 * InventoryInner, then its board-lot block is copied into the flat quantity and value fields
 * before the record is returned as a plain Inventory.
 */
#include "models/stock/inventory.hpp"

#include <utility>

#include "models/stock/account_reply.hpp"

namespace sdk_core::models::stock {

Inventory Inventory::from_inner(InventoryInner in) {
    const InventoryStock& lot = in.stock;
    in.lastday_qty = lot.fsda;
    in.buy_qty = lot.fsdo;
    in.buy_filled_qty = lot.fsdr;
    in.buy_value = lot.fsdm;
    in.today_qty = lot.fsdz;
    in.tradable_qty = lot.fsca;
    in.sell_qty = lot.fsco;
    in.sell_filled_qty = lot.fscr;
    in.sell_value = lot.fscm;
    // Any order type other than Stock resets the odd-lot block to a value-initialised
    // InventoryOdd, so its decoded figures are dropped.
    if (in.order_type != domain::OrderType::Stock) in.odd = InventoryOdd{};
    return in;  // the record without its board-lot block
}

boost::system::result<std::vector<Inventory>, domain::SdkError> parse_inventories(const Json& reply) {
    return member_list<InventoryResponse, schema::WireRecordReader<&Inventory::from_inner>>(reply,
                                                                                            "/XBBACCFSS/XBBACCFSS");
}

}  // namespace sdk_core::models::stock
