#include "models/stock/inventory.hpp"

#include <utility>

#include "models/stock/account_reply.hpp"

namespace sdk_core::models::stock {

Inventory Inventory::from_hidden(InventoryInner inner) {
    const InventoryStock& lot = inner.stock;
    const bool keeps_odd = inner.fsno == domain::OrderType::Stock;
    return {std::move(inner.date),
            std::move(inner.ptid),
            std::move(inner.comp),
            std::move(inner.symb),
            inner.fsno,
            lot.fsda,
            lot.fsdo,
            lot.fsdr,
            lot.fsdm,
            lot.fsdz,
            lot.fsca,
            lot.fsco,
            lot.fscr,
            lot.fscm,
            keeps_odd ? inner.odd : InventoryOdd{}};
}

boost::system::result<std::vector<Inventory>, domain::SdkError> parse_inventories(const Json& reply) {
    return member_list<InventoryResponse, schema::HiddenRecordReader<Inventory, InventoryInner>>(
        reply, "/XBBACCFSS/XBBACCFSS");
}

}  // namespace sdk_core::models::stock
