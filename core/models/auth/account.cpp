/*
 * Turns a login reply into the list of usable accounts by keeping entries that pass one shared
 * filter and labelling each by domn. The dma variant also requires one of two account IP fields to
 * equal the login IP taken from the personal info.
 */
#include "models/auth/account.hpp"

#include <utility>

#include "domain/reply_at.hpp"

namespace sdk_core::models::auth {

namespace {

using domain::SdkError;
using domain::shared::Account;

constexpr std::string_view ip_mismatch = "您的登入IP不符，請聯絡營業員";

// Requires mode other than 10000, domn of 1 or 2, and chst_25 present and equal to 0; an absent
// chst_25 rejects the entry.
bool passes_filter(const AccountInner& a) {
    return a.mode != 10000 && (a.domn == 1 || a.domn == 2) && a.chst_25 && *a.chst_25 == 0;
}

Account to_account(AccountInner a) {
    // Only domn 1 or 2 reaches this, so anything but 1 is "futopt".
    a.account_type = a.domn == 1 ? "stock" : "futopt";
    return a;  // the account without its codes
}

// The decoded list at /XPPPARTYS inside the reply's XPPPARTYS value.
boost::system::result<std::vector<AccountInner>, SdkError> account_list(const AccountResponse& reply) {
    // A reply without an accounts value is an error rather than an empty list.
    if (!reply.accounts) return SdkError::empty_target_response_error();
    return domain::reply_at<std::vector<AccountInner>>(*reply.accounts, "/XPPPARTYS");
}

}  // namespace

AccountsResult parse_login_accounts(const AccountResponse& reply) {
    auto list = account_list(reply);
    if (!list) return list.error();
    std::vector<Account> accounts;
    for (auto& a : *list)
        if (passes_filter(a)) accounts.push_back(to_account(std::move(a)));
    return accounts;
}

AccountsResult parse_dma_login_accounts(const AccountResponse& reply) {
    auto ip = account_login_ip(reply.personal);
    if (!ip) return ip.error();
    auto list = account_list(reply);
    if (!list) return list.error();
    std::vector<Account> accounts;
    bool any_passed = false;
    for (auto& a : *list) {
        if (!passes_filter(a)) continue;
        any_passed = true;
        if ((a.chmm_21 && *a.chmm_21 == *ip) || (a.chmm_30 && *a.chmm_30 == *ip))
            accounts.push_back(to_account(std::move(a)));
    }
    // No filtered account at all gives no_trade_account_error, while accounts that pass but match
    // no IP give no_dma_ip_error.
    if (!any_passed) return SdkError::no_trade_account_error();
    if (accounts.empty()) return SdkError::no_dma_ip_error();
    return accounts;
}

boost::system::result<std::string, SdkError> account_login_ip(const PersonalInfo& info) {
    if (!info.lmor) return SdkError::login_error2(std::string(ip_mismatch));
    // The IP is the text after the last "//", so "abc//def" yields "def"; a missing value or no
    // "//" gives the ip_mismatch login error.
    const auto at = info.lmor->rfind("//");
    if (at == std::string::npos) return SdkError::login_error2(std::string(ip_mismatch));
    return info.lmor->substr(at + 2);
}

}  // namespace sdk_core::models::auth
