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

QEV_RECORD(models::stock::MaintenanceSummary, "MaintenanceSummary",
           {QEV_OPTIONS(.found_text = FoundText::AccountReply), QEV_FIELD(margin_value, "dbor"),
            QEV_FIELD(shortsell_value, "cror"), QEV_FIELD(shortsell_margin, "dbpr"), QEV_FIELD(collateral, "dbba"),
            QEV_FIELD(margin_loan_amt, "crpr"), QEV_FIELD(maintenance_ratio, "scrn")});

QEV_RECORD(models::stock::MaintenanceDetail, "MaintenanceDetail",
           {
               QEV_OPTIONS(.found_text = FoundText::AccountReply),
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
           });

QEV_RECORD(models::stock::MaintenanceData, "MaintenanceData",
           {QEV_OPTIONS(.keyed = false), QEV_FIELD(date), QEV_FIELD(branch_no), QEV_FIELD(account),
            QEV_FIELD(maintenance_summary), QEV_FIELD(maintenance_detail)});

QEV_RECORD(models::stock::MaintenanceNewResponse, "MaintenanceNewResponse",
           {QEV_OPTIONS(.found_text = FoundText::AccountReply), QEV_FIELD(member, "XPXFIAST")});

}  // namespace sdk_core::schema
