/*
 * Reads the gauge list of the reply's first stock entry and picks gauges by their number. Margin
 * and short-sale quotas come from the first gauge 3, and day-trade figures from a merge of the
 * first two other gauges. Both go through selected_gauges, which reads each element's number
 * before decoding the whole element as the target record. Decoder failures surface as OtherError
 * carrying the decoder's text.
 */
#include "models/stock/margin_loan_quota.hpp"

#include <utility>
#include <vector>

#include <fmt/format.h>

#include "domain/reply_at.hpp"
#include "schema/decode_error.hpp"

namespace sdk_core::models::stock {

using domain::SdkError;

namespace {

// The gauge number, read before an element is chosen; the element's other keys are the record's.
boost::system::result<std::int64_t, SdkError> gauge_number(const Json& gauge) {
    // An element that is not an object, or that lacks ggno, fails the whole list before any record
    // is decoded.
    if (!gauge.is_object())
        return SdkError::other_error(fmt::format("invalid type: {}, expected a map", schema::describe_found(gauge)));
    if (!gauge.contains("ggno")) return SdkError::other_error("missing field `ggno`");
    auto number = schema::decode<std::int64_t>(gauge.at("ggno"));
    if (!number) return SdkError::other_error(std::move(number.error().message));
    return *number;
}

// Decodes, in order, every gauge whose number the rule selects. A gauge list that cannot be
// walked (not an array, an element without an integer "ggno") fails like an undecodable gauge.
template <class T, class Rule>
boost::system::result<std::vector<T>, SdkError> selected_gauges(const Json& reply, Rule selects) {
    const schema::FoundTextScope texts(schema::FoundText::AccountReply);  // the list and the gauge numbers
    // Only the first entry of XBIFSINSS is looked at. A missing entry or missing path anywhere
    // along it is EmptyTargetResponseError.
    const Json* found = domain::value_at(reply, "/XBIFSINSS/XBIFSINSS/0/XPIGAUGES/XPIGAUGES");
    if (!found) return SdkError::empty_target_response_error();
    const Json& gauges = *found;
    if (!gauges.is_array())
        return SdkError::other_error(
            fmt::format("invalid type: {}, expected a sequence", schema::describe_found(gauges)));
    std::vector<T> out;
    for (const auto& gauge : gauges) {
        auto number = gauge_number(gauge);
        if (!number) return number.error();
        // Unselected gauges are skipped after their number is read, so only their ggno has to be
        // valid. Every selected gauge must decode fully.
        if (!selects(*number)) continue;
        auto record = schema::decode<T>(gauge);
        if (!record) return SdkError::other_error(std::move(record.error().message));
        out.push_back(std::move(*record));
    }
    // A list whose gauges are all unselected, or an empty list, is EmptyDataError. This guarantees
    // that front() is valid for both callers.
    if (out.empty()) return SdkError::empty_data_error();
    return out;
}

}  // namespace

boost::system::result<MarginShortQuota, SdkError> parse_margin_short_quota(const Json& reply) {
    auto gauges = selected_gauges<MarginShortQuota>(reply, [](std::int64_t ggno) { return ggno == 3; });
    if (!gauges) return gauges.error();
    return std::move(gauges->front());
}

boost::system::result<DayTradeStockInfo, SdkError> parse_daytrade_stock_info(const Json& reply) {
    auto gauges = selected_gauges<DayTradeStockInfo>(reply, [](std::int64_t ggno) { return ggno != 3; });
    if (!gauges) return gauges.error();
    // Only five figures are filled from the second gauge when missing in the first; stock_no and
    // date always come from the first. Gauges after the second are ignored. E.g. a first gauge
    // with no status and a second with status 1 gives status 1.
    DayTradeStockInfo merged = std::move(gauges->front());
    if (gauges->size() >= 2) {
        const DayTradeStockInfo& second = (*gauges)[1];
        if (!merged.daytrade_orig_quota) merged.daytrade_orig_quota = second.daytrade_orig_quota;
        if (!merged.daytrade_tradable_quota) merged.daytrade_tradable_quota = second.daytrade_tradable_quota;
        if (!merged.precollect_single) merged.precollect_single = second.precollect_single;
        if (!merged.precollect_accumulate) merged.precollect_accumulate = second.precollect_accumulate;
        if (!merged.status) merged.status = second.status;
    }
    return merged;
}

}  // namespace sdk_core::models::stock
