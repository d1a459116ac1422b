/*
 * Builds the bodies of the futures/options order queries and batch operations. today and for_range
 * fill the order-result query, and the BodyWriter specialisations write each batch as numbered key
 * groups per item. Each writer sets its own "_oxtp" code. The change and cancel batches also take
 * the local date through a fork gate at write time.
 */
#include "models/futopt/requests.hpp"

#include <chrono>
#include <utility>

#include "clock/clock.hpp"
#include "runtime/fork_gate.hpp"

namespace sdk_core::models::futopt {

using domain::FutOptMarketType;

namespace {

constexpr std::chrono::seconds trading_offset{8 * 3600};
constexpr int night_session_end_hour = 5;

// A given market returns nullopt, so only market_type's single "lino" is sent; without one, all
// four market codes are.
std::optional<std::vector<std::int32_t>> all_markets(std::optional<FutOptMarketType> market_type) {
    if (market_type) return std::nullopt;
    return std::vector<std::int32_t>{1, 2, 31, 32};
}

// A batch is written on its caller's thread, which has let go of the interpreter lock, and the C
// library's time-zone lock is one that a fork does not reset: a fork waits for the local date.
std::string batch_date() { return runtime::outside_forks(&clock::local_date_compact); }

}  // namespace

// The switch names every enumerator and has no default, so a new market type shows up here instead
// of silently taking the empty code.
std::string_view batch_item_market_code(FutOptMarketType market_type) {
    switch (market_type) {
        case FutOptMarketType::Future:
            return "1";
        case FutOptMarketType::Option:
            return "2";
        case FutOptMarketType::FutureNight:
            return "31";
        case FutOptMarketType::OptionNight:
            return "32";
        case FutOptMarketType::UnSupported:
        case FutOptMarketType::UnDefined:
            break;
    }
    return "";
}

FutOptOrderResultRequest FutOptOrderResultRequest::today(std::optional<FutOptMarketType> market_type,
                                                         std::optional<std::string> verb) {
    auto instant = clock::now();
    // An empty optional equals neither night type, so a query without a market uses the plain
    // date.
    const bool night = market_type == FutOptMarketType::FutureNight || market_type == FutOptMarketType::OptionNight;
    // For example, 03:00 at UTC+8 on a night market moves the instant back 24 hours and gives the
    // previous day's date; at 05:00 or later, the date is unchanged.
    if (night && clock::time_at_offset(instant, trading_offset).hour < night_session_end_hour)
        instant -= std::chrono::hours(24);
    FutOptOrderResultRequest r;
    // The date comes from the UTC+8 offset time, not the process time zone that batch_date uses.
    r.date = clock::date_compact(clock::time_at_offset(instant, trading_offset));
    r.verb = std::move(verb);
    r.market_type = market_type;
    r.market_type2 = all_markets(market_type);
    return r;
}

FutOptOrderResultRequest FutOptOrderResultRequest::for_range(std::optional<FutOptMarketType> market_type,
                                                             std::string start, std::optional<std::string> end) {
    FutOptOrderResultRequest r;
    r.date = std::move(start);
    r.date1 = std::move(end);
    r.verb = "1";
    r.market_type = market_type;
    r.market_type2 = all_markets(market_type);
    return r;
}

}  // namespace sdk_core::models::futopt

namespace sdk_core::schema {

using namespace models::futopt;

// Each order's own keys, numbered; the batch's code replaces the orders' own.
WriteResult BodyWriter<FutOptBatchOrderRequest>::write(const FutOptBatchOrderRequest& rec, Json& body) {
    // Numbering starts at 1: the first order's keys get the suffix "1".
    std::size_t n = 0;
    for (const auto& order : rec.orders) {
        const std::string suffix = std::to_string(++n);
        write_fields(order, body, suffix);
        // Each order's own code key is dropped, so that only the batch-level "_oxtp" written after
        // the loop remains.
        body.erase("_oxtp" + suffix);
    }
    // This is written after the loop, so it is present even when the batch has no orders.
    body["_oxtp"] = "10";
    return {};
}

WriteResult BodyWriter<FutOptBatchModifyLotRequest>::write(const FutOptBatchModifyLotRequest& rec, Json& body) {
    body["_oxtp"] = "20";
    // The date is read on each write, so a request written again on a later day carries the new
    // date.
    body["date"] = batch_date();
    std::size_t n = 0;
    for (const auto& item : rec.orders) {
        ++n;
        body[numbered("lino", n)] = batch_item_market_code(item.market_type);
        body[numbered("txse", n)] = item.txse;
        body[numbered("ttva", n)] = item.new_quantity;
    }
    return {};
}

WriteResult BodyWriter<FutOptBatchModifyPriceRequest>::write(const FutOptBatchModifyPriceRequest& rec, Json& body) {
    body["_oxtp"] = "15";
    body["date"] = batch_date();
    std::size_t n = 0;
    for (const auto& item : rec.orders) {
        ++n;
        // The first item with neither value stops the write with an error, and no later items are
        // written.
        if (!item.new_price && !item.new_price_type)
            return WriteResult(boost::system::in_place_error, "modify price must use new_price");
        body[numbered("lino", n)] = batch_item_market_code(item.market_type);
        body[numbered("txse", n)] = item.txse;
        // Either key or both may be sent; an item sets only the ones it has.
        if (item.new_price) body[numbered("ttra", n)] = *item.new_price;
        if (item.new_price_type) body[numbered("ttpt", n)] = wire_value(*item.new_price_type);
    }
    return {};
}

WriteResult BodyWriter<FutOptBatchCancelRequest>::write(const FutOptBatchCancelRequest& rec, Json& body) {
    body["_oxtp"] = "30";
    body["date"] = batch_date();
    std::size_t n = 0;
    for (const auto& result : rec.orders) {
        ++n;
        body[numbered("lino", n)] = batch_item_market_code(result.market_type);
        // An order without a number still gets its "comm" key, written as an explicit null.
        body[numbered("comm", n)] = result.order_no ? Json(*result.order_no) : Json(nullptr);
    }
    return {};
}

}  // namespace sdk_core::schema
