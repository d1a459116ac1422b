#pragma once
// One futures/options fill: an element of the fill history and the body of a pushed fill report.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <boost/system/result.hpp>

#include "domain/code_readers.hpp"
#include "domain/errors.hpp"
#include "domain/trading_enums.hpp"
#include "schema/json.hpp"
#include "schema/record.hpp"

namespace sdk_core::models::futopt {

struct FutOptFilledData {
    std::string date;
    std::string branch_no;
    std::string account;
    std::string order_no;
    std::string symbol;
    domain::BSAction buy_sell = domain::BSAction::UnDefined;
    domain::FutOptOrderType order_type = domain::FutOptOrderType::UnDefined;
    std::optional<std::string> seq_no;
    std::optional<std::string> user_def;
    std::string filled_no;
    double filled_avg_price = 0;
    std::int32_t filled_lot = 0;
    double filled_price = 0;
    std::string filled_time;
    std::optional<std::string> expiry_date;
    std::optional<double> strike_price;
    std::optional<domain::CallPut> call_put;
    std::optional<std::string> symbol_leg2;
    std::optional<std::string> expiry_date_leg2;
    std::optional<double> strike_price_leg2;
    std::optional<domain::CallPut> call_put_leg2;
    std::optional<domain::BSAction> buy_sell_leg2;

    // A fill from its object or array form; safe on any thread, never throws.
    static schema::DecodeResult<FutOptFilledData> from_value(const Json& value);
};

// The fill history reply: the list sits under "XBFTXFILS" twice.
struct FilledDataResponse {
    std::optional<Json> fills;
};

// The whole fill history reply: a reply that is not a FilledDataResponse is ResponseParseError; no
// "XBFTXFILS" block, or none inside it, is EmptyTargetResponseError.
boost::system::result<std::vector<FutOptFilledData>, domain::SdkError> parse_futopt_filled_history(const Json& reply);

}  // namespace sdk_core::models::futopt

namespace sdk_core::schema {

// The array form may end after "sesy": the leg-2 fields after it are then absent.
QEV_RECORD(
    models::futopt::FutOptFilledData, "FutOptFilledData",
    {
        QEV_FIELD(date),
        QEV_FIELD(branch_no, "comp").read_with<domain::NumberAsString>(),
        QEV_FIELD(account, "sett"),
        QEV_FIELD(order_no, "comm"),
        QEV_FIELD(symbol, "symb"),
        QEV_FIELD(buy_sell, "losh"),
        QEV_FIELD(order_type, "txtr"),
        QEV_FIELD(seq_no, "txse"),
        QEV_FIELD(user_def, "clor"),
        QEV_FIELD(filled_no, "fxse"),
        QEV_FIELD(filled_avg_price, "agpr"),
        QEV_FIELD(filled_lot, "agsh"),
        QEV_FIELD(filled_price, "fxpr"),
        QEV_FIELD(filled_time, "fxtm"),
        QEV_FIELD(expiry_date, "exdt").read_with<domain::OptionalIntegerAsString>().doc("到期日"),
        QEV_FIELD(strike_price, "stpr").read_with<domain::OptionalStrikePrice>().doc("履約價"),
        QEV_FIELD(call_put, "capu"),
        QEV_FIELD(symbol_leg2, "sesy").doc("商品代碼2"),
        QEV_FIELD(expiry_date_leg2, "seed")
            .read_with<domain::OptionalIntegerAsString>()
            .doc("到期月份2")
            .defaulted(nullptr),
        QEV_FIELD(strike_price_leg2, "sesp").read_with<domain::OptionalStrikePrice>().doc("履約價2").defaulted(nullptr),
        QEV_FIELD(call_put_leg2, "secp").doc("買賣權2").defaulted(nullptr),
        QEV_FIELD(buy_sell_leg2, "sels").doc("買賣別2").defaulted(nullptr),
    });

QEV_RECORD(models::futopt::FilledDataResponse, "FilledDataResponse", {QEV_FIELD(fills, "XBFTXFILS")});

}  // namespace sdk_core::schema
