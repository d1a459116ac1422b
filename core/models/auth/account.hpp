#pragma once
// The login reply: the user's authentication block (XPSAUTHN) and the account list (XPPPARTYS),
// and the rules that turn the list into the accounts a login returns.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <boost/system/result.hpp>

#include "domain/code_readers.hpp"
#include "domain/errors.hpp"
#include "domain/shared_records.hpp"
#include "schema/json.hpp"
#include "schema/record.hpp"

namespace sdk_core::models::auth {

// The authentication block; the SDK core keeps a copy of it as its login data.
struct PersonalInfo {
    std::string ptid;                 // the personal ID
    std::optional<std::string> auec;  // first part of the login notice
    std::optional<std::string> auea;  // second part of the login notice
    std::optional<std::string> lmor;  // holds the login address after its last "//"
    std::int32_t ausq = 0;
};

struct AccountResponse {
    std::optional<Json> accounts;  // XPPPARTYS, kept as it came; the list is one level down
    PersonalInfo personal;         // XPSAUTHN
};

// One element of the account list: the account as login returns it (but its type), and the codes
// that decide its type and whether it is returned.
struct AccountInner : domain::shared::Account {
    std::int32_t domn = 0;
    std::int32_t mode = 0;
    std::optional<std::string> chmm_21;
    std::optional<std::string> chmm_30;
    std::optional<std::int32_t> chst_25;
};

using AccountsResult = boost::system::result<std::vector<domain::shared::Account>, domain::SdkError>;

// The accounts that pass the filter (mode not 10000, domn 1 or 2, chst_25 present and 0), in
// reply order; possibly none.
AccountsResult parse_login_accounts(const AccountResponse& reply);

// As parse_login_accounts, keeping only accounts registered for the login address (chmm_21 or
// chmm_30 equal to it); fails rather than returning an empty list.
AccountsResult parse_dma_login_accounts(const AccountResponse& reply);

// The text after the last "//" of lmor, or LoginError2 "您的登入IP不符，請聯絡營業員".
boost::system::result<std::string, domain::SdkError> account_login_ip(const PersonalInfo& info);

}  // namespace sdk_core::models::auth

namespace sdk_core::schema {

QEV_RECORD(models::auth::PersonalInfo, "PersonalInfo",
           {
               QEV_FIELD(ptid),
               QEV_FIELD(auec),
               QEV_FIELD(auea),
               QEV_FIELD(lmor),
               QEV_FIELD(ausq).defaulted([] { return std::int32_t{0}; }),
           });

QEV_RECORD(models::auth::AccountResponse, "AccountResponse",
           {QEV_FIELD(accounts, "XPPPARTYS"), QEV_FIELD(personal, "XPSAUTHN")});

QEV_RECORD(models::auth::AccountInner, "AccountInner",
           {
               QEV_FIELD(branch_no, "comp").read_with<domain::NumberAsString>(),  // sent as a JSON number
               QEV_FIELD(account, "ptid"),
               QEV_FIELD(domn),
               QEV_FIELD(mode),
               QEV_FIELD(chmm_21),
               QEV_FIELD(chmm_30),
               QEV_FIELD(chst_25),
               QEV_FIELD(name),
           });

}  // namespace sdk_core::schema
