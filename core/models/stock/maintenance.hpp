#pragma once
// The maintenance reply of a margin account: an account-wide summary and one detail per open
// margin or short-sale position.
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

struct MaintenanceSummary {
    std::int64_t margin_value = 0;
    std::int64_t shortsell_value = 0;
    std::optional<std::int64_t> shortsell_margin;
    std::optional<std::int64_t> collateral;
    std::int64_t margin_loan_amt = 0;
    double maintenance_ratio = 0;
};

struct MaintenanceDetail {
    std::string stock_no;
    std::string order_no;
    std::optional<domain::OrderType> order_type;
    std::optional<std::int64_t> quantity;
    std::optional<double> price;
    std::optional<double> cost_price;
    std::optional<std::int64_t> shortsell_margin;
    std::optional<double> collateral;
    std::optional<std::int64_t> margin_loan_amt;
    std::optional<double> maintenance_ratio;
    std::optional<double> collateral_interest;
    std::optional<double> margin_interest;
    std::optional<double> shortsell_interest;
};

struct MaintenanceData {
    std::string date;
    std::string branch_no;
    std::string account;
    MaintenanceSummary maintenance_summary;
    std::vector<MaintenanceDetail> maintenance_detail;
};

struct MaintenanceNewResponse {
    std::optional<Json> member;
};

// `member` is the reply's "XPXFIAST" value; none is EmptyTargetResponseError. Its "scvd", "ptid"
// and "comp" name the date and the account, else today's local date and the given numbers (one
// of another type is ResponseParseError); a summary that does not decode is all zero; details
// that do not decode are ResponseParseError.
boost::system::result<MaintenanceData, domain::SdkError> parse_maintenance(const std::optional<Json>& member,
                                                                           std::string account, std::string branch_no);

}  // namespace sdk_core::models::stock

namespace sdk_core::schema {

template <>
struct Describe<models::stock::MaintenanceSummary> {
    using record_type = models::stock::MaintenanceSummary;
    static constexpr std::string_view name = "MaintenanceSummary";
    static constexpr FoundText found_text = FoundText::AccountReply;
    static constexpr auto fields = std::tuple{
        QEV_FIELD(margin_value, "dbor"), QEV_FIELD(shortsell_value, "cror"), QEV_FIELD(shortsell_margin, "dbpr"),
        QEV_FIELD(collateral, "dbba"),   QEV_FIELD(margin_loan_amt, "crpr"), QEV_FIELD(maintenance_ratio, "scrn"),
    };
};

template <>
struct Describe<models::stock::MaintenanceDetail> {
    using record_type = models::stock::MaintenanceDetail;
    static constexpr std::string_view name = "MaintenanceDetail";
    static constexpr FoundText found_text = FoundText::AccountReply;
    static constexpr auto fields = std::tuple{
        QEV_FIELD(stock_no, "symb"),
        QEV_FIELD(order_no, "cixx"),
        QEV_FIELD(order_type, "txtr").required(),  // null is None, a missing key fails
        QEV_FIELD(quantity, "txsh"),
        QEV_FIELD(price, "m2mp"),
        QEV_FIELD(cost_price, "txpr"),
        QEV_FIELD(shortsell_margin, "dbpr"),
        QEV_FIELD(collateral, "dbba"),
        QEV_FIELD(margin_loan_amt, "crpr"),
        QEV_FIELD(maintenance_ratio, "m2tp"),
        QEV_FIELD(collateral_interest, "dbtx"),
        QEV_FIELD(margin_interest, "crif"),
        QEV_FIELD(shortsell_interest, "dbif"),
    };
};

template <>
struct Describe<models::stock::MaintenanceData> {
    using record_type = models::stock::MaintenanceData;
    static constexpr std::string_view name = "MaintenanceData";
    static constexpr FieldDefaults defaults{.keyed = false};
    static constexpr auto fields = std::tuple{QEV_FIELD(date), QEV_FIELD(branch_no), QEV_FIELD(account),
                                              QEV_FIELD(maintenance_summary), QEV_FIELD(maintenance_detail)};
};

template <>
struct Describe<models::stock::MaintenanceNewResponse> {
    using record_type = models::stock::MaintenanceNewResponse;
    static constexpr std::string_view name = "MaintenanceNewResponse";
    static constexpr FoundText found_text = FoundText::AccountReply;
    static constexpr auto fields = std::tuple{QEV_FIELD(member, "XPXFIAST")};
};

}  // namespace sdk_core::schema
