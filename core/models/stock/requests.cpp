/*
 * Writes the bodies of the four batch requests by hand. Each item of a batch becomes a group of
 * keys numbered by its 1-based position in the list. The order batch sets its own oxtp and writes
 * each order's fields. The quantity, price and cancel batches first write the shared constants
 * through batch_change_header, then each item's sequence number and any new value. Each writer
 * returns an empty WriteResult on success; only the price batch can refuse an item.
 */
#include "models/stock/requests.hpp"

namespace sdk_core::schema {

using namespace models::stock;

namespace {

// The constants that the three batch changes write over the common block.
void batch_change_header(Json& body, std::string_view oxtp) {
    body["_oxtp"] = oxtp;
    body["domn"] = "1";
    body["sbdm"] = "0";
    body["lino"] = "0";
    body["sess"] = "0";
}

}  // namespace

// Neither the orders' oxtp nor their date is sent; a missing session is sent as "0".
WriteResult BodyWriter<BatchOrderRequest>::write(const BatchOrderRequest& rec, Json& body) {
    body["_oxtp"] = "10";
    // n starts at 0 and is raised before use, so the first order's keys end in 1; three orders
    // give lino1, lino2 and lino3.
    std::size_t n = 0;
    for (const auto& order : rec.orders) {
        ++n;
        body[numbered("lino", n)] = wire_value(order.market_type);
        body[numbered("sess", n)] = order.sess.value_or("0");
        body[numbered("losh", n)] = wire_value(order.buy_sell);
        body[numbered("symb", n)] = order.stock_no;
        body[numbered("txpt", n)] = wire_value(order.price_type);
        // An absent price is written as an explicit JSON null rather than left out, matching the
        // write_null in Order's field table.
        body[numbered("txpr", n)] = order.price ? Json(*order.price) : Json(nullptr);
        body[numbered("txsh", n)] = order.quantity;
        body[numbered("txcn", n)] = wire_value(order.time_in_force);
        body[numbered("txtr", n)] = wire_value(order.order_type);
        if (order.user_def) body[numbered("clor", n)] = *order.user_def;
    }
    return {};
}

WriteResult BodyWriter<BatchModifyQuantityRequest>::write(const BatchModifyQuantityRequest& rec, Json& body) {
    batch_change_header(body, "20");
    std::size_t n = 0;
    for (const auto& item : rec.orders) {
        ++n;
        body[numbered("txse", n)] = item.txse;
        body[numbered("ttva", n)] = item.new_quantity;
    }
    return {};
}

WriteResult BodyWriter<BatchModifyPriceRequest>::write(const BatchModifyPriceRequest& rec, Json& body) {
    batch_change_header(body, "15");
    std::size_t n = 0;
    for (const auto& item : rec.orders) {
        ++n;
        // The check runs inside the loop, so earlier items are already in body when the error
        // returns; if the second of three items has neither value, body keeps txse1 and nothing
        // after it.
        if (!item.new_price && !item.new_price_type)
            return WriteResult(boost::system::in_place_error, "modify price must use new_price");
        body[numbered("txse", n)] = item.txse;
        if (item.new_price) body[numbered("ttra", n)] = *item.new_price;
        if (item.new_price_type) body[numbered("ttpt", n)] = wire_value(*item.new_price_type);
    }
    return {};
}

// Only the sequence number of each order result is sent.
WriteResult BodyWriter<BatchCancelRequest>::write(const BatchCancelRequest& rec, Json& body) {
    batch_change_header(body, "30");
    std::size_t n = 0;
    // The ++n inside the call numbers the keys from 1, as in the other loops.
    for (const auto& result : rec.orders) body[numbered("txse", ++n)] = result.seq_no;
    return {};
}

}  // namespace sdk_core::schema
