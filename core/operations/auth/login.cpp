/*
 * Runs the certificate login, logout and the market-data token exchange against the core's shared
 * connector, taking its mutex only around each call. login loads and stores the certificate, sends
 * phase one, announces the reply's notice and checks the certificate's expiry and subject. It then
 * sends phase two, signed with the certificate. The core is marked logged in from phase one's
 * personal data before phase two's reply is decoded into accounts. logout clears the login state,
 * disconnects and polls until the connection closes or the wait limit passes.
 */
#include "operations/auth/login.hpp"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <utility>

#include "cert/cert.hpp"
#include "clock/clock.hpp"
#include "domain/reply_at.hpp"
#include "logging/logging.hpp"
#include "models/auth/account.hpp"
#include "models/auth/login_requests.hpp"
#include "operations/auth/login_call.hpp"
#include "operations/auth/realtime_token.hpp"
#include "transport/websocket_connection.hpp"

namespace sdk_core::operations::auth {

namespace {

using domain::CertError;
using domain::ErrorBox;
using domain::SdkError;
using models::auth::AccountResponse;
using session::SdkEvent;

// A logout returns once its connection has ended, so that a login right after it connects anew
// instead of sending on the closing connection. The connection cuts a silent peer off once the
// close limit has passed; this is only a bound (5 s with the 3 s close limit).
std::chrono::milliseconds logout_wait_limit() { return transport::close_time_limit() + std::chrono::seconds(2); }

}  // namespace

namespace detail {

std::optional<std::string> login_notice(const models::auth::PersonalInfo& info) {
    if (!info.auec) return std::nullopt;
    // With auec "A" and no auea, the result is "A，", so the comma stays even when auea is missing.
    return *info.auec + "\xEF\xBC\x8C" + info.auea.value_or(std::string{});  // "，" U+FF0C
}

void announce_notice(session::SdkCore& core, const models::auth::PersonalInfo& info, std::string_view target) {
    auto notice = login_notice(info);
    if (!notice) return;
    // A failed send is only logged; the notice is still printed below.
    if (!core.event_sender.send(SdkEvent::message(*notice))) logging::error(target, "ChangePass event send error");
    // Shown on the console too, like the service's own clients do.
    std::fwrite(notice->data(), 1, notice->size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void enter_logged_in(session::SdkCore& core, models::auth::PersonalInfo info, std::string_view clerk) {
    core.login_data = std::move(info);
    core.logged_in->store(true);
    // Both the stock and futopt blocks get the same clerk code.
    core.stock_block.clerk = std::string(clerk);
    core.futopt_block.clerk = std::string(clerk);
}

}  // namespace detail

SdkError report_login_failure(session::SdkCore& core, const ErrorBox& call_error) {
    if (!core.event_sender.send(SdkEvent::login_failed())) logging::error(auth_log_target, "send login failed error");
    return SdkError::login_error2(call_error.display());
}

LoginResult login(session::SdkCore& core, std::string personal_id, std::string password, std::string cert_path,
                  std::optional<std::string> cert_pass) {
    logging::info("client", "[login] personal_id={}", personal_id);

    // The certificate password falls back to the personal ID; personal_id is copied, not moved,
    // because later steps still use it.
    auto loaded = cert::Cert::load(std::move(cert_path), cert_pass ? std::move(*cert_pass) : personal_id);
    if (!loaded) return ErrorBox(loaded.error());
    const std::shared_ptr<const cert::Cert> certificate = *loaded;
    // Stored before any call is made, so the core keeps this certificate even when a later step
    // fails.
    core.certificate = certificate;

    auto& locked = *core.connector;
    auto phase1 = [&]() -> boost::system::result<Json, ErrorBox> {
        std::lock_guard lock(locked.mutex);
        locked.connector.set_certificate(certificate);
        if (!locked.connector.connected())
            if (auto opened = locked.connector.connect(); !opened) return opened.error();
        const auto request = models::auth::AuthenticatePhase1::make(personal_id, std::move(password), core.sdk_version);
        auto reply = locked.connector.call_method(request, request.operation, "", false);
        // A failed phase one returns LoginError2 without sending the login-failed event, unlike
        // phase two, which goes through report_login_failure.
        if (!reply) return ErrorBox(SdkError::login_error2(reply.error().display()));
        return reply;
    }();
    if (!phase1) return phase1.error();

    auto first = schema::decode<AccountResponse>(*phase1);
    if (!first) return ErrorBox(SdkError::login_error());
    detail::announce_notice(core, first->personal, auth_log_target);
    logging::info("client", "this account require 2fa");

    const auto not_after = certificate->not_after();
    // These checks come after phase one and its notice, so an expired certificate still contacts
    // the service; a not_after equal to now counts as expired.
    if (!(not_after > clock::now())) return ErrorBox(CertError::cert_expired_error(cert::expiry_text(not_after)));
    if (!certificate->subject_matches(personal_id)) return ErrorBox(CertError::subject_not_match_error());

    auto phase2 = [&]() -> boost::system::result<Json, ErrorBox> {
        std::lock_guard lock(locked.mutex);
        const auto request = models::auth::AuthenticatePhase2::make(personal_id, certificate->sign(personal_id),
                                                                    certificate->serial_text());
        auto reply = locked.connector.call_method(request, request.operation, "", false);
        if (!reply) return ErrorBox(report_login_failure(core, reply.error()));
        return reply;
    }();
    if (!phase2) return phase2.error();

    // The core is marked logged in before phase two's reply is decoded, so a decode failure
    // returns LoginError with the core still logged in.
    detail::enter_logged_in(core, std::move(first->personal), models::auth::login_clerk);
    auto second = schema::decode<AccountResponse>(*phase2);
    if (!second) return ErrorBox(SdkError::login_error());
    if (!core.event_sender.send(SdkEvent::logged_in())) logging::error(auth_log_target, "send ws connected info error");

    auto accounts = models::auth::parse_login_accounts(*second);
    if (!accounts) return ErrorBox(accounts.error());
    // An accepted login with an empty account list is still reported as an error.
    if (accounts->empty()) return ErrorBox(SdkError::no_trade_account_error());
    return std::move(*accounts);
}

bool logout(session::SdkCore& core) {
    logging::info("client", "[logout] user manually logout");
    if (!core.event_sender.send(SdkEvent::logout_attempt())) logging::error(auth_log_target, "send logout info error");
    // The login state is cleared before the connection is touched, so the flag already reads false
    // while the disconnect runs.
    core.logged_in->store(false);
    core.login_data.reset();
    auto& locked = *core.connector;
    {
        std::lock_guard lock(locked.mutex);
        // Only the disconnect holds the lock; the wait below polls connected() without it.
        locked.connector.disconnect();
    }
    const auto deadline = std::chrono::steady_clock::now() + logout_wait_limit();
    // Polls every 5 ms until the connection reports closed or the limit passes (5 s with the 3 s
    // close limit), then returns true either way.
    while (locked.connector.connected() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return true;
}

boost::system::result<std::string, ErrorBox> exchange_realtime_token(session::SdkCore& core) {
    logging::info(auth_log_target, "[login] exchange_realtime_token");
    auto reply = [&]() -> boost::system::result<Json, ErrorBox> {
        std::lock_guard lock(core.connector->mutex);
        auto answer = core.connector->connector.call_method(models::auth::AuthEncrypt::make(),
                                                            models::auth::AuthEncrypt::operation, "", false);
        if (!answer) return ErrorBox(SdkError::login_error2(answer.error().display()));
        return answer;
    }();
    if (!reply) return reply.error();

    // A missing or non-string auth value is reported as EmptyTargetResponseError rather than as a
    // parse error.
    const Json* authorisation = domain::value_at(*reply, "/XPSAUTHN/auth");
    if (!authorisation || !authorisation->is_string()) return ErrorBox(SdkError::empty_target_response_error());
    return fetch_realtime_token(realtime_rest_base_url(), authorisation->get_ref<const std::string&>());
}

}  // namespace sdk_core::operations::auth
