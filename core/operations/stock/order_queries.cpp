#include "operations/stock/order_queries.hpp"

#include <chrono>
#include <ctime>

#include <fmt/format.h>

#include "clock/clock.hpp"
#include "logging/duration_text.hpp"
#include "logging/logging.hpp"

namespace sdk_core::operations::stock {

using domain::OrderCheckError;
using models::stock::FilledData;
using models::stock::OrderResult;

namespace {

// The longest span a history query may cover, end minus start.
constexpr std::chrono::days max_span{31};

std::optional<std::chrono::year_month_day> parse_date(const std::string& text) {
    const char* pattern = text.find('/') != std::string::npos ? "%Y/%m/%d" : "%Y%m%d";
    std::tm tm{};
    const char* end = ::strptime(text.c_str(), pattern, &tm);
    // The whole text must be the date; strptime's day range is checked against the month below.
    if (end == nullptr || *end != '\0' || end != text.c_str() + text.size()) return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year(tm.tm_year + 1900),
                                           std::chrono::month(static_cast<unsigned>(tm.tm_mon + 1)),
                                           std::chrono::day(static_cast<unsigned>(tm.tm_mday))};
    if (!date.ok()) return std::nullopt;
    return date;
}

std::string compact(std::chrono::year_month_day date) {
    return fmt::format("{:04}{:02}{:02}", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                       static_cast<unsigned>(date.day()));
}

QueryResult<std::vector<OrderResult>> todays_orders(session::SdkCore& core, domain::Account account,
                                                    std::optional<std::string> verb) {
    logging::info(client_target, "[get_order_results] account={}", schema::debug(account));
    if (auto refused = refusal(core, account)) return *refused;
    const auto start = clock::monotonic_now();
    // Today is read once the connector is ours, just before the request goes out.
    auto reply = call_blocking(
        core,
        [&] {
            return domain::Command<models::stock::OrderResultRequest>{std::move(account), core.stock_block,
                                                                      make_order_result_request(std::move(verb)), 1};
        },
        "GetXBFTXOrd", "ICPXBF");
    logging::info(client_target, "[order_result]: {}", logging::duration_text(clock::monotonic_now() - start));
    if (!reply) return reply.error();
    auto list = models::stock::parse_order_results(*reply);
    if (!list) return list.error();
    return std::move(*list);
}

}  // namespace

boost::system::result<DateRange, domain::ErrorBox> normalize_date_range(const std::optional<std::string>& start,
                                                                        const std::optional<std::string>& end) {
    std::optional<std::chrono::year_month_day> from;
    std::optional<std::chrono::year_month_day> to;
    if (start) {
        from = parse_date(*start);
        if (!from) return OrderCheckError::date_format_error();
    }
    if (end) {
        to = parse_date(*end);
        if (!to) return OrderCheckError::date_format_error();
    }
    if (from && to && std::chrono::sys_days(*to) - std::chrono::sys_days(*from) >= max_span)
        return OrderCheckError::date_range_error();
    DateRange range;
    if (from) range.first = compact(*from);
    if (to) range.second = compact(*to);
    return range;
}

models::stock::OrderResultRequest make_order_result_request(std::optional<std::string> verb) {
    models::stock::OrderResultRequest request;
    request.date = clock::local_date_compact();
    request.verb = std::move(verb);
    request._zero = 0;
    return request;
}

QueryResult<std::vector<OrderResult>> get_order_results(session::SdkCore& core, domain::Account account) {
    return todays_orders(core, std::move(account), std::nullopt);
}

QueryResult<std::vector<OrderResult>> get_order_results_detail(session::SdkCore& core, domain::Account account) {
    return todays_orders(core, std::move(account), "1");
}

QueryResult<std::vector<OrderResult>> order_history(session::SdkCore& core, domain::Account account,
                                                    std::string start_date, std::optional<std::string> end_date) {
    logging::info(client_target, "[order_history] account={}, date={}, date1={}", schema::debug(account), start_date,
                  debug_optional(end_date));
    if (auto refused = refusal(core, account)) return *refused;
    auto range = normalize_date_range(start_date, end_date);
    if (!range) return range.error();
    auto reply = call_blocking(
        core,
        [&] {
            models::stock::OrderHistoryRequest request{std::move(*range->first), std::move(range->second), 1, 0};
            return domain::Command<models::stock::OrderHistoryRequest>{std::move(account), core.stock_block,
                                                                       std::move(request), 1};
        },
        "GetXBFTXOrd", "ICPXBF");
    if (!reply) return reply.error();
    auto list = models::stock::parse_order_results(*reply);
    if (!list) return list.error();
    return std::move(*list);
}

QueryResult<std::vector<FilledData>> filled(session::SdkCore& core, domain::Account account,
                                            std::optional<std::string> start_date,
                                            std::optional<std::string> end_date) {
    logging::info(client_target, "[filled] account={}, date={}, date1={}", schema::debug(account),
                  debug_optional(start_date), debug_optional(end_date));
    if (auto refused = refusal(core, account)) return *refused;
    auto range = normalize_date_range(start_date, end_date);
    if (!range) return range.error();
    // A start given alone or defaulted to today is never compared with the end.
    std::string from = range->first ? std::move(*range->first) : clock::local_date_compact();
    logging::info(order_query_log_target, "[dealt history] date={}", from);
    auto reply = call_blocking(
        core,
        [&] {
            models::stock::DealtHistoryRequest request{std::move(from), std::move(range->second), 0};
            return domain::Command<models::stock::DealtHistoryRequest>{std::move(account), core.stock_block,
                                                                       std::move(request), 1};
        },
        "GetXBFTXFIL", "ICPXBF");
    if (!reply) return reply.error();
    auto list = models::stock::parse_filled_history(*reply);
    if (!list) return list.error();
    return std::move(*list);
}

}  // namespace sdk_core::operations::stock
