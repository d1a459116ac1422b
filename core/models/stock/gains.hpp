#pragma once
// The unrealised and realised gains replies of a stock account, and the realised summary.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <boost/system/result.hpp>

#include "domain/code_readers.hpp"
#include "domain/errors.hpp"
#include "domain/trading_enums.hpp"
#include "schema/json.hpp"
#include "schema/record.hpp"

namespace sdk_core::models::stock {

struct Unrealized;

struct UnrealizedData {
    std::string date;
    std::string branch_no;
    std::string account;
    std::string stock_no;
    domain::BSAction buy_sell = domain::BSAction::UnDefined;
    domain::OrderType order_type = domain::OrderType::UnDefined;
    double cost_price = 0;
    std::int64_t tradable_qty = 0;
    std::int64_t today_qty = 0;
    std::int32_t unrealized_profit = 0;
    std::int32_t unrealized_loss = 0;

    // Every field passes as it comes.
    static UnrealizedData from_hidden(Unrealized wire);
};

// One open position as the service sends it, at "/XBBASLDRS/XBBASLDRS/0/XBBASSETS/XBBASSETS": the
// fields of UnrealizedData in the service's order.
struct Unrealized : UnrealizedData {};

struct UnrealizedResponse {
    std::optional<Json> member;
};

// The profit and loss of a closed trade; the service may leave either out.
struct DetailInner {
    std::optional<std::int32_t> jodo10060;
    std::optional<std::int32_t> joco10060;
};

struct RealizedInner;

struct Realized {
    std::string date;
    std::string branch_no;
    std::string account;
    std::string stock_no;
    domain::BSAction buy_sell = domain::BSAction::UnDefined;
    std::int32_t filled_qty = 0;
    double filled_price = 0;
    domain::OrderType order_type = domain::OrderType::UnDefined;
    std::int32_t realized_profit = 0;
    std::int32_t realized_loss = 0;

    // Profit and loss come from the first detail only; no detail, or a value left out, is 0.
    static Realized from_inner(RealizedInner inner);
};

// One closed trade as the service sends it, at "/XBBOPACCS/XBBOPACCS/0/XBBOPRNSS/XBBOPRNSS": what
// Realized keeps as it comes, and the details its profit and loss come from.
struct RealizedInner : Realized {
    std::vector<DetailInner> details;
};

// The trades of one stock, side and order type summed.
struct RealizedSummary {
    std::string start_date;
    std::string end_date;
    std::string branch_no;
    std::string account;
    std::string stock_no;
    domain::BSAction buy_sell = domain::BSAction::UnDefined;
    domain::OrderType order_type = domain::OrderType::UnDefined;
    std::int32_t filled_qty = 0;
    double filled_avg_price = 0;
    std::int64_t realized_profit_and_loss = 0;
};

struct RealizedResponse {
    std::optional<Json> member;
};

// The positions and trades, in reply order; no member or no list inside it is an empty list.
boost::system::result<std::vector<UnrealizedData>, domain::SdkError> parse_unrealized(const Json& reply);
boost::system::result<std::vector<Realized>, domain::SdkError> parse_realized(const Json& reply);

// The realised trades grouped by stock, side and order type, in the order each group first
// appears. `member` is the reply's "XBBOPACCS" value; none, or no trade list inside it, is
// EmptyTargetResponseError. A quantity sum beyond 32 bits fails with ResponseParseError.
boost::system::result<std::vector<RealizedSummary>, domain::SdkError> parse_realized_summary(
    const std::optional<Json>& member, const std::string& start_date, const std::string& end_date);

}  // namespace sdk_core::models::stock

namespace sdk_core::schema {

QEV_RECORD(models::stock::Unrealized, "Unrealized",
           {
               QEV_OPTIONS(.found_text = FoundText::AccountReply),
               QEV_FIELD(date),
               QEV_FIELD(account, "sett"),
               QEV_FIELD(branch_no, "comp").read_with<domain::NumberAsString>(),
               QEV_FIELD(stock_no, "symb"),
               QEV_FIELD(buy_sell, "losh"),
               QEV_FIELD(order_type, "astr"),
               QEV_FIELD(cost_price, "aspr"),
               QEV_FIELD(tradable_qty, "asvs"),
               QEV_FIELD(today_qty, "assh"),
               QEV_FIELD(unrealized_profit, "jodo30060"),
               QEV_FIELD(unrealized_loss, "joco30060"),
           });

QEV_RECORD(models::stock::UnrealizedData, "UnrealizedData",
           {QEV_OPTIONS(.keyed = false), QEV_FIELD(date), QEV_FIELD(branch_no), QEV_FIELD(account), QEV_FIELD(stock_no),
            QEV_FIELD(buy_sell), QEV_FIELD(order_type), QEV_FIELD(cost_price), QEV_FIELD(tradable_qty),
            QEV_FIELD(today_qty), QEV_FIELD(unrealized_profit), QEV_FIELD(unrealized_loss)});

QEV_RECORD(models::stock::UnrealizedResponse, "UnrealizedResponse",
           {QEV_OPTIONS(.found_text = FoundText::AccountReply), QEV_FIELD(member, "XBBASLDRS")});

QEV_RECORD(models::stock::DetailInner, "DetailInner",
           {QEV_OPTIONS(.found_text = FoundText::AccountReply), QEV_FIELD(jodo10060), QEV_FIELD(joco10060)});

QEV_RECORD(models::stock::RealizedInner, "RealizedInner",
           {
               QEV_OPTIONS(.found_text = FoundText::AccountReply),
               QEV_FIELD(date),
               QEV_FIELD(branch_no, "comp").read_with<domain::NumberAsString>(),
               QEV_FIELD(account, "sett"),
               QEV_FIELD(stock_no, "symb"),
               QEV_FIELD(buy_sell, "losh"),
               QEV_FIELD(filled_qty, "opsh"),
               QEV_FIELD(filled_price, "oppr"),
               QEV_FIELD(order_type, "astr"),
               QEV_FIELD(details, "XBBOPAST"),
           });

QEV_RECORD(models::stock::Realized, "Realized",
           {QEV_OPTIONS(.keyed = false), QEV_FIELD(date), QEV_FIELD(branch_no), QEV_FIELD(account), QEV_FIELD(stock_no),
            QEV_FIELD(buy_sell), QEV_FIELD(filled_qty), QEV_FIELD(filled_price), QEV_FIELD(order_type),
            QEV_FIELD(realized_profit), QEV_FIELD(realized_loss)});

QEV_RECORD(models::stock::RealizedSummary, "RealizedSummary",
           {QEV_OPTIONS(.keyed = false), QEV_FIELD(start_date), QEV_FIELD(end_date), QEV_FIELD(branch_no),
            QEV_FIELD(account), QEV_FIELD(stock_no), QEV_FIELD(buy_sell), QEV_FIELD(order_type), QEV_FIELD(filled_qty),
            QEV_FIELD(filled_avg_price), QEV_FIELD(realized_profit_and_loss)});

QEV_RECORD(models::stock::RealizedResponse, "RealizedResponse",
           {QEV_OPTIONS(.found_text = FoundText::AccountReply), QEV_FIELD(member, "XBBOPACCS")});

}  // namespace sdk_core::schema
