#pragma once
// Per-stock figures of the stock information reply: a list of gauge records, each marked by a
// gauge number. Gauge 3 holds the margin and short-sale quotas; the others the day-trade figures,
// under the same keys.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include <boost/system/result.hpp>

#include "domain/errors.hpp"
#include "schema/json.hpp"
#include "schema/record.hpp"

namespace sdk_core::models::stock {

struct MarginShortQuota {
    std::optional<std::string> stock_no;
    std::string date;
    std::optional<std::int64_t> shortsell_orig_quota;
    std::optional<std::int64_t> shortsell_tradable_quota;
    std::optional<std::int64_t> margin_orig_quota;
    std::optional<std::int64_t> margin_tradable_quota;
    std::optional<std::int32_t> margin_ratio;
    std::optional<std::int32_t> short_ratio;
};

struct DayTradeStockInfo {
    std::optional<std::string> stock_no;
    std::string date;
    std::optional<std::int64_t> daytrade_orig_quota;
    std::optional<std::int64_t> daytrade_tradable_quota;
    std::optional<std::int64_t> precollect_single;
    std::optional<std::int64_t> precollect_accumulate;
    std::optional<std::int32_t> status;
};

// The first gauge 3 (every gauge 3 must decode). No gauge list: EmptyTargetResponseError; no
// gauge 3: EmptyDataError; a gauge 3 that does not decode: OtherError with the decoder's text.
boost::system::result<MarginShortQuota, domain::SdkError> parse_margin_short_quota(const Json& reply);

// The gauges other than 3 (all must decode); two or more are merged from the first two, the
// first one's figures winning where present.
boost::system::result<DayTradeStockInfo, domain::SdkError> parse_daytrade_stock_info(const Json& reply);

}  // namespace sdk_core::models::stock

namespace sdk_core::schema {

QEV_RECORD(models::stock::MarginShortQuota, "MarginShortQuota",
           {
               QEV_OPTIONS(.found_text = FoundText::AccountReply),
               QEV_FIELD(stock_no, "symb"),
               QEV_FIELD(date, "ggdd"),
               QEV_FIELD(shortsell_orig_quota, "ggso"),
               QEV_FIELD(shortsell_tradable_quota, "ggsr"),
               QEV_FIELD(margin_orig_quota, "gglo"),
               QEV_FIELD(margin_tradable_quota, "gglr"),
               QEV_FIELD(margin_ratio, "gglx"),
               QEV_FIELD(short_ratio, "ggsx"),
           });

QEV_RECORD(models::stock::DayTradeStockInfo, "DayTradeStockInfo",
           {
               QEV_OPTIONS(.found_text = FoundText::AccountReply),
               QEV_FIELD(stock_no, "symb"),
               QEV_FIELD(date, "ggdd"),
               QEV_FIELD(daytrade_orig_quota, "ggso"),
               QEV_FIELD(daytrade_tradable_quota, "ggsr"),
               QEV_FIELD(precollect_single, "gglo"),
               QEV_FIELD(precollect_accumulate, "gglr"),
               QEV_FIELD(status, "ggif"),
           });

}  // namespace sdk_core::schema
