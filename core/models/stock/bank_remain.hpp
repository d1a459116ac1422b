#pragma once
// The bank balance reply: the first balance record in "TWD".
#include <cstdint>
#include <string>
#include <tuple>

#include <boost/system/result.hpp>

#include "domain/code_readers.hpp"
#include "domain/errors.hpp"
#include "schema/json.hpp"
#include "schema/record.hpp"

namespace sdk_core::models::stock {

struct BankRemain {
    std::string branch_no;
    std::string account;
    std::string currency;
    std::int64_t balance = 0;
    std::int64_t available_balance = 0;
};

// The first record of "/XBBASLDRS/XBBASLDRS/0/XBBASLDRS/XBBASLDRS" whose "curr" is "TWD"; every
// "TWD" record must decode (OtherError with the decoder's text); no list or no "TWD" record is
// EmptyTargetResponseError.
boost::system::result<BankRemain, domain::SdkError> parse_bank_remain(const Json& reply);

}  // namespace sdk_core::models::stock

namespace sdk_core::schema {

QEV_RECORD(models::stock::BankRemain, "BankRemain",
           {
               QEV_OPTIONS(.found_text = FoundText::AccountReply),
               QEV_FIELD(branch_no, "comp").read_with<domain::NumberAsString>(),
               QEV_FIELD(account, "sett"),
               QEV_FIELD(currency, "curr"),
               QEV_FIELD(balance, "dbor"),
               QEV_FIELD(available_balance, "dbpr"),
           });

}  // namespace sdk_core::schema
