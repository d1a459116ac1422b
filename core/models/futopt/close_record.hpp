#pragma once
// Close-position records of a futures/options account between two dates, each with the fee and
// the tax taken from its journal cells.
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

namespace sdk_core::models::futopt {

// The dates go out as the caller wrote them.
struct InventoryRequest {
    std::string date;
    std::optional<std::string> date1;
    std::string qcategory = "9";
    std::int32_t dwel = 3;
    std::string qlookup = "31";

    static InventoryRequest make(std::string start_date, std::optional<std::string> end_date);
};

// One journal cell of a record: "jono" 10 is the fee, 20 the tax.
struct InventoryCell {
    std::int64_t jono = 0;
    std::string curr;
    std::string acco;
    double joco = 0, jocr = 0, jocv = 0, joci = 0, jodo = 0, jodr = 0, jodv = 0, jodi = 0;
};

struct InventoryInner;

struct CloseRecord {
    std::string date;
    std::string branch_no;
    std::string account;
    std::int32_t position_kind = 0;
    std::string order_no;
    domain::FutOptOrderType order_type = domain::FutOptOrderType::UnDefined;
    std::string market;
    std::string symbol;
    std::string expiry_date;
    std::optional<double> strike_price;
    std::optional<domain::CallPut> call_put;
    domain::BSAction buy_sell = domain::BSAction::UnDefined;
    double price = 0;
    std::int32_t orig_lots = 0;
    std::optional<double> transaction_fee;
    std::optional<double> tax;

    // Fee and tax from the journal: the last cell of each code, "joco" minus "jodo". A journal
    // that is not {"CAFJOURNS": [cells]}, or a cell that does not decode, fails the record.
    static CloseRecord from_inner(InventoryInner inner);
};

// One record as the service sends it: what CloseRecord keeps as it comes, and its journal, raw
// until the record is converted.
struct InventoryInner : CloseRecord {
    std::optional<Json> journal;
};

// The records under "/OBBINVOIS/OBBINVOIS", in reply order; none there: EmptyTargetResponseError;
// anything there that does not decode: ResponseParseError with the decoder's text.
boost::system::result<std::vector<CloseRecord>, domain::SdkError> parse_close_records(const Json& reply);

}  // namespace sdk_core::models::futopt

namespace sdk_core::schema {

QEV_RECORD(models::futopt::InventoryRequest, "InventoryRequest",
           {QEV_FIELD(date), QEV_FIELD(date1), QEV_FIELD(qcategory), QEV_FIELD(dwel), QEV_FIELD(qlookup)});

QEV_RECORD(models::futopt::InventoryCell, "InventoryCell",
           {QEV_FIELD(jono), QEV_FIELD(curr), QEV_FIELD(acco), QEV_FIELD(joco), QEV_FIELD(jocr), QEV_FIELD(jocv),
            QEV_FIELD(joci), QEV_FIELD(jodo), QEV_FIELD(jodr), QEV_FIELD(jodv), QEV_FIELD(jodi)});

// An array may end before strike and call/put (they are then absent), but the journal's
// position must be there, null or not.
QEV_RECORD(models::futopt::InventoryInner, "InventoryInner",
           {
               QEV_FIELD(date),
               QEV_FIELD(branch_no, "comp").read_with<domain::NumberAsString>(),
               QEV_FIELD(account, "sett").read_with<domain::NumberAsString>(),
               QEV_FIELD(position_kind, "coli"),
               QEV_FIELD(order_no, "comm"),
               QEV_FIELD(order_type, "ortr"),
               QEV_FIELD(market, "mark"),
               QEV_FIELD(symbol, "symb"),
               QEV_FIELD(expiry_date, "exdt").read_with<domain::NumberAsString>(),
               QEV_FIELD(strike_price, "stpr").read_with<domain::OptionalStrikePrice>().defaulted(nullptr),
               QEV_FIELD(call_put, "capu").read_with<domain::OptionalCallPutOrUndefined>().defaulted(nullptr),
               QEV_FIELD(buy_sell, "losh"),
               QEV_FIELD(price, "pric"),
               QEV_FIELD(orig_lots, "lots"),
               QEV_FIELD(journal, "CAFJOURNS"),
           });

QEV_RECORD(models::futopt::CloseRecord, "CloseRecord",
           {QEV_OPTIONS(.keyed = false), QEV_FIELD(date), QEV_FIELD(branch_no), QEV_FIELD(account),
            QEV_FIELD(position_kind), QEV_FIELD(order_no), QEV_FIELD(order_type), QEV_FIELD(market), QEV_FIELD(symbol),
            QEV_FIELD(expiry_date), QEV_FIELD(strike_price), QEV_FIELD(call_put), QEV_FIELD(buy_sell), QEV_FIELD(price),
            QEV_FIELD(orig_lots), QEV_FIELD(transaction_fee), QEV_FIELD(tax)});

}  // namespace sdk_core::schema
