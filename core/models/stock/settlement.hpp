#pragma once
// The settlement reply of a stock account: the account it names and one entry per settlement day,
// each made from the first amount line of that day.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <boost/system/result.hpp>

#include "domain/errors.hpp"
#include "domain/shared_records.hpp"
#include "schema/json.hpp"
#include "schema/record.hpp"

namespace sdk_core::models::stock {

// One amount line of a day as the service sends it.
struct SettlementValue {
    std::string setd;
    std::optional<std::int64_t> cror1, crtx10, cror1000, crtx20, dbor1, crmx10, dbor1000, crmx20;
    std::optional<std::string> curr;
};

// {"XBBOPLDRS": [lines]} under the day's key of the same name.
struct SettlementWrapper {
    std::optional<std::vector<SettlementValue>> list;
};

struct SettlementHidden;

struct Settlement {
    std::string date;
    std::optional<std::string> settlement_date;
    std::optional<std::int64_t> buy_value;
    std::optional<std::int64_t> buy_fee;
    std::optional<std::int64_t> buy_settlement;
    std::optional<std::int64_t> buy_tax;
    std::optional<std::int64_t> sell_value;
    std::optional<std::int64_t> sell_fee;
    std::optional<std::int64_t> sell_settlement;
    std::optional<std::int64_t> sell_tax;
    std::optional<std::int64_t> total_bs_value;
    std::optional<std::int64_t> total_fee;
    std::optional<std::int64_t> total_tax;
    std::optional<std::int64_t> total_settlement_amount;
    std::optional<std::string> currency;

    // The day's first line with the buy settlement's sign reversed and the totals added up (an
    // absent amount counts 0); a day without lines has its date only. A sum or sign change
    // beyond 64 bits fails the decoding.
    static Settlement from_hidden(SettlementHidden day);
};

// One settlement day as the service sends it: its date, and its amount lines (lines that cannot
// be read count as none).
struct SettlementHidden : Settlement {
    std::optional<std::vector<SettlementValue>> lines;
};

struct SettlementData {
    domain::shared::AccountRes account;
    std::optional<std::vector<Settlement>> details;
};

struct SettlementResponse {
    std::optional<Json> member;
};

// `member` is the reply's "XBBOPACCS" value. None, or one without "ptid", "comp" or the inner
// "XBBOPACCS", is EmptyTargetResponseError; any of them of another type, or a day that does not
// decode, is ResponseParseError.
boost::system::result<SettlementData, domain::SdkError> parse_settlement(const std::optional<Json>& member);

// The whole reply: a reply that is not a SettlementResponse fails with the decoder's text.
boost::system::result<SettlementData, domain::SdkError> parse_settlement_reply(const Json& reply);

}  // namespace sdk_core::models::stock

namespace sdk_core::schema {

QEV_RECORD(models::stock::SettlementValue, "SettlementValue",
           {QEV_OPTIONS(.found_text = FoundText::AccountReply), QEV_FIELD(setd), QEV_FIELD(cror1), QEV_FIELD(crtx10),
            QEV_FIELD(cror1000), QEV_FIELD(crtx20), QEV_FIELD(dbor1), QEV_FIELD(crmx10), QEV_FIELD(dbor1000),
            QEV_FIELD(crmx20), QEV_FIELD(curr)});

QEV_RECORD(models::stock::SettlementWrapper, "Wrapper",
           {QEV_OPTIONS(.found_text = FoundText::AccountReply), QEV_FIELD(list, "XBBOPLDRS")});

QEV_RECORD(models::stock::SettlementHidden, "SettlementHidden",
           {
               QEV_OPTIONS(.found_text = FoundText::AccountReply),
               QEV_FIELD(date),
               QEV_FIELD(lines, "XBBOPLDRS")
                   .read_with<WrappedListReader<models::stock::SettlementWrapper>>()
                   .defaulted(nullptr),
           });

QEV_RECORD(models::stock::Settlement, "Settlement",
           {
               QEV_OPTIONS(.keyed = false),
               QEV_FIELD(date),
               QEV_FIELD(settlement_date),
               QEV_FIELD(buy_value),
               QEV_FIELD(buy_fee),
               QEV_FIELD(buy_settlement),
               QEV_FIELD(buy_tax),
               QEV_FIELD(sell_value),
               QEV_FIELD(sell_fee),
               QEV_FIELD(sell_settlement),
               QEV_FIELD(sell_tax),
               QEV_FIELD(total_bs_value),
               QEV_FIELD(total_fee),
               QEV_FIELD(total_tax),
               QEV_FIELD(total_settlement_amount),
               QEV_FIELD(currency),
           });

QEV_RECORD(models::stock::SettlementData, "SettlementData",
           {QEV_OPTIONS(.keyed = false), QEV_FIELD(account), QEV_FIELD(details)});

QEV_RECORD(models::stock::SettlementResponse, "SettlementResponse",
           {QEV_OPTIONS(.found_text = FoundText::AccountReply), QEV_FIELD(member, "XBBOPACCS")});

}  // namespace sdk_core::schema
