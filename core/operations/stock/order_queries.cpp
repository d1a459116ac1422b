/*
 * Runs the stock order and fill queries through session::run, each query pairing a service
 * operation and interface with a request builder and a reply parser. The history builders turn the
 * caller's dates into compact "%Y%m%d" text through normalize_date_range, which refuses a
 * malformed date before it compares the span. Each builder then wraps its request on the stock
 * block with stock_command. Today's orders take their date from the local clock, and so does the
 * fill history when no start is given.
 */
#include "operations/stock/order_queries.hpp"

#include <chrono>
#include <ctime>

#include <fmt/format.h>

#include "clock/clock.hpp"
#include "logging/logging.hpp"
#include "operations/stock/stock_command.hpp"
#include "session/operation.hpp"

namespace sdk_core::operations::stock {

using domain::Account;
using domain::OrderCheckError;
using models::stock::FilledData;
using models::stock::OrderResult;
using session::Built;
using session::client_line;
using session::Outcome;
using session::Refusal;

namespace {

// The longest span a history query may cover, end minus start.
constexpr std::chrono::days max_span{31};

// Returns nothing unless the whole text parses under the chosen pattern and names a real calendar
// day. "2024/03/05" and "20240305" both give 2024-03-05, while "2024/03/05x" leaves text after the
// date and is refused.
std::optional<std::chrono::year_month_day> parse_date(const std::string& text) {
    const char* pattern = text.find('/') != std::string::npos ? "%Y/%m/%d" : "%Y%m%d";
    std::tm tm{};
    const char* end = ::strptime(text.c_str(), pattern, &tm);
    // The whole text must be the date; strptime's day range is checked against the month below.
    if (end == nullptr || *end != '\0' || end != text.c_str() + text.size()) return std::nullopt;
    // tm counts years from 1900 and months from 0, so both are shifted back to calendar values
    // before the date is built.
    const std::chrono::year_month_day date{std::chrono::year(tm.tm_year + 1900),
                                           std::chrono::month(static_cast<unsigned>(tm.tm_mon + 1)),
                                           std::chrono::day(static_cast<unsigned>(tm.tm_mday))};
    // For example "2023/02/29" gets this far and stops here, since 2023 has no 29 February.
    if (!date.ok()) return std::nullopt;
    return date;
}

// Writes the date as eight zero-padded digits whichever pattern it was read with, so 2024-03-05
// becomes "20240305".
std::string compact(std::chrono::year_month_day date) {
    return fmt::format("{:04}{:02}{:02}", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                       static_cast<unsigned>(date.day()));
}

}  // namespace

// The start is parsed before the end, so a bad start is reported even when the end is bad too. The
// span is measured in whole days and only when both dates are given: 2024/01/01 to 2024/01/31 is
// 30 days and passes, while 2024/01/01 to 2024/02/01 is 31 days and gets date_range_error.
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

// Only the date comes from the local clock at call time; the verb is passed through as given, and
// it is empty for the plain query.
models::stock::OrderResultRequest make_order_result_request(std::optional<std::string> verb) {
    models::stock::OrderResultRequest request;
    request.date = clock::local_date_compact();
    request.verb = std::move(verb);
    request._zero = 0;
    return request;
}

namespace {

// Today's orders; the verb "1" asks for each order's change history as well.
const session::Query todays_orders{
    .name = "order_result",
    .oprn = "GetXBFTXOrd",
    .intf = "ICPXBF",
    .refusal = Refusal::NotStockAccount,
    .entry = {client_line("[get_order_results] account={0}")},
    .timed = true,
    .request = [](session::SdkCore& core, Account account,
                  std::optional<std::string> verb) -> Built<models::stock::OrderResultRequest> {
        return stock_command(core, std::move(account), make_order_result_request(std::move(verb)));
    },
    .reply = models::stock::parse_order_results,
};

const session::Query order_history_query{
    .name = "order_history",
    .oprn = "GetXBFTXOrd",
    .intf = "ICPXBF",
    .refusal = Refusal::NotStockAccount,
    .entry = {client_line("[order_history] account={0}, date={1}, date1={2}")},
    .request = [](session::SdkCore& core, Account account, std::string start,
                  std::optional<std::string> end) -> Built<models::stock::OrderHistoryRequest> {
        // start arrives as a plain string, so the range's first value is always present and is
        // dereferenced below without a check. A bad date returns its refusal before any request is
        // built.
        auto range = normalize_date_range(start, end);
        if (!range) return range.error();
        return stock_command(
            core, std::move(account),
            models::stock::OrderHistoryRequest{std::move(*range->first), std::move(range->second), 1, 0});
    },
    .reply = models::stock::parse_order_results,
};

const session::Query fill_history_query{
    .name = "filled",
    .oprn = "GetXBFTXFIL",
    .intf = "ICPXBF",
    .refusal = Refusal::NotStockAccount,
    .entry = {client_line("[filled] account={0}, date={1}, date1={2}")},
    .request = [](session::SdkCore& core, Account account, std::optional<std::string> start,
                  std::optional<std::string> end) -> Built<models::stock::DealtHistoryRequest> {
        auto range = normalize_date_range(start, end);
        if (!range) return range.error();
        // A start given alone or defaulted to today is never compared with the end.
        std::string from = range->first ? std::move(*range->first) : clock::local_date_compact();
        // Logs the start date actually sent, including one defaulted to today.
        logging::info(order_query_log_target, "[dealt history] date={}", from);
        return stock_command(core, std::move(account),
                             models::stock::DealtHistoryRequest{std::move(from), std::move(range->second), 0});
    },
    .reply = models::stock::parse_filled_history,
};

}  // namespace

Outcome<std::vector<OrderResult>> get_order_results(session::SdkCore& core, Account account) {
    return session::run(core, todays_orders, std::move(account), std::optional<std::string>());
}

// Uses the same query and reply parser as get_order_results; only the verb in the request differs.
Outcome<std::vector<OrderResult>> get_order_results_detail(session::SdkCore& core, Account account) {
    return session::run(core, todays_orders, std::move(account), std::optional<std::string>("1"));
}

Outcome<std::vector<OrderResult>> order_history(session::SdkCore& core, Account account, std::string start_date,
                                                std::optional<std::string> end_date) {
    return session::run(core, order_history_query, std::move(account), std::move(start_date), std::move(end_date));
}

Outcome<std::vector<FilledData>> filled(session::SdkCore& core, Account account, std::optional<std::string> start_date,
                                        std::optional<std::string> end_date) {
    return session::run(core, fill_history_query, std::move(account), std::move(start_date), std::move(end_date));
}

}  // namespace sdk_core::operations::stock
