#pragma once
// One stock fill: an element of the fill history and the body of a pushed fill report.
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

struct FilledData {
    std::string date;
    std::string branch_no;
    std::string account;
    std::string order_no;
    std::string stock_no;
    domain::BSAction buy_sell = domain::BSAction::UnDefined;
    domain::OrderType order_type = domain::OrderType::UnDefined;
    std::optional<std::string> seq_no;
    std::string filled_no;
    double filled_avg_price = 0;
    std::int32_t filled_qty = 0;
    double filled_price = 0;
    std::string filled_time;
    std::optional<std::string> user_def;

    static schema::DecodeResult<FilledData> from_value(const Json& value);
};

// The fill history reply: the list sits under "XBFTXFILS" twice.
struct FilledResponse {
    std::optional<Json> fills;
};

// The whole fill history reply: a reply that is not a FilledResponse is a ResponseParseError (an
// unreadable history must not pass for an empty one); no "XBFTXFILS" block, or none inside it, is
// EmptyTargetResponseError.
boost::system::result<std::vector<FilledData>, domain::SdkError> parse_filled_history(const Json& reply);

}  // namespace sdk_core::models::stock

namespace sdk_core::schema {

QEV_RECORD(models::stock::FilledData, "FilledData",
           {
               QEV_OPTIONS(.found_text = FoundText::AccountReply),
               QEV_FIELD(date),
               QEV_FIELD(branch_no, "comp").read_with<domain::NumberAsString>(),
               QEV_FIELD(account, "sett"),
               QEV_FIELD(order_no, "comm"),
               QEV_FIELD(stock_no, "symb"),
               QEV_FIELD(buy_sell, "losh"),
               QEV_FIELD(order_type, "txtr"),
               QEV_FIELD(seq_no, "txse"),
               QEV_FIELD(filled_no, "fxse"),
               QEV_FIELD(filled_avg_price, "agpr"),
               QEV_FIELD(filled_qty, "agsh"),
               QEV_FIELD(filled_price, "fxpr"),
               QEV_FIELD(filled_time, "fxtm"),
               QEV_FIELD(user_def, "clor"),
           });

QEV_RECORD(models::stock::FilledResponse, "FilledResponse", {QEV_FIELD(fills, "XBFTXFILS")});

}  // namespace sdk_core::schema
