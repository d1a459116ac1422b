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

// One open position as the service sends it, at "/XBBASLDRS/XBBASLDRS/0/XBBASSETS/XBBASSETS".
struct Unrealized {
    std::string date;
    std::string sett;
    std::string comp;
    std::string symb;
    domain::BSAction losh = domain::BSAction::UnDefined;
    domain::OrderType astr = domain::OrderType::UnDefined;
    double aspr = 0;
    std::int64_t asvs = 0;
    std::int64_t assh = 0;
    std::int32_t jodo30060 = 0;
    std::int32_t joco30060 = 0;
};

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

    static UnrealizedData from_hidden(Unrealized wire);
};

struct UnrealizedResponse {
    std::optional<Json> member;
};

// The profit and loss of a closed trade; the service may leave either out.
struct DetailInner {
    std::optional<std::int32_t> jodo10060;
    std::optional<std::int32_t> joco10060;
};

// One closed trade as the service sends it, at "/XBBOPACCS/XBBOPACCS/0/XBBOPRNSS/XBBOPRNSS".
struct RealizedInner {
    std::string date;
    std::string comp;
    std::string sett;
    std::string symb;
    domain::BSAction losh = domain::BSAction::UnDefined;
    std::int32_t opsh = 0;
    double oppr = 0;
    domain::OrderType astr = domain::OrderType::UnDefined;
    std::vector<DetailInner> details;
};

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
    static Realized from_hidden(RealizedInner inner);
    static Realized from_inner(RealizedInner inner) { return from_hidden(std::move(inner)); }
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

template <>
struct Describe<models::stock::Unrealized> {
    using record_type = models::stock::Unrealized;
    static constexpr std::string_view name = "Unrealized";
    static constexpr FoundText found_text = FoundText::AccountReply;
    static constexpr auto fields = std::tuple{
        QEV_FIELD(date),      QEV_FIELD(sett),      QEV_FIELD(comp).read_with<domain::NumberAsString>(),
        QEV_FIELD(symb),      QEV_FIELD(losh),      QEV_FIELD(astr),
        QEV_FIELD(aspr),      QEV_FIELD(asvs),      QEV_FIELD(assh),
        QEV_FIELD(jodo30060), QEV_FIELD(joco30060),
    };
};

template <>
struct Describe<models::stock::UnrealizedData> {
    using record_type = models::stock::UnrealizedData;
    static constexpr std::string_view name = "UnrealizedData";
    static constexpr FieldDefaults defaults{.keyed = false};
    static constexpr auto fields = std::tuple{
        QEV_FIELD(date),      QEV_FIELD(branch_no),         QEV_FIELD(account),         QEV_FIELD(stock_no),
        QEV_FIELD(buy_sell),  QEV_FIELD(order_type),        QEV_FIELD(cost_price),      QEV_FIELD(tradable_qty),
        QEV_FIELD(today_qty), QEV_FIELD(unrealized_profit), QEV_FIELD(unrealized_loss),
    };
};

template <>
struct Describe<models::stock::UnrealizedResponse> {
    using record_type = models::stock::UnrealizedResponse;
    static constexpr std::string_view name = "UnrealizedResponse";
    static constexpr FoundText found_text = FoundText::AccountReply;
    static constexpr auto fields = std::tuple{QEV_FIELD(member, "XBBASLDRS")};
};

template <>
struct Describe<models::stock::DetailInner> {
    using record_type = models::stock::DetailInner;
    static constexpr std::string_view name = "DetailInner";
    static constexpr FoundText found_text = FoundText::AccountReply;
    static constexpr auto fields = std::tuple{QEV_FIELD(jodo10060), QEV_FIELD(joco10060)};
};

template <>
struct Describe<models::stock::RealizedInner> {
    using record_type = models::stock::RealizedInner;
    static constexpr std::string_view name = "RealizedInner";
    static constexpr FoundText found_text = FoundText::AccountReply;
    static constexpr auto fields = std::tuple{
        QEV_FIELD(date),
        QEV_FIELD(comp).read_with<domain::NumberAsString>(),
        QEV_FIELD(sett),
        QEV_FIELD(symb),
        QEV_FIELD(losh),
        QEV_FIELD(opsh),
        QEV_FIELD(oppr),
        QEV_FIELD(astr),
        QEV_FIELD(details, "XBBOPAST"),
    };
};

template <>
struct Describe<models::stock::Realized> {
    using record_type = models::stock::Realized;
    static constexpr std::string_view name = "Realized";
    static constexpr FieldDefaults defaults{.keyed = false};
    static constexpr auto fields = std::tuple{
        QEV_FIELD(date),          QEV_FIELD(branch_no),  QEV_FIELD(account),
        QEV_FIELD(stock_no),      QEV_FIELD(buy_sell),   QEV_FIELD(filled_qty),
        QEV_FIELD(filled_price),  QEV_FIELD(order_type), QEV_FIELD(realized_profit),
        QEV_FIELD(realized_loss),
    };
};

template <>
struct Describe<models::stock::RealizedSummary> {
    using record_type = models::stock::RealizedSummary;
    static constexpr std::string_view name = "RealizedSummary";
    static constexpr FieldDefaults defaults{.keyed = false};
    static constexpr auto fields = std::tuple{
        QEV_FIELD(start_date),       QEV_FIELD(end_date),
        QEV_FIELD(branch_no),        QEV_FIELD(account),
        QEV_FIELD(stock_no),         QEV_FIELD(buy_sell),
        QEV_FIELD(order_type),       QEV_FIELD(filled_qty),
        QEV_FIELD(filled_avg_price), QEV_FIELD(realized_profit_and_loss),
    };
};

template <>
struct Describe<models::stock::RealizedResponse> {
    using record_type = models::stock::RealizedResponse;
    static constexpr std::string_view name = "RealizedResponse";
    static constexpr FoundText found_text = FoundText::AccountReply;
    static constexpr auto fields = std::tuple{QEV_FIELD(member, "XBBOPACCS")};
};

}  // namespace sdk_core::schema
