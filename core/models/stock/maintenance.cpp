/*
 * Builds MaintenanceData from the reply's XPXFIAST member. The date and account come from the
 * member's loose keys or from the caller's fallbacks, and the detail list comes from a nested
 * path. The summary is decoded from the member's own top-level keys.
 */
#include "models/stock/maintenance.hpp"

#include <string_view>
#include <utility>

#include "clock/clock.hpp"
#include "domain/reply_at.hpp"

namespace sdk_core::models::stock {

using domain::SdkError;

namespace {

// The value at `pointer` read as T, or `fallback` when there is none there.
template <class T, class Fallback>
boost::system::result<T, SdkError> value_or(const Json& member, std::string_view pointer, Fallback fallback) {
    const Json* found = domain::value_at(member, pointer);
    // The fallback is invoked only when the key is absent, so the clock is read only then. A
    // present value of the wrong type is an error that names the key without its leading slash,
    // e.g. "/scvd" gives "scvd: …".
    if (!found) return T(fallback());
    auto decoded = schema::decode<T>(*found);
    if (!decoded)
        return SdkError::response_parse_error(std::string(pointer.substr(1)) + ": " + decoded.error().message);
    return std::move(*decoded);
}

}  // namespace

boost::system::result<MaintenanceData, SdkError> parse_maintenance(const std::optional<Json>& member,
                                                                   std::string account, std::string branch_no) {
    if (!member) return SdkError::empty_target_response_error();
    const schema::FoundTextScope texts(schema::FoundText::AccountReply);  // the loose values and the list
    auto date = value_or<std::string>(*member, "/scvd", [] { return clock::local_date_compact(); });
    if (!date) return date.error();
    // The caller's account is moved from only inside this lambda, which runs only when ptid is
    // missing.
    auto ptid = value_or<std::string>(*member, "/ptid", [&] { return std::move(account); });
    if (!ptid) return ptid.error();
    // A comp number is rewritten as its decimal text, e.g. 6460 becomes "6460". Without comp, the
    // caller's branch_no stands unchanged.
    if (const Json* comp = domain::value_at(*member, "/comp")) {
        auto number = schema::decode<std::int64_t>(*comp);
        if (!number) return SdkError::response_parse_error("comp: " + number.error().message);
        branch_no = std::to_string(*number);
    }
    auto details =
        domain::reply_at<std::vector<MaintenanceDetail>>(*member, "/XPXFSINSS/XPXFSINSS", domain::WhenAbsent::IsEmpty);
    if (!details) return details.error();
    // Figures that cannot be read give an all-zero summary, not a failure.
    auto summary = schema::decode<MaintenanceSummary>(*member);
    return MaintenanceData{std::move(*date), std::move(branch_no), std::move(*ptid),
                           summary ? std::move(*summary) : MaintenanceSummary{}, std::move(*details)};
}

}  // namespace sdk_core::models::stock
