#pragma once
// The connector: the one way from the SDK core to the trading service. It opens connections and
// starts their incoming-message threads, numbers and signs calls, sends them and waits for their
// replies. Every operation but construction runs under the connector's mutex, held by the caller.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include <boost/system/result.hpp>

#include "domain/command.hpp"
#include "domain/errors.hpp"
#include "runtime/process_exit.hpp"
#include "schema/json.hpp"
#include "session/callback_channel.hpp"
#include "transport/service_url.hpp"
#include "transport/waiting_call_registry.hpp"

namespace sdk_core::cert {
class Cert;
}
namespace sdk_core::transport {
class WebSocketConnection;
}

namespace sdk_core::session {

inline constexpr std::string_view log_target = "sdk_core::dorvi::ws_connector";

using Duration = std::chrono::nanoseconds;
using transport::ReplyItem;
using transport::ReplyReceiver;
using transport::WaitingCallRegistry;

// The connector's call time-out, which only a connection's incoming-message thread uses: the
// longest it waits for its next frame before it gives the connection up (in effect never). The
// calls have their own limits, blocking_call_timeout and order_call_timeout.
inline constexpr Duration incoming_idle_wait = std::chrono::seconds(100'000'000);
// Blocking calls wait holding the interpreter lock and the core's lock; a lost reply must not
// freeze every Python thread for ever, so they give up after this long.
inline constexpr Duration blocking_call_timeout = std::chrono::seconds(60);
// Order writes wait with no lock held, but a reply that never comes must not keep the calling
// thread (and a process that waits for it) for ever either. An order whose wait ended may still
// have been placed: its report then arrives as any other.
inline constexpr Duration order_call_timeout = std::chrono::seconds(60);
// Tests shorten the wait of every order write in the process.
void set_order_call_timeout(Duration limit);
// The longest a waiting thread sleeps without news; a reply wakes it at once.
inline constexpr Duration poll_interval = std::chrono::milliseconds(5);

// Waits for the first item of a reply channel: the reply, the error that ended the call, or
// Timeout once more than `limit` has passed. A queued item is taken before any time check. With a
// `spin`, one waiting thread at a time first watches its channel that long before it sleeps; the
// others sleep at once (threads spinning side by side take the cores their replies need).
std::variant<ReplyItem, domain::Timeout> wait_for_reply(ReplyReceiver& receiver, Duration limit, Duration poll,
                                                        Duration spin = Duration::zero());

// The wait of an order-writing call: its reply after the status check, or the error; Timeout after
// order_call_timeout, when the call leaves the registry and a later reply is logged and dropped.
boost::system::result<Json, domain::ErrorBox> wait_order_reply(ReplyReceiver receiver);

// How a request record becomes a body; `secret_keys` are body keys whose values never reach a log.
template <class R>
struct RequestTraits;

template <class D>
struct RequestTraits<domain::Command<D>> {
    static boost::system::result<Json, std::string> body(const domain::Command<D>& c) { return domain::serialize(c); }
    static std::string debug(const domain::Command<D>& c) { return domain::debug(c); }
    static std::span<const std::string_view> secret_keys() { return {}; }
};

class WsConnector {
public:
    WsConnector(transport::ServiceUrl url, std::optional<std::uint32_t> connection_number, Duration call_timeout,
                CallbackSender callback_sender, EventSender event_sender);
    ~WsConnector();
    WsConnector(const WsConnector&) = delete;
    WsConnector& operator=(const WsConnector&) = delete;

    // Opens a new connection and starts its incoming-message thread; refused (ConnectionClosed)
    // once the process is ending, as nothing would cut the new connection.
    boost::system::result<bool, domain::ErrorBox> connect();
    // Shuts the current connection down and tells its incoming-message thread; the thread ends it.
    void disconnect();

    std::uint32_t next_call_id();
    // Adds "_sigs", "_sigf" and "_sign" when a certificate is held.
    void sign_request(Json& body) const;

    // Sends the request and waits for its reply (after the status check).
    template <class R>
    boost::system::result<Json, domain::ErrorBox> call_method(const R& request, std::string_view oprn,
                                                              std::string_view intf, bool sign) {
        if (!open_for_calls()) return domain::ErrorBox(domain::ConnectionClosed{});
        std::string call_id = std::to_string(next_call_id());
        auto body = RequestTraits<R>::body(request);
        if (!body) return domain::ErrorBox(domain::SdkError::other_error(body.error()));
        return blocking_call(
            std::move(call_id), std::move(*body), [&] { return RequestTraits<R>::debug(request); }, oprn, intf, sign,
            RequestTraits<R>::secret_keys());
    }

    // Sends a signed order-writing request and returns at once with the receiving end of its reply.
    template <class R>
    boost::system::result<ReplyReceiver, domain::ErrorBox> send_method_call(const R& request, std::string_view oprn,
                                                                            std::string_view intf) {
        if (!open_for_calls()) return domain::ErrorBox(domain::ConnectionClosed{});
        std::string call_id = std::to_string(next_call_id());
        auto body = RequestTraits<R>::body(request);
        if (!body) return domain::ErrorBox(domain::SdkError::other_error(body.error()));
        return send_only(std::move(call_id), std::move(*body), oprn, intf);
    }

    bool connected() const { return connected_->load(); }
    // Connected, and the process is not ending: once it is, its connections are being cut and a
    // call could only wait for a reply that never comes.
    bool open_for_calls() const { return connected_->load() && !runtime::exiting(); }
    void set_certificate(std::shared_ptr<const cert::Cert> cert) { certificate_ = std::move(cert); }
    const std::shared_ptr<const cert::Cert>& certificate() const { return certificate_; }
    WaitingCallRegistry& registry() { return *registry_; }
    // Tests shorten the limit of blocking calls, also while another thread waits in one.
    void set_blocking_call_timeout(Duration limit) { blocking_timeout_.store(limit.count()); }

private:
    boost::system::result<Json, domain::ErrorBox> blocking_call(std::string call_id, Json body,
                                                                const std::function<std::string()>& debug_text,
                                                                std::string_view oprn, std::string_view intf, bool sign,
                                                                std::span<const std::string_view> secret_keys);
    boost::system::result<ReplyReceiver, domain::ErrorBox> send_only(std::string call_id, Json body,
                                                                     std::string_view oprn, std::string_view intf);
    // Builds the frame and logs it (secret values masked); registers and writes it.
    boost::system::result<ReplyReceiver, domain::ErrorBox> register_and_send(
        const std::string& call_id, Json& body, std::string_view oprn, std::string_view intf, bool sign,
        std::span<const std::string_view> secret_keys);

    std::shared_ptr<std::mutex> shutdown_sender_mutex_ = std::make_shared<std::mutex>();
    std::optional<channel::Sender<std::monostate>> shutdown_sender_;
    CallbackSender callback_sender_;
    EventSender event_sender_;
    transport::ServiceUrl url_;
    std::optional<std::uint32_t> connection_number_;
    Duration call_timeout_;  // the incoming-message thread's idle wait (incoming_idle_wait), not a call's limit
    std::atomic<Duration::rep> blocking_timeout_{blocking_call_timeout.count()};
    std::shared_ptr<std::atomic<bool>> connected_ = std::make_shared<std::atomic<bool>>(true);
    std::shared_ptr<WaitingCallRegistry> registry_ = std::make_shared<WaitingCallRegistry>();
    std::shared_ptr<std::atomic<std::uint32_t>> call_id_counter_ = std::make_shared<std::atomic<std::uint32_t>>(0);
    std::shared_ptr<const cert::Cert> certificate_;
    std::shared_ptr<transport::WebSocketConnection> connection_;
};

// The connector behind the mutex that every operation takes (after the core's own).
struct LockedConnector {
    std::mutex mutex;
    WsConnector connector;
};

}  // namespace sdk_core::session
