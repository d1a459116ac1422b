/*
 * Logs in with the personal ID and password alone. The setting file is checked first, before any
 * connection is made. Then, under the connector's lock, it connects if needed and sends the DMA
 * authenticate call; a failed call sends a login-failed event. The reply is decoded, the core is
 * marked logged in with the DMA clerk code, the notice is announced and a logged-in event is sent,
 * all before the accounts are parsed. So a failed account parse still leaves the core logged in.
 */
#include <mutex>
#include <utility>

#include "logging/logging.hpp"
#include "models/auth/account.hpp"
#include "models/auth/dma_setting.hpp"
#include "models/auth/login_requests.hpp"
#include "operations/auth/login.hpp"
#include "operations/auth/login_call.hpp"

namespace sdk_core::operations::auth {

using domain::ErrorBox;
using domain::SdkError;
using session::SdkEvent;

LoginResult dma_login(session::SdkCore& core, std::string personal_id, std::string password) {
    logging::info("client", "[dma_login] personal_id={}", personal_id);
    if (auto settings = models::auth::check_dma_setting_file(models::auth::dma_setting_path); !settings)
        return settings.error();

    // The lambda bounds the lock_guard, so the connector's lock is released before decoding and
    // before the events are sent.
    auto reply = [&]() -> boost::system::result<Json, ErrorBox> {
        auto& locked = *core.connector;
        std::lock_guard lock(locked.mutex);
        if (!locked.connector.connected())
            if (auto opened = locked.connector.connect(); !opened) return opened.error();
        const auto request = models::auth::DMAAuthenticate::make(personal_id, std::move(password), core.sdk_version);
        auto answer = locked.connector.call_method(request, request.operation, "", false);
        if (!answer) {
            if (!core.event_sender.send(SdkEvent::login_failed()))
                logging::error(dma_log_target, "send login failed error");
            return ErrorBox(SdkError::login_error2(answer.error().display()));
        }
        return answer;
    }();
    if (!reply) return reply.error();

    auto decoded = schema::decode<models::auth::AccountResponse>(*reply);
    // A decode failure returns a plain LoginError without the call's text and sends no
    // login-failed event.
    if (!decoded) return ErrorBox(SdkError::login_error());
    detail::enter_logged_in(core, decoded->personal, models::auth::dma_login_clerk);
    detail::announce_notice(core, decoded->personal, dma_log_target);
    if (!core.event_sender.send(SdkEvent::logged_in())) logging::error(dma_log_target, "send ws connected info error");

    auto accounts = models::auth::parse_dma_login_accounts(*decoded);
    if (!accounts) return ErrorBox(accounts.error());
    return std::move(*accounts);
}

}  // namespace sdk_core::operations::auth
