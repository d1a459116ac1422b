#pragma once
// The login operations of the SDK core: the two-phase certificate login, the password-only
// (direct-market-access) login, logout and the market-data token. The caller holds the core's
// lock for the whole operation; each takes the connector's lock only around its calls.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/system/result.hpp>

#include "domain/errors.hpp"
#include "domain/shared_records.hpp"
#include "session/sdk_core.hpp"

namespace sdk_core::operations::auth {

inline constexpr std::string_view auth_log_target = "sdk_core::dorvi::dorvi_sdk::auth::auth";
inline constexpr std::string_view dma_log_target = "sdk_core::dorvi::dorvi_sdk::auth::dma_auth";

using Accounts = std::vector<domain::shared::Account>;
using LoginResult = boost::system::result<Accounts, domain::ErrorBox>;

// Loads the certificate (password: cert_pass, else the personal ID), connects when needed and
// authenticates in two phases. The certificate stays in use from the moment it loaded, whatever
// happens later; the core counts as logged in once the second phase has been accepted.
LoginResult login(session::SdkCore& core, std::string personal_id, std::string password, std::string cert_path,
                  std::optional<std::string> cert_pass);

// Needs ./dma_setting.json; authenticates with the password alone and keeps only the accounts
// registered for the address the user logs in from. The certificate is left as it is.
LoginResult dma_login(session::SdkCore& core, std::string personal_id, std::string password);

// Announces the logout, forgets the login and shuts the connection down. Always true.
bool logout(session::SdkCore& core);

// Exchanges the login for a token of the market-data service.
boost::system::result<std::string, domain::ErrorBox> exchange_realtime_token(session::SdkCore& core);

// Sends the "login failed" event for a refused second phase; gives LoginError2 with the call's text.
domain::SdkError report_login_failure(session::SdkCore& core, const domain::ErrorBox& call_error);

// The base URL of the token exchange: the built-in one (realtime_url.cpp, alone in its file). The
// test build of the Python module links a definition of its own that can point at a local service;
// nothing else can change it.
std::string realtime_rest_base_url();

namespace detail {

// The login notice of a reply: auec, a full-width comma and auea; none without auec.
std::optional<std::string> login_notice(const models::auth::PersonalInfo& info);
// Sends the notice as an event and prints it on standard output; `target` logs a failed send.
void announce_notice(session::SdkCore& core, const models::auth::PersonalInfo& info, std::string_view target);
// Marks the core as logged in with this block and clerk code.
void enter_logged_in(session::SdkCore& core, models::auth::PersonalInfo info, std::string_view clerk);

}  // namespace detail

}  // namespace sdk_core::operations::auth
