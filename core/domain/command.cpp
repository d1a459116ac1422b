/*
 * Writes the common block's and the account's keys into a request body, and builds a request
 * account from a login account.
 */
#include "domain/command.hpp"

namespace sdk_core::domain {

void StockCommon::serialize(Json& body) const {
    if (oxtp) body["_oxtp"] = schema::wire_code(*oxtp);
    if (clerk) body["clerk"] = *clerk;
    body["domn"] = domain;
    body["sbdm"] = sub_domain;
    if (async_flag) body["_asyn"] = *async_flag;
}

void Account::serialize(Json& body) const {
    body["comp"] = branch_no;
    body["sett"] = account;
}

Account request_account(const shared::Account& login_account) {
    // All four fields are copied, although serialize sends only the branch and the account number.
    return Account{login_account.branch_no, login_account.account, login_account.account_type, login_account.name};
}

}  // namespace sdk_core::domain
