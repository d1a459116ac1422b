#pragma once
// What the stock operations of the SDK core share: the pending call that order writes hand back,
// the refusals every operation makes before it sends anything, and the texts of entry log lines.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/system/result.hpp>

#include "domain/command.hpp"
#include "domain/errors.hpp"
#include "schema/quoted_text.hpp"
#include "schema/text_form.hpp"
#include "session/sdk_core.hpp"
#include "session/ws_connector.hpp"

namespace sdk_core::operations::stock {

// An order write that was sent: the request as built (a copy went out) and the receiving end of
// its reply channel. The caller waits on `reply` with wait_order_reply after letting go of the core.
template <class D>
struct PendingOrderCall {
    domain::Command<D> request;
    session::ReplyReceiver reply;
};

template <class D>
using PendingResult = boost::system::result<PendingOrderCall<D>, domain::ErrorBox>;

template <class T>
using QueryResult = boost::system::result<T, domain::ErrorBox>;

inline constexpr std::string_view client_target = "client";

// The account type first, then the login: a futures account is refused even before a login.
inline std::optional<domain::SdkError> refusal(const session::SdkCore& core, const domain::Account& account) {
    if (account.account_type != "stock") return domain::SdkError::account_type_error();
    if (!core.logged_in->load()) return domain::SdkError::not_login_error();
    return std::nullopt;
}

// "[A { .. }, B { .. }]": the items' one-line debug forms.
template <class T>
std::string debug_list(const std::vector<T>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += ", ";
        out += schema::debug(items[i]);
    }
    return out + "]";
}

// None, or Some("text").
inline std::string debug_optional(const std::optional<std::string>& text) {
    return text ? "Some(" + schema::quoted(*text) + ")" : std::string("None");
}

inline const char* bool_text(bool value) { return value ? "true" : "false"; }

// Sends a signed order write under the connector's lock and hands back the pending call.
template <class D>
PendingResult<D> send_order(session::SdkCore& core, domain::Command<D> command, std::string_view oprn) {
    boost::system::result<session::ReplyReceiver, domain::ErrorBox> sent = [&] {
        std::lock_guard lock(core.connector->mutex);
        return core.connector->connector.send_method_call(command, oprn, "ICPXBF");
    }();
    if (!sent) return sent.error();
    return PendingOrderCall<D>{std::move(command), std::move(*sent)};
}

// A blocking call: the request is built and sent, and its reply waited for, under the connector's
// lock; the reply is decoded by the caller after the lock is released.
template <class Build>
boost::system::result<Json, domain::ErrorBox> call_blocking(session::SdkCore& core, Build&& build,
                                                            std::string_view oprn, std::string_view intf) {
    std::lock_guard lock(core.connector->mutex);
    const auto command = build();
    return core.connector->connector.call_method(command, oprn, intf, false);
}

}  // namespace sdk_core::operations::stock
