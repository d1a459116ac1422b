/*
 * Turns a settlement reply into SettlementData. parse_settlement_reply takes the reply's
 * "XBBOPACCS" member and hands it to parse_settlement. parse_settlement checks and decodes ptid
 * and comp, then reads each day as a SettlementHidden. Settlement::from_hidden reduces each day to
 * one Settlement. from_hidden copies the first amount line onto the day, reverses the buy
 * settlement's sign and builds the totals with overflow-checked add and subtract helpers, so an
 * out-of-range result fails the decoding instead of wrapping.
 */
#include "models/stock/settlement.hpp"

#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "domain/reply_at.hpp"
#include "models/stock/account_reply.hpp"

namespace sdk_core::models::stock {

using domain::SdkError;

namespace {

using Amount = std::optional<std::int64_t>;

// Amounts the service sends are 64-bit; a sum or sign change that leaves the range fails the day
// rather than wrapping into a wrong figure.
[[noreturn]] void out_of_range(std::string_view what, const std::string& date) {
    schema::fail(fmt::format("{} of the settlement day \"{}\" is out of the i64 range", what, date));
}

std::int64_t total(Amount a, Amount b, std::string_view what, const std::string& date) {
    std::int64_t sum = 0;
    // Absent amounts count as 0, so a line with only cror1 = 500 gives a total_bs_value of 500.
    if (__builtin_add_overflow(a.value_or(0), b.value_or(0), &sum)) out_of_range(what, date);
    return sum;
}

std::int64_t difference(Amount a, Amount b, std::string_view what, const std::string& date) {
    std::int64_t out = 0;
    if (__builtin_sub_overflow(a.value_or(0), b.value_or(0), &out)) out_of_range(what, date);
    return out;
}

}  // namespace

Settlement Settlement::from_hidden(SettlementHidden day) {
    // A day whose list is empty has no first line: it shows its date only, like a day without one.
    if (!day.lines || day.lines->empty()) return day;
    SettlementValue& line = day.lines->front();
    // out refers to the Settlement base of day, so the assignments below fill in what is returned;
    // returning day copies only that base and drops lines.
    Settlement& out = day;
    out.settlement_date = std::move(line.setd);
    out.buy_value = line.cror1;
    out.buy_fee = line.crtx10;
    // Set only when cror1000 is present; difference(0, x) negates it, so 1200 becomes -1200, and
    // the most negative i64 fails as out of range.
    if (line.cror1000) out.buy_settlement = difference(0, line.cror1000, "buy_settlement", out.date);
    out.buy_tax = line.crtx20;
    out.sell_value = line.dbor1;
    out.sell_fee = line.crmx10;
    out.sell_settlement = line.dbor1000;
    out.sell_tax = line.crmx20;
    out.total_bs_value = total(line.cror1, line.dbor1, "total_bs_value", out.date);
    out.total_fee = total(line.crtx10, line.crmx10, "total_fee", out.date);
    out.total_tax = total(line.crtx20, line.crmx20, "total_tax", out.date);
    // The sell settlement minus the buy settlement; dbor1000 = 3000 and cror1000 = 1200 give 1800,
    // and either one absent counts as 0.
    out.total_settlement_amount = difference(line.dbor1000, line.cror1000, "total_settlement_amount", out.date);
    out.currency = std::move(line.curr);
    return day;  // the day without its lines
}

boost::system::result<SettlementData, SdkError> parse_settlement(const std::optional<Json>& member) {
    if (!member) return SdkError::empty_target_response_error();
    // The scope lasts until return, so it covers the ptid, comp and day decodes below.
    const schema::FoundTextScope texts(schema::FoundText::AccountReply);  // ptid, comp and the list
    const Json* ptid = domain::value_at(*member, "/ptid");
    if (!ptid) return SdkError::empty_target_response_error();
    auto account = schema::decode<std::string>(*ptid);
    if (!account) return SdkError::response_parse_error("ptid: " + account.error().message);
    const Json* comp = domain::value_at(*member, "/comp");
    if (!comp) return SdkError::empty_target_response_error();
    auto branch = schema::decode<std::int64_t>(*comp);
    if (!branch) return SdkError::response_parse_error("comp: " + branch.error().message);
    auto days =
        domain::reply_at<std::vector<Settlement>,
                         schema::ListReader<schema::WireRecordReader<&Settlement::from_hidden>>>(*member, "/XBBOPACCS");
    if (!days) return days.error();
    // The branch number becomes text for the account record, so a comp of 6460 becomes "6460",
    // paired with the ptid text.
    return SettlementData{{std::to_string(*branch), std::move(*account)}, std::move(*days)};
}

boost::system::result<SettlementData, SdkError> parse_settlement_reply(const Json& reply) {
    auto member = reply_member<SettlementResponse>(reply);
    if (!member) return member.error();
    return parse_settlement(*member);
}

}  // namespace sdk_core::models::stock
