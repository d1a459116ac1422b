/*
 * Turns the caller's order inputs into the condition service's wire pieces: comma-separated
 * condition texts, ConditionOrderItem records and ConditionSubscription parts. order_item builds a
 * base item from a ConditionOrder, account and subscriber; leg_item and daytrade_close_item copy
 * that base and flip its side, while trail_item builds its own. The part builders start from
 * blank_part, put a condition text in sc1 and an item in si1 (optionally sc2/si2), and
 * make_stop_part then rewrites an already built part into a stop part. Each check fails through
 * Checked, returning the first error; the static code tables are the only shared state.
 */
#include "operations/contract/condition_parts.hpp"

#include <cmath>

#include <fmt/format.h>

#include "schema/writer.hpp"

namespace sdk_core::operations::contract {

using domain::BSAction;
using domain::ConditionMarketType;
using domain::ConditionOrderType;
using domain::ConditionPriceType;
using domain::ContractError;
using domain::ErrorBox;
using domain::is_unsupported_or_undefined;
using domain::Operator;
using domain::TimeSliceOrderType;
using domain::TradingType;
using domain::TriggerContent;

namespace {

// Only these three triggers carry a price, so only their values are rescaled to hundredths by
// condition_to_text; other trigger kinds keep their text as given.
bool price_trigger(TriggerContent trigger) {
    return trigger == TriggerContent::BidPrice || trigger == TriggerContent::AskPrice ||
           trigger == TriggerContent::MatchedPrice;
}

// A threshold price in whole hundredths: exact halves go to the even neighbour.
std::string scaled_value(const std::string& text) {
    // Text that does not parse as a number is passed through unchanged. For example, "0.125" gives
    // 12.5, which rounds to "12", while "0.375" gives 37.5, which rounds to "38".
    const auto number = read_number(text);
    if (!number) return text;
    const double hundredths = *number * 100.0;
    // Non-finite results get fixed spellings instead of going through the integer format below.
    if (std::isnan(hundredths)) return "NaN";
    if (std::isinf(hundredths)) return hundredths < 0 ? "-inf" : "inf";
    // The zero-decimal format prints no point or exponent, so 1050.0 is written as "1050".
    return fmt::format("{:.0f}", std::nearbyint(hundredths));
}

// Any side other than Buy maps to "S". order_item, leg_item, daytrade_close_item and trail_item
// reject unsupported or undefined sides before these are used.
const char* side_code(BSAction side) { return side == BSAction::Buy ? "B" : "S"; }
const char* opposite_side_code(BSAction side) { return side == BSAction::Buy ? "S" : "B"; }

std::string order_type_code(ConditionOrderType type) {
    // Indexed by the enum's underlying value, so the fourth value maps to "9". The value must stay
    // below 4 to land in the table.
    static constexpr const char* codes[] = {"0", "1", "2", "9"};
    return codes[static_cast<std::size_t>(type)];
}

std::string price_type_code(ConditionPriceType type) {
    // The code equals the enum's underlying value, from 0 to 7.
    static constexpr const char* codes[] = {"0", "1", "2", "3", "4", "5", "6", "7"};
    return codes[static_cast<std::size_t>(type)];
}

// Odd lots map to "02" and intraday odd lots to "03"; every other market falls to "01". trail_item
// writes "01" directly.
std::string leading_code(ConditionMarketType market) {
    switch (market) {
        case ConditionMarketType::Odd:
            return "02";
        case ConditionMarketType::IntradayOdd:
            return "03";
        default:
            return "01";
    }
}

// The hundredths of a Limit price; 0 for every other price type.
Checked<std::int32_t> limit_price(ConditionPriceType type, const std::optional<std::string>& price) {
    if (type != ConditionPriceType::Limit) return 0;
    if (!price) return ErrorBox(ContractError::wrong_tpsl_price());
    return price_hundredths(*price);
}

// Used by order_item and trail_item. leg_item and daytrade_close_item inherit these fields by
// copying a base item.
void fill_account_fields(ConditionOrderItem& item, const domain::Account& account, const Subscriber& subscriber) {
    item.acno = account.account;
    item.unit = account.branch_no;
    item.ID = subscriber.personal_id;
    item.IPAddress = subscriber.login_ip;
}

// Sets only the dates, subscriber and stop sign. Callers then fill orderKindNo, sc1 and si1 before
// the part is usable.
ConditionSubscription blank_part(const Dates& dates, domain::StopSign stop_sign, const Subscriber& subscriber) {
    ConditionSubscription part;
    part.stDate = dates.start;
    part.endDate = dates.end;
    part.subscribeUser = subscriber.personal_id;
    part.stopSign = stop_sign;
    return part;
}

}  // namespace

// Scheduled conditions are written as "N,TIME,trigger,value,comparison", ignoring the symbol and
// leaving the value unscaled. Index and Reference conditions fall through to the five-field form
// below.
std::string condition_to_text(const Condition& condition, ConditionMarketType order_market) {
    switch (condition.market_type) {
        case TradingType::Scheduled:
            return fmt::format("N,TIME,{},{},{}", condition.trigger, condition.trigger_value, condition.comparison);
        case TradingType::Index:
        case TradingType::Reference:
            break;
    }
    // The kind is "I" for an index. Otherwise it follows the order's market, not the condition's:
    // "T" for board-lot markets and "S" for the rest. For example, a Reference matched-price
    // condition on symbol ABC at "600.5", for a board-lot order, becomes
    // "T,ABC,<trigger>,60050,<comparison>".
    const char* kind = condition.market_type == TradingType::Index ? "I"
                       : trades_in_board_lots(order_market)        ? "T"
                                                                   : "S";
    const std::string value =
        price_trigger(condition.trigger) ? scaled_value(condition.trigger_value) : condition.trigger_value;
    return fmt::format("{},{},{},{},{}", kind, condition.symbol, condition.trigger, value, condition.comparison);
}

// Joins with ';' and leaves no trailing separator; an empty vector gives an empty string.
std::string joined_condition_texts(const std::vector<Condition>& conditions, ConditionMarketType order_market) {
    std::string text;
    for (std::size_t i = 0; i < conditions.size(); ++i) {
        if (i) text += ';';
        text += condition_to_text(conditions[i], order_market);
    }
    return text;
}

namespace {
// A leg is always watched on the bid of the order's own symbol at its target price. A missing leg
// yields no condition.
std::optional<Condition> leg_condition(const std::optional<TPSLOrder>& leg, const std::string& symbol,
                                       Operator comparison) {
    if (!leg) return std::nullopt;
    return Condition{TradingType::Reference, symbol, TriggerContent::BidPrice, leg->target_price, comparison};
}
}  // namespace

// Take-profit fires when the bid rises to the target or above; stop-loss fires when it falls to
// the target or below.
std::optional<Condition> tp_condition(const TPSLWrapper& wrapper, const std::string& symbol) {
    return leg_condition(wrapper.tp, symbol, Operator::GreaterThanOrEqual);
}

std::optional<Condition> sl_condition(const TPSLWrapper& wrapper, const std::string& symbol) {
    return leg_condition(wrapper.sl, symbol, Operator::LessThanOrEqual);
}

Condition time_slice_start_condition(const SplitDescription& plan) {
    // Methods from Type4 on, by enum order, always start at the fixed time "091000" and ignore
    // plan.start_time; to_split also zeroes their total quantity.
    const bool fixed_start = plan.method >= TimeSliceOrderType::Type4;
    return closing_time_condition(fixed_start ? "091000" : plan.start_time);
}

// Builds a Scheduled condition, so condition_to_text writes the time string verbatim without
// scaling.
Condition closing_time_condition(std::string time) {
    return Condition{TradingType::Scheduled, "TIME", TriggerContent::Time, std::move(time),
                     Operator::GreaterThanOrEqual};
}

std::string trail_condition_text(const TrailOrder& trail) {
    // The trail check admits only prices whose hundredths fit.
    const auto hundredths = price_hundredths(trail.price);
    // Widened to 64 bits before multiplying, then narrowed to 32 bits for the text. For example,
    // price "50.25", percentage 3 and direction Up give "A,ABC,MP,5025?300,U" for symbol ABC. A
    // price whose hundredths do not fit is written as 0.
    const std::int64_t percentage = static_cast<std::int64_t>(trail.percentage) * 100;
    return fmt::format("A,{},MP,{}?{},{}", trail.symbol, hundredths ? *hundredths : 0,
                       static_cast<std::int32_t>(percentage), trail.direction == domain::Direction::Up ? "U" : "D");
}

Checked<ConditionOrderItem> order_item(const ConditionOrder& order, const domain::Account& account,
                                       const Subscriber& subscriber) {
    // The checks run in order (side, then time-in-force code, then limit price), and the first
    // failure is returned.
    if (is_unsupported_or_undefined(order.buy_sell)) return ErrorBox(ContractError::unsupported_undefined_error());
    auto order_cond = domain::tri_state_code(order.time_in_force);
    if (!order_cond) return ErrorBox(order_cond.error());
    auto price = limit_price(order.price_type, order.price);
    if (!price) return price.error();
    ConditionOrderItem item;
    item.buySell = side_code(order.buy_sell);
    // The main order carries a blank offset type; leg_item replaces it for closing legs.
    item.offsetType = " ";
    item.diff = 0;
    item.leadingCode = leading_code(order.market_type);
    item.orderCond = std::move(*order_cond);
    item.orderKind = order_type_code(order.order_type);
    item.price = *price;
    item.priceMark = price_type_code(order.price_type);
    item.amount = 0;
    // Board-lot markets send whole lots by integer division, so 1500 shares becomes 1 lot and the
    // remainder is dropped. Other markets send the share count.
    item.stockNos = trades_in_board_lots(order.market_type) ? order.quantity / 1000 : order.quantity;
    item.stockNosLimit = 0;
    item.telNo = 0;
    item.ticketID = order.symbol;
    item.dayTradeID = "";
    fill_account_fields(item, account, subscriber);
    return item;
}

// Copying the base keeps its symbol, quantity, leading code and account fields; the leg then sells
// what the order buys, and the reverse. The order's side is checked again here because this can be
// called with any base.
Checked<ConditionOrderItem> leg_item(const ConditionOrderItem& base, const TPSLOrder& leg,
                                     const std::optional<std::string>& end_date, std::optional<bool> intraday,
                                     const domain::Account& account, BSAction order_side) {
    auto order_cond = domain::tri_state_code(leg.time_in_force);
    if (!order_cond) return ErrorBox(order_cond.error());
    if (is_unsupported_or_undefined(order_side)) return ErrorBox(ContractError::unsupported_undefined_error());
    auto price = limit_price(leg.price_type, leg.price);
    if (!price) return price.error();
    ConditionOrderItem item = base;
    item.buySell = opposite_side_code(order_side);
    // Compared against the literal account type strings. Any other type keeps the base's blank
    // offset type.
    if (account.account_type == "futopt") {
        item.offsetType = "2";
        item.openOffsetKind = "1";
    } else if (account.account_type == "stock") {
        // Stock legs use "0" with no end date, "2" with an end date when intraday is true, and "1"
        // with an end date otherwise (intraday false or unset).
        item.offsetType = !end_date ? "0" : intraday.value_or(false) ? "2" : "1";
    }
    item.orderCond = std::move(*order_cond);
    item.orderKind = order_type_code(leg.order_type);
    item.price = *price;
    item.priceMark = price_type_code(leg.price_type);
    return item;
}

// The base's time-in-force code is kept, since the day-trade description supplies only price
// fields. The offset type is always "0".
Checked<ConditionOrderItem> daytrade_close_item(const ConditionOrderItem& base, const ConditionDayTrade& day_trade,
                                                const ConditionOrder& order) {
    if (is_unsupported_or_undefined(order.buy_sell)) return ErrorBox(ContractError::unsupported_undefined_error());
    auto price = limit_price(day_trade.price_type, day_trade.price);
    if (!price) return price.error();
    // Closing a margin buy sells on short ("2"), closing a short buys on margin ("1").
    static constexpr const char* closing_kind[] = {"0", "2", "1", "0"};
    ConditionOrderItem item = base;
    item.buySell = opposite_side_code(order.buy_sell);
    item.offsetType = "0";
    // Indexed by the order type's underlying value. Values 0 and 3 close with "0", and the middle
    // two swap between "2" and "1" as the comment above says.
    item.orderKind = closing_kind[static_cast<std::size_t>(order.order_type)];
    item.price = *price;
    item.priceMark = price_type_code(day_trade.price_type);
    return item;
}

// Trail items are always treated as board-lot orders: the leading code is fixed at "01" and the
// quantity is divided by 1000, so 2500 shares becomes 2 lots. No limit price is set here.
Checked<ConditionOrderItem> trail_item(const TrailOrder& trail, const domain::Account& account,
                                       const Subscriber& subscriber) {
    if (is_unsupported_or_undefined(trail.buy_sell)) return ErrorBox(ContractError::unsupported_undefined_error());
    auto order_cond = domain::tri_state_code(trail.time_in_force);
    if (!order_cond) return ErrorBox(order_cond.error());
    ConditionOrderItem item;
    item.buySell = side_code(trail.buy_sell);
    item.offsetType = "2";
    item.diff = trail.diff;
    item.leadingCode = "01";
    item.orderCond = std::move(*order_cond);
    item.orderKind = order_type_code(trail.order_type);
    item.priceMark = price_type_code(trail.price_type);
    item.amount = 0;
    item.stockNos = trail.quantity / 1000;
    item.stockNosLimit = 0;
    item.telNo = 0;
    item.ticketID = trail.symbol;
    fill_account_fields(item, account, subscriber);
    return item;
}

// Works on a copy and returns it. Type5 and Type7 plans count in shares and are never divided.
// Other plans in board-lot markets are divided by 1000, so a single quantity of 2000 and a total
// of 10000 become 2 and 10.
SplitDescription to_split(ConditionMarketType order_market, SplitDescription plan) {
    const bool in_shares = plan.method == TimeSliceOrderType::Type5 || plan.method == TimeSliceOrderType::Type7;
    if (trades_in_board_lots(order_market) && !in_shares) {
        plan.single_quantity /= 1000;
        if (plan.total_quantity) *plan.total_quantity /= 1000;
    }
    // Runs after the division; fixed-start methods send a total of 0 whatever was given.
    if (plan.method >= TimeSliceOrderType::Type4) plan.total_quantity = 0;
    return plan;
}

Json split_wire(const SplitDescription& converted) {
    Json wire = Json::object();
    domain::time_slice_method_code(wire, "method", converted.method);
    domain::put_int_field(wire, "interval", converted.interval);
    domain::put_int_field(wire, "singleQuantity", converted.single_quantity);
    domain::put_opt_int_field(wire, "totalQuantity", converted.total_quantity);
    wire["startTime"] = converted.start_time;
    // A missing end time is sent as an explicit JSON null rather than being left out.
    wire["endTime"] = converted.end_time ? Json(*converted.end_time) : Json(nullptr);
    return wire;
}

Json part_wire(const ConditionSubscription& part) { return schema::wire_value(part); }

// Intraday odd-lot orders always use "1305", whichever kind of part is being built.
std::string order_kind_no_main(const ConditionOrder& order) {
    return order.market_type == ConditionMarketType::IntradayOdd ? "1305" : "1301";
}
std::string order_kind_no_tpsl(const ConditionOrder& order) {
    return order.market_type == ConditionMarketType::IntradayOdd ? "1305" : "1304";
}
std::string order_kind_no_time_slice(const ConditionOrder& order) {
    return order.market_type == ConditionMarketType::IntradayOdd ? "1305" : "1303";
}

Checked<ConditionSubscription> main_part(const Dates& dates, domain::StopSign stop_sign,
                                         const std::vector<Condition>& conditions, const ConditionOrder& order,
                                         const Subscriber& subscriber, const domain::Account& account) {
    // All conditions must name one symbol; this is checked before any item is built.
    if (!same_symbol_all(conditions)) return ErrorBox(ContractError::multi_condition_symbol_error());
    auto item = order_item(order, account, subscriber);
    if (!item) return item.error();
    ConditionSubscription part = blank_part(dates, stop_sign, subscriber);
    part.sc1 = joined_condition_texts(conditions, order.market_type);
    // Exactly one condition takes the main code. Any other count, zero included, takes the
    // take-profit/stop-loss code.
    part.orderKindNo = conditions.size() == 1 ? order_kind_no_main(order) : order_kind_no_tpsl(order);
    part.si1 = std::move(*item);
    return part;
}

// The kind number comes from the caller, and the stop sign comes from the wrapper, not the main
// order. A wrapper end date overrides the part's end date.
Checked<ConditionSubscription> tpsl_part(const Dates& dates, const ConditionOrder& order, const Subscriber& subscriber,
                                         const domain::Account& account, const TPSLWrapper& wrapper,
                                         std::string kind_no) {
    // The first leg of the child is always the take-profit one.
    if (!wrapper.tp) return ErrorBox(domain::OrderCheckError::param_error("tp"));
    // Both legs are copied from one base, so each leg carries the main order's symbol and
    // quantity.
    auto base = order_item(order, account, subscriber);
    if (!base) return base.error();
    auto tp = leg_item(*base, *wrapper.tp, wrapper.end_date, wrapper.intraday, account, order.buy_sell);
    if (!tp) return tp.error();
    std::optional<ConditionOrderItem> sl;
    if (wrapper.sl) {
        auto item = leg_item(*base, *wrapper.sl, wrapper.end_date, wrapper.intraday, account, order.buy_sell);
        if (!item) return item.error();
        sl = std::move(*item);
    }
    ConditionSubscription part = blank_part(dates, wrapper.stop_sign, subscriber);
    if (wrapper.end_date) part.endDate = *wrapper.end_date;
    part.orderKindNo = std::move(kind_no);
    part.orderLevel = "1";
    // The tp check at the top of this function makes this dereference hold. sl_condition is
    // dereferenced below only after wrapper.sl was seen present.
    part.sc1 = condition_to_text(*tp_condition(wrapper, order.symbol), order.market_type);
    part.si1 = std::move(*tp);
    if (sl) {
        part.sc2 = condition_to_text(*sl_condition(wrapper, order.symbol), order.market_type);
        part.si2 = std::move(sl);
    }
    return part;
}

Checked<ConditionSubscription> time_slice_part(const Dates& dates, domain::StopSign stop_sign,
                                               const SplitDescription& converted, const ConditionOrder& order,
                                               const Subscriber& subscriber, const domain::Account& account) {
    auto item = order_item(order, account, subscriber);
    if (!item) return item.error();
    // The split plan contributes only the start condition here; its quantities are not part of the
    // subscription.
    ConditionSubscription part = blank_part(dates, stop_sign, subscriber);
    part.orderKindNo = order_kind_no_time_slice(order);
    part.sc1 = condition_to_text(time_slice_start_condition(converted), order.market_type);
    part.si1 = std::move(*item);
    return part;
}

Checked<ConditionSubscription> trail_part(const Dates& dates, domain::StopSign stop_sign, const TrailOrder& trail,
                                          const Subscriber& subscriber, const domain::Account& account) {
    auto item = trail_item(trail, account, subscriber);
    if (!item) return item.error();
    ConditionSubscription part = blank_part(dates, stop_sign, subscriber);
    // Trailing parts always use one fixed kind number, whatever the market.
    part.orderKindNo = trail_order_kind_no;
    part.sc1 = trail_condition_text(trail);
    part.si1 = std::move(*item);
    return part;
}

// Rewrites a part whose si1 is already filled. notify is set before si1 is copied into si2, so the
// second stop item also carries "C"; reversing these two steps would leave si2 without it.
void make_stop_part(ConditionSubscription& part, const std::optional<std::vector<Condition>>& second_stop_conditions,
                    const ConditionOrder& order) {
    part.si1.notify = "C";
    part.orderLevel = "2";
    // Without a second list, sc2 and si2 keep whatever the builder left in them.
    if (second_stop_conditions) {
        part.si2 = part.si1;
        part.sc2 = joined_condition_texts(*second_stop_conditions, order.market_type);
    }
}

}  // namespace sdk_core::operations::contract
