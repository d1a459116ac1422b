/*
 * Reads the unrealised and realised gains lists of a stock account and folds realised trades into
 * per-stock summaries. parse_unrealized and parse_realized go through member_list, which first
 * unwraps the reply's single member. parse_realized_summary is handed that member already
 * unwrapped and reads the list directly. Realised trades take their profit and loss from the first
 * detail through from_inner on both paths.
 */
#include "models/stock/gains.hpp"

#include <map>
#include <tuple>
#include <utility>

#include <fmt/format.h>

#include "models/stock/account_reply.hpp"

namespace sdk_core::models::stock {

using domain::SdkError;

namespace {

// Pointers are relative to the member, so they omit the reply's outer key.
constexpr std::string_view unrealized_list = "/XBBASLDRS/0/XBBASSETS/XBBASSETS";
constexpr std::string_view realized_list = "/XBBOPACCS/0/XBBOPRNSS/XBBOPRNSS";

using RealizedElement = schema::WireRecordReader<&Realized::from_inner>;

}  // namespace

// Unrealized adds no fields, so returning it as UnrealizedData keeps every value.
UnrealizedData UnrealizedData::from_hidden(Unrealized wire) { return wire; }

Realized Realized::from_inner(RealizedInner inner) {
    if (!inner.details.empty()) {
        inner.realized_profit = inner.details.front().jodo10060.value_or(0);
        inner.realized_loss = inner.details.front().joco10060.value_or(0);
    }
    return inner;  // the trade without its details
}

boost::system::result<std::vector<UnrealizedData>, SdkError> parse_unrealized(const Json& reply) {
    return member_list<UnrealizedResponse, schema::WireRecordReader<&UnrealizedData::from_hidden>>(reply,
                                                                                                   unrealized_list);
}

boost::system::result<std::vector<Realized>, SdkError> parse_realized(const Json& reply) {
    return member_list<RealizedResponse, RealizedElement>(reply, realized_list);
}

boost::system::result<std::vector<RealizedSummary>, SdkError> parse_realized_summary(const std::optional<Json>& member,
                                                                                     const std::string& start_date,
                                                                                     const std::string& end_date) {
    if (!member) return SdkError::empty_target_response_error();
    const schema::FoundTextScope texts(schema::FoundText::AccountReply);  // the list itself too
    auto trades = domain::reply_at<std::vector<Realized>, schema::ListReader<RealizedElement>>(*member, realized_list);
    if (!trades) return trades.error();

    struct Group {
        RealizedSummary row;
        double amount = 0;  // quantity times price, summed
    };
    std::vector<Group> groups;
    std::map<std::tuple<std::string_view, domain::BSAction, domain::OrderType>, std::size_t> index;
    for (const Realized& trade : *trades) {
        // The key views trade.stock_no inside *trades, which outlives the map. try_emplace stores
        // the next group index only for a new key: trades A-buy, B-buy, A-buy give groups 0 and 1,
        // and the third reuses 0.
        const auto [at, opened] = index.try_emplace({trade.stock_no, trade.buy_sell, trade.order_type}, groups.size());
        if (opened)
            groups.push_back({{start_date, end_date, trade.branch_no, trade.account, trade.stock_no, trade.buy_sell,
                               trade.order_type, 0, 0, 0}});
        Group& group = groups[at->second];
        // Widened to 64 bits first so subtracting two 32-bit values cannot overflow.
        const std::int64_t net = std::int64_t{trade.realized_profit} - std::int64_t{trade.realized_loss};
        // Quantity sums stay 32-bit like RealizedSummary::filled_qty, so a sum past INT32_MAX
        // fails the whole call rather than wrapping.
        if (__builtin_add_overflow(group.row.filled_qty, trade.filled_qty, &group.row.filled_qty) ||
            __builtin_add_overflow(group.row.realized_profit_and_loss, net, &group.row.realized_profit_and_loss))
            return SdkError::response_parse_error(
                fmt::format("the realized sums of {} overflow their range", trade.stock_no));
        // Weighted sum for the average price: 100 at 50.0 plus 200 at 53.0 gives amount 15600, and
        // 15600/300 = 52.0.
        group.amount += static_cast<double>(trade.filled_qty) * trade.filled_price;
    }
    std::vector<RealizedSummary> rows;
    rows.reserve(groups.size());
    for (Group& group : groups) {
        // A group whose quantities cancel out gives the division's infinity or NaN, as it comes.
        group.row.filled_avg_price = group.amount / static_cast<double>(group.row.filled_qty);
        rows.push_back(std::move(group.row));
    }
    return rows;
}

}  // namespace sdk_core::models::stock
