/*
 * Builds the condition-order requests and reads their replies. Each operation is a session::Query.
 * Its request lambda checks the input with the condition_checks functions, builds parts with the
 * condition_parts helpers, and wraps their JSON text in a Command. Its reply function decodes the
 * reply's "RESPONSE" and turns any reply code other than "0" into an error. The public functions
 * at the end only hand their arguments to session::run with the matching descriptor. on_side swaps
 * the refusal for the futures/options side, and of_account narrows lookups by ID to the caller's
 * account.
 */
#include "operations/contract/condition_orders.hpp"

#include <chrono>
#include <utility>

#include <fmt/format.h>

#include "clock/clock.hpp"
#include "models/auth/account.hpp"
#include "operations/contract/condition_checks.hpp"
#include "operations/contract/condition_parts.hpp"
#include "schema/enums.hpp"
#include "session/operation.hpp"

namespace sdk_core::operations::contract {

namespace {

using namespace models::contract;
using domain::Account;
using domain::Command;
using domain::ErrorBox;
using domain::SdkError;
using domain::StockCommon;
using domain::StopSign;
using session::Built;
using session::Outcome;
using session::Refusal;
using session::SdkCore;

constexpr std::string_view write_oprn = "AtxXBFTXORD";
constexpr std::string_view query_oprn = "GetXBFTXOrd";
constexpr std::string_view condition_intf = "LTWKOPTAV";

// ---- replies ----

// The reply's "RESPONSE" decoded; a reply without one decodes JSON null. The decoder's own text is
// the message.
template <class T>
Outcome<T> decode_response(const Json& reply) {
    // Pointing at either the member or this static null lets one decode call serve both cases
    // without copying the reply.
    static const Json null;
    const Json* value = &null;
    if (reply.is_object())
        if (auto it = reply.find("RESPONSE"); it != reply.end()) value = &*it;
    auto decoded = schema::decode<T>(*value);
    if (!decoded) return ErrorBox(std::move(decoded.error().message));
    return std::move(*decoded);
}

// "0" alone is success; anything else fails with the service's advisory.
std::optional<ErrorBox> refused(const Reply& reply) {
    // The match is exact, so "00" or an empty code is a refusal, and the advisory text becomes the
    // error.
    if (reply.replyCode == "0") return std::nullopt;
    return ErrorBox(SdkError::other_error(reply.advisory));
}

Outcome<ConditionOrderResult> read_placement(const Json& reply) {
    auto result = decode_response<ConditionResult>(reply);
    if (!result) return result.error();
    if (auto error = refused(result->reply)) return *error;
    return std::move(result->SmartOrderResponse);
}

// A reply without "responses" lists nothing.
Outcome<Details> read_details(const Json& reply) {
    auto result = decode_response<ConditionDetailResult>(reply);
    if (!result) return result.error();
    if (auto error = refused(result->reply)) return *error;
    return result->responses ? std::move(*result->responses) : Details{};
}

Outcome<std::string> read_cancellation(const Json& reply) {
    auto result = decode_response<CancelResult>(reply);
    if (!result) return result.error();
    if (auto error = refused(result->reply)) return *error;
    // On success the service's advisory text is the value the caller receives.
    return Outcome<std::string>(boost::system::in_place_value, std::move(result->reply.advisory));
}

// ---- requests ----

StockCommon condition_block(std::string domain) {
    // Every condition block has sub-domain "0". Placements pass domain "1", and queries pass "1"
    // or "2" according to the side.
    StockCommon block;
    block.domain = std::move(domain);
    block.sub_domain = "0";
    return block;
}

// The request travels as text with no indentation and non-ASCII kept as is. Invalid UTF-8 is
// replaced by the replacement character instead of throwing, so building a request never raises
// here.
std::string compact_text(const Json& request) { return request.dump(-1, ' ', false, Json::error_handler_t::replace); }

Command<ConditionSet> placement(std::string_view webapi, const Json& request) {
    return {std::nullopt, condition_block("1"), ConditionSet{std::string(webapi), compact_text(request), std::nullopt},
            1};
}

// Lookups with no side, such as the day-trade and batch queries, get the default domain "1".
Command<ConditionGet> query(std::string_view webapi, const Json& request, std::string domain = "1") {
    return {std::nullopt, condition_block(std::move(domain)), ConditionGet{std::string(webapi), compact_text(request)},
            1};
}

// The login's personal ID and address; a logout may have dropped them while the flag still stands.
Checked<Subscriber> subscriber_of(const SdkCore& core) {
    if (!core.login_data) return ErrorBox(SdkError::not_login_error());
    auto ip = models::auth::account_login_ip(*core.login_data);
    // A login without an address gives an empty string rather than an error.
    return Subscriber{core.login_data->ptid, ip ? std::move(*ip) : std::string()};
}

// Only the end date is held to the window; the start is read and normalised only. A start in the
// past passes as long as the end lies within the window.
Checked<Dates> read_dates(const std::string& start, const std::string& end, unsigned days, std::string_view name) {
    auto from = read_condition_date(start);
    if (!from) return from.error();
    auto to = check_date_window(end, days, name);
    if (!to) return to.error();
    return Dates{std::move(*from), std::move(*to)};
}

// Today in UTC+8, the trading day of the day-trade parts.
std::string trading_day() {
    // The caller reads this text back through read_condition_date, which gives it the same Checked
    // type and slashed form as the other dates.
    const auto day = clock::time_at_offset(clock::now(), std::chrono::hours(8));
    return fmt::format("{:04}/{:02}/{:02}", day.year, day.month, day.day);
}

// The account block of the history, status and trailing queries, for the stock ("T") or the
// futures/options ("F") market.
Json account_query(const Account& account, bool futopt) {
    return Json{
        {"marketType", futopt ? "F" : "T"}, {"unit", account.branch_no}, {"telno", "0"}, {"acno", account.account}};
}
std::string side_domain(bool futopt) { return futopt ? "2" : "1"; }

// A declaration of the stock side made the futures/options one: it needs a futures/options account.
template <class Op>
Op on_side(Op op, bool futopt) {
    // The descriptor is taken by value, so the shared const Query stays as declared and only this
    // call's copy carries the futures/options refusal.
    if (futopt) op.refusal = Refusal::NotFutoptAccount;
    return op;
}

// ---- placements ----

const session::Query place_contract_order{
    .name = "place_contract_order",
    .oprn = write_oprn,
    .intf = condition_intf,
    .refusal = Refusal::NotStockAccount,
    .timed = true,
    .sign = true,
    .request = [](SdkCore& core, Account account, std::string start_date, std::string end_date, StopSign stop_sign,
                  std::vector<Condition> conditions, ConditionOrder order,
                  std::optional<TPSLWrapper> child_info) -> Built<ConditionSet> {
        // Order and TP/SL price errors are returned before dates and login data are read. Without
        // child_info the main part goes out alone under "Subscribe". With it, the main and child
        // parts go under "Subscribe2" as "sO_P" and "sO_C".
        if (auto error = check_condition_order(order)) return *error;
        if (child_info)
            if (auto error = check_tpsl_prices(*child_info)) return *error;
        auto dates = read_dates(start_date, end_date, condition_window_days, condition_window_name);
        if (!dates) return dates.error();
        auto subscriber = subscriber_of(core);
        if (!subscriber) return subscriber.error();
        auto main = main_part(*dates, stop_sign, conditions, order, *subscriber, account);
        if (!main) return main.error();
        if (!child_info) return placement("Subscribe", part_wire(*main));
        // The child's end date is normalised only after the main part is built, so any main-part
        // error is reported before a child date error.
        auto wrapper = check_tpsl_wrapper(std::move(*child_info));
        if (!wrapper) return wrapper.error();
        auto child = tpsl_part(*dates, order, *subscriber, account, *wrapper, order_kind_no_tpsl(order));
        if (!child) return child.error();
        return placement("Subscribe2", Json{{"sO_P", part_wire(*main)}, {"sO_C", part_wire(*child)}});
    },
    .reply = read_placement,
};

const session::Query condition_stop_order{
    .name = "condition_stop_order",
    .oprn = write_oprn,
    .intf = condition_intf,
    .refusal = Refusal::NotStockAccount,
    .timed = true,
    .sign = true,
    .request = [](SdkCore& core, Account account, std::string start_date, std::string end_date, StopSign stop_sign,
                  std::vector<Condition> conditions, ConditionOrder order, std::vector<Condition> stop_conditions,
                  std::optional<std::vector<Condition>> second_stop_conditions,
                  std::optional<TPSLWrapper> child_info) -> Built<ConditionSet> {
        // Unlike place_contract_order, the TP/SL prices are checked only after dates, symbols and
        // the main part. A bad date is therefore reported before a bad child price.
        if (auto error = check_condition_order(order)) return *error;
        auto dates = read_dates(start_date, end_date, condition_window_days, condition_window_name);
        if (!dates) return dates.error();
        // Only the entry conditions must share one symbol; stop_conditions are not compared.
        if (!same_symbol_all(conditions)) return ErrorBox(domain::ContractError::multi_condition_symbol_error());
        auto subscriber = subscriber_of(core);
        if (!subscriber) return subscriber.error();
        auto main = main_part(*dates, stop_sign, conditions, order, *subscriber, account);
        if (!main) return main.error();
        // The main part is built exactly as in place_contract_order and then given the stop kind
        // number in place of its own.
        main->orderKindNo = stop_order_kind_no;
        Json request{{"sO_P", part_wire(*main)}};
        if (child_info) {
            if (auto error = check_tpsl_prices(*child_info)) return *error;
            auto wrapper = check_tpsl_wrapper(std::move(*child_info));
            if (!wrapper) return wrapper.error();
            auto child = tpsl_part(*dates, order, *subscriber, account, *wrapper, order_kind_no_tpsl(order));
            if (!child) return child.error();
            request["sO_C"] = part_wire(*child);
        }
        // The stop part starts from the stop conditions with the same dates, order and stop sign.
        // make_stop_part then adjusts it with the optional second stop conditions. It goes under
        // "sO_PEO" whether or not a child was added.
        auto stop = main_part(*dates, stop_sign, stop_conditions, order, *subscriber, account);
        if (!stop) return stop.error();
        make_stop_part(*stop, second_stop_conditions, order);
        request["sO_PEO"] = part_wire(*stop);
        return placement("SubscribeAPI", request);
    },
    .reply = read_placement,
};

const session::Query condition_daytrade{
    .name = "condition_daytrade",
    .oprn = write_oprn,
    .intf = condition_intf,
    .refusal = Refusal::NotStockAccount,
    .timed = true,
    .sign = true,
    .request = [](SdkCore& core, Account account, StopSign stop_sign, std::string end_time,
                  std::vector<Condition> conditions, ConditionOrder order, ConditionDayTrade day_trade,
                  std::optional<TPSLWrapper> child_info, std::optional<bool> fix_session) -> Built<ConditionSet> {
        if (auto error = check_condition_order(order)) return *error;
        // A Limit leg or closing order without a usable price would go out at price 0.
        if (child_info)
            if (auto error = check_tpsl_prices(*child_info)) return *error;
        if (auto error = check_daytrade_close(day_trade)) return *error;
        // Every day-trade part runs on a single day, so start and end are both that day and the
        // caller supplies no dates.
        auto day = read_condition_date(trading_day());
        if (!day) return day.error();
        // This pair is only passed to the child part; the main and closing parts set their dates
        // directly.
        const Dates dates{*day, *day};
        auto subscriber = subscriber_of(core);
        if (!subscriber) return subscriber.error();
        auto item = order_item(order, account, *subscriber);
        if (!item) return item.error();

        // The main part is filled field by field instead of through main_part. It carries the
        // caller's end time, the auto-cancel mark "Y" or "N", and all the conditions joined into
        // sc1.
        ConditionSubscription main;
        main.stDate = main.endDate = *day;
        main.endTime = std::move(end_time);
        main.autoCancelMark = day_trade.auto_cancel ? "Y" : "N";
        main.subscribeUser = subscriber->personal_id;
        main.stopSign = stop_sign;
        main.orderKindNo = daytrade_kind_no;
        main.sc1 = joined_condition_texts(conditions, order.market_type);
        main.si1 = *item;
        Json request{{"sO_P", part_wire(main)}};

        if (child_info) {
            auto wrapper = check_tpsl_wrapper(std::move(*child_info));
            if (!wrapper) return wrapper.error();
            auto child = tpsl_part(dates, order, *subscriber, account, *wrapper, std::string(daytrade_kind_no));
            if (!child) return child.error();
            request["sO_C"] = part_wire(*child);
        }

        // The closing order is derived from the opening item, and a failure here stops the whole
        // placement.
        auto close = daytrade_close_item(*item, day_trade, order);
        if (!close) return close.error();
        // The lambda captures day, subscriber and order by reference; it is only called below,
        // while they are alive. Each closing part gets stop sign Full whatever stop_sign the
        // caller gave, and holds one time condition.
        auto closing_part = [&](std::string level, std::string time, ConditionOrderItem closing) {
            ConditionSubscription part;
            part.stDate = part.endDate = *day;
            part.subscribeUser = subscriber->personal_id;
            part.stopSign = StopSign::Full;
            part.orderKindNo = daytrade_kind_no;
            part.orderLevel = std::move(level);
            part.sc1 = condition_to_text(closing_time_condition(std::move(time)), order.market_type);
            part.si1 = std::move(closing);
            return part_wire(part);
        };
        request["sO_DT"] = closing_part("2", day_trade.day_trade_end_time, *close);
        // An absent fix_session counts as false. When it is true, a second closing part copies the
        // first closing item with price mark "A", price 0, level "3" and its own time.
        if (fix_session.value_or(false)) {
            ConditionOrderItem at_close = *close;
            at_close.priceMark = "A";
            at_close.price = 0;
            request["sO_DTF"] = closing_part("3", "134000", std::move(at_close));
        }
        return placement("SubscribeDT", request);
    },
    .reply = read_placement,
};

const session::Query time_slice_placement{
    .name = "condition_single",
    .oprn = write_oprn,
    .intf = condition_intf,
    .refusal = Refusal::NotStockAccount,
    .timed = true,
    .sign = true,
    .request = [](SdkCore& core, Account account, std::string start_date, std::string end_date, StopSign stop_sign,
                  SplitDescription split, ConditionOrder order) -> Built<ConditionSet> {
        if (auto error = check_condition_order(order)) return *error;
        if (auto error = check_split_description(split)) return *error;
        if (auto error = check_split_quantities(split, order.market_type)) return *error;
        // The checks run on the caller's split before to_split consumes it. The converted
        // description then feeds both the part and "Description", so the two agree.
        const SplitDescription converted = to_split(order.market_type, std::move(split));
        // Time-slice plans allow an end date up to 180 days ahead, twice the window of the other
        // placements.
        auto dates = read_dates(start_date, end_date, time_slice_window_days, time_slice_window_name);
        if (!dates) return dates.error();
        auto subscriber = subscriber_of(core);
        if (!subscriber) return subscriber.error();
        auto part = time_slice_part(*dates, stop_sign, converted, order, *subscriber, account);
        if (!part) return part.error();
        return placement("SplitSmartOrder",
                         Json{{"pso", Json{{"po", part_wire(*part)}, {"Description", split_wire(converted)}}}});
    },
    .reply = read_placement,
};

const session::Query trail_profit_order{
    .name = "trail_profit_order",
    .oprn = write_oprn,
    .intf = condition_intf,
    .refusal = Refusal::NotLoggedIn,
    .timed = true,
    .sign = true,
    .request = [](SdkCore& core, Account account, std::string start_date, std::string end_date, StopSign stop_sign,
                  TrailOrder trail) -> Built<ConditionSet> {
        // The trail's own price, quantity and sides are checked in place of check_condition_order.
        // There are no conditions and no child part.
        if (auto error = check_trail_order(trail)) return *error;
        auto dates = read_dates(start_date, end_date, condition_window_days, condition_window_name);
        if (!dates) return dates.error();
        auto subscriber = subscriber_of(core);
        if (!subscriber) return subscriber.error();
        auto part = trail_part(*dates, stop_sign, trail, *subscriber, account);
        if (!part) return part.error();
        return placement("Subscribe", part_wire(*part));
    },
    .reply = read_placement,
};

// ---- queries ----

std::string history_code(std::optional<domain::HistoryStatus> status) {
    // The status's position counted from 1 picks the code: position 2 gives "QCH03". No status
    // gives "QCH01", the same code as position 0.
    return fmt::format("QCH{:02}", status ? schema::position(*status) + 1 : 1);
}
std::string status_code(std::optional<domain::ConditionStatus> status) {
    return fmt::format("QCT{:02}", status ? schema::position(*status) + 1 : 1);
}

const session::Query history_query{
    .name = "query_condition_history_all",
    .oprn = query_oprn,
    .intf = condition_intf,
    .refusal = Refusal::NotStockAccount,
    .timed = true,
    .request = [](SdkCore&, Account account, std::string start_date, std::string end_date, bool futopt,
                  std::optional<domain::HistoryStatus> status) -> Built<ConditionGet> {
        // Both dates are only read and normalised; no window applies to a history query.
        Json request = account_query(account, futopt);
        auto from = read_condition_date(start_date);
        if (!from) return from.error();
        auto to = read_condition_date(end_date);
        if (!to) return to.error();
        request["stDate"] = *from;
        request["endDate"] = *to;
        request["orderBy"] = "";
        // The same futopt flag picks the market letter in the body and the domain of the block.
        return query(history_code(status), request, side_domain(futopt));
    },
    .reply = read_details,
};

const session::Query status_query{
    .name = "query_condition_order",
    .oprn = query_oprn,
    .intf = condition_intf,
    .refusal = Refusal::NotStockAccount,
    .timed = true,
    .request = [](SdkCore&, Account account, bool futopt,
                  std::optional<domain::ConditionStatus> status) -> Built<ConditionGet> {
        Json request = account_query(account, futopt);
        request["orderKindNo"] = "0";
        request["orderBy"] = "";
        return query(status_code(status), request, side_domain(futopt));
    },
    .reply = read_details,
};

const session::Query condition_by_guid{
    .name = "query by guid",
    .oprn = query_oprn,
    .intf = condition_intf,
    .timed = true,
    .request = [](SdkCore&, Account account, std::string guid) -> Built<ConditionGet> {
        // This lookup picks its domain from the account type, not from a flag. The two "null" ids
        // are strings, not JSON null.
        return query("QByGuid", Json{{"dtguid", "null"}, {"dtfguid", "null"}, {"guid", std::move(guid)}},
                     account.account_type == "futopt" ? "2" : "1");
    },
    .reply = read_details,
};

const session::Query daytrade_by_guid{
    .name = "query_condition_order",
    .oprn = query_oprn,
    .intf = condition_intf,
    .timed = true,
    .request = [](SdkCore&, Account, std::string guid) -> Built<ConditionGet> {
        return query("QByGuidDT", Json{{"guid", std::move(guid)}});
    },
    .reply = read_details,
};

const session::Query time_slice_batch{
    .name = "query_time_slice_order",
    .oprn = query_oprn,
    .intf = condition_intf,
    .timed = true,
    .request = [](SdkCore&, Account, std::string batch_no) -> Built<ConditionGet> {
        return query("QByBatchNo", Json{{"batchNo", std::move(batch_no)}});
    },
    .reply = read_details,
};

const session::Query trail_orders{
    .name = "query_trail_order",
    .oprn = query_oprn,
    .intf = condition_intf,
    .refusal = Refusal::NotStockAccount,
    .timed = true,
    .request = [](SdkCore&, Account account, bool futopt) -> Built<ConditionGet> {
        Json request = account_query(account, futopt);
        // The kind number follows the side, so a futures/options trail query asks for its own
        // kind.
        request["orderKindNo"] = futopt ? futopt_trail_order_kind_no : trail_order_kind_no;
        return query("QMT01", request, side_domain(futopt));
    },
    .reply = read_details,
};

const session::Query trail_history{
    .name = "query_trail_order_history",
    .oprn = query_oprn,
    .intf = condition_intf,
    .refusal = Refusal::NotStockAccount,
    .timed = true,
    .request = [](SdkCore&, Account account, std::string start_date, std::string end_date,
                  bool futopt) -> Built<ConditionGet> {
        Json request = account_query(account, futopt);
        auto from = read_condition_date(start_date);
        if (!from) return from.error();
        auto to = read_condition_date(end_date);
        if (!to) return to.error();
        request["stDate"] = *from;
        request["endDate"] = *to;
        return query("QMH01", request, side_domain(futopt));
    },
    .reply = read_details,
};

// ---- cancellation ----

const session::Query cancellation{
    .name = "cancel_condition_order",
    .oprn = write_oprn,
    .intf = condition_intf,
    .refusal = Refusal::NotStockAccount,
    .timed = true,
    .sign = true,
    .request = [](SdkCore& core, Account, std::string guid, bool) -> Built<ConditionSet> {
        // The user comes from login data, as in the placements, but the block is the core's stock
        // block rather than condition_block. The bool argument is unused here and only sets the
        // refusal through on_side.
        if (!core.login_data) return ErrorBox(SdkError::not_login_error());
        const Json request{{"cancelCH", "32802"}, {"cancelUser", core.login_data->ptid}, {"guid", std::move(guid)}};
        return Command<ConditionSet>{std::nullopt, core.stock_block,
                                     ConditionSet{"CancelSubScribe", compact_text(request), std::nullopt}, 1};
    },
    .reply = read_cancellation,
};

// The records of the caller's account, in reply order.
Outcome<Details> of_account(Outcome<Details> details, const std::string& account) {
    // Errors pass through unchanged. On success only records of this account are kept, in reply
    // order, possibly none.
    if (!details) return details;
    std::erase_if(*details, [&](const ConditionDetail& detail) { return detail.account != account; });
    return details;
}

}  // namespace

// The single condition is wrapped in a one-element vector, so single and multi placements share
// one descriptor.
Outcome<ConditionOrderResult> single_condition(SdkCore& core, Account account, std::string start_date,
                                               std::string end_date, StopSign stop_sign, Condition condition,
                                               ConditionOrder order, std::optional<TPSLWrapper> child_info) {
    return session::run(core, place_contract_order, std::move(account), std::move(start_date), std::move(end_date),
                        stop_sign, std::vector<Condition>{std::move(condition)}, std::move(order),
                        std::move(child_info));
}

Outcome<ConditionOrderResult> multi_condition(SdkCore& core, Account account, std::string start_date,
                                              std::string end_date, StopSign stop_sign,
                                              std::vector<Condition> conditions, ConditionOrder order,
                                              std::optional<TPSLWrapper> child_info) {
    return session::run(core, place_contract_order, std::move(account), std::move(start_date), std::move(end_date),
                        stop_sign, std::move(conditions), std::move(order), std::move(child_info));
}

Outcome<ConditionOrderResult> single_condition_stop(SdkCore& core, Account account, std::string start_date,
                                                    std::string end_date, StopSign stop_sign, Condition condition,
                                                    ConditionOrder order, std::vector<Condition> stop_conditions,
                                                    std::optional<std::vector<Condition>> second_stop_conditions,
                                                    std::optional<TPSLWrapper> child_info) {
    // Only the entry condition is wrapped; the stop conditions pass through as given.
    return session::run(core, condition_stop_order, std::move(account), std::move(start_date), std::move(end_date),
                        stop_sign, std::vector<Condition>{std::move(condition)}, std::move(order),
                        std::move(stop_conditions), std::move(second_stop_conditions), std::move(child_info));
}

Outcome<ConditionOrderResult> multi_condition_stop(SdkCore& core, Account account, std::string start_date,
                                                   std::string end_date, StopSign stop_sign,
                                                   std::vector<Condition> conditions, ConditionOrder order,
                                                   std::vector<Condition> stop_conditions,
                                                   std::optional<std::vector<Condition>> second_stop_conditions,
                                                   std::optional<TPSLWrapper> child_info) {
    return session::run(core, condition_stop_order, std::move(account), std::move(start_date), std::move(end_date),
                        stop_sign, std::move(conditions), std::move(order), std::move(stop_conditions),
                        std::move(second_stop_conditions), std::move(child_info));
}

Outcome<ConditionOrderResult> single_condition_day_trade(SdkCore& core, Account account, StopSign stop_sign,
                                                         std::string end_time, Condition condition,
                                                         ConditionOrder order, ConditionDayTrade day_trade,
                                                         std::optional<TPSLWrapper> child_info,
                                                         std::optional<bool> fix_session) {
    // fix_session is passed on as given; the descriptor treats an absent value as false.
    return session::run(core, condition_daytrade, std::move(account), stop_sign, std::move(end_time),
                        std::vector<Condition>{std::move(condition)}, std::move(order), std::move(day_trade),
                        std::move(child_info), fix_session);
}

Outcome<ConditionOrderResult> multi_condition_day_trade(SdkCore& core, Account account, StopSign stop_sign,
                                                        std::string end_time, std::vector<Condition> conditions,
                                                        ConditionOrder order, ConditionDayTrade day_trade,
                                                        std::optional<TPSLWrapper> child_info,
                                                        std::optional<bool> fix_session) {
    return session::run(core, condition_daytrade, std::move(account), stop_sign, std::move(end_time),
                        std::move(conditions), std::move(order), std::move(day_trade), std::move(child_info),
                        fix_session);
}

Outcome<ConditionOrderResult> time_slice_order(SdkCore& core, Account account, std::string start_date,
                                               std::string end_date, StopSign stop_sign,
                                               SplitDescription split_description, ConditionOrder order) {
    return session::run(core, time_slice_placement, std::move(account), std::move(start_date), std::move(end_date),
                        stop_sign, std::move(split_description), std::move(order));
}

Outcome<ConditionOrderResult> trail_profit(SdkCore& core, Account account, std::string start_date, std::string end_date,
                                           StopSign stop_sign, TrailOrder trail_order) {
    return session::run(core, trail_profit_order, std::move(account), std::move(start_date), std::move(end_date),
                        stop_sign, std::move(trail_order));
}

Outcome<Details> get_condition_history(SdkCore& core, Account account, std::string start_date, std::string end_date,
                                       bool futopt, std::optional<domain::HistoryStatus> history_type) {
    // on_side copies history_query for this call only, with the futures/options refusal when
    // futopt is set.
    return session::run(core, on_side(history_query, futopt), std::move(account), std::move(start_date),
                        std::move(end_date), futopt, history_type);
}

Outcome<Details> get_condition_order(SdkCore& core, Account account, bool futopt,
                                     std::optional<domain::ConditionStatus> condition_status) {
    return session::run(core, on_side(status_query, futopt), std::move(account), futopt, condition_status);
}

Outcome<Details> get_condition_order_by_id(SdkCore& core, Account account, std::string guid) {
    // The account number is copied before account is moved into run, so the reply can be filtered
    // afterwards. The request carries only the ID, so the reply is narrowed here.
    const std::string number = account.account;
    return of_account(session::run(core, condition_by_guid, std::move(account), std::move(guid)), number);
}

Outcome<Details> get_condition_daytrade_by_id(SdkCore& core, Account account, std::string guid) {
    const std::string number = account.account;
    return of_account(session::run(core, daytrade_by_guid, std::move(account), std::move(guid)), number);
}

Outcome<Details> get_time_slice_order(SdkCore& core, Account account, std::string batch_no) {
    const std::string number = account.account;
    return of_account(session::run(core, time_slice_batch, std::move(account), std::move(batch_no)), number);
}

Outcome<Details> get_trail_order(SdkCore& core, Account account, bool futopt) {
    return session::run(core, on_side(trail_orders, futopt), std::move(account), futopt);
}

Outcome<Details> get_trail_history(SdkCore& core, Account account, std::string start_date, std::string end_date,
                                   bool futopt) {
    return session::run(core, on_side(trail_history, futopt), std::move(account), std::move(start_date),
                        std::move(end_date), futopt);
}

Outcome<std::string> cancel_condition_orders(SdkCore& core, Account account, std::string guid, bool futopt) {
    // futopt reaches both on_side, which picks the refusal, and the request lambda, which ignores
    // it.
    return session::run(core, on_side(cancellation, futopt), std::move(account), std::move(guid), futopt);
}

}  // namespace sdk_core::operations::contract
