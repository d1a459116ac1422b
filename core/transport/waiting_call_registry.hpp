#pragma once
// Matches replies to the calls that wait for them: each call registers its call ID (getting the
// receiving end of a channel of its own) before its frame is written; the reader thread resolves
// the ID when the reply arrives, and every waiting call is failed when the connection ends. The
// end closes the registry: a call that registers after it is refused at once, so that none waits
// for a reply on a connection that is gone.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "channel/channel.hpp"
#include "domain/errors.hpp"
#include "schema/json.hpp"

namespace sdk_core::transport {

inline constexpr std::string_view registry_log_target = "sdk_core::transport::waiting_call_registry";

// The reply of one method call: the body value of the reply frame.
struct Raw {
    Json value;
    std::string debug() const;  // "Raw(<compact JSON>)"
};

// What a waiting call receives: its reply, or the error that ends its wait.
using ReplyItem = std::variant<Raw, domain::ErrorBox>;
using ReplySender = channel::Sender<ReplyItem>;

namespace detail {
struct WaitingCalls;  // the registry's entries, shared with the calls that wait in it
}

// The waiting end of one registered call. Dropping it leaves the entry in place, so that a reply
// that comes later is reported as one whose caller left; abandon() removes the entry as well.
class ReplyReceiver {
public:
    ReplyReceiver() = default;

    std::optional<ReplyItem> try_recv(channel::RecvError* why = nullptr) { return channel_.try_recv(why); }
    template <class Rep, class Period>
    std::optional<ReplyItem> recv_for(std::chrono::duration<Rep, Period> timeout, channel::RecvError* why = nullptr) {
        return channel_.recv_for(timeout, why);
    }

    // The caller stops waiting: the call leaves the registry (unless a newer call of the same ID
    // took its place), and a reply that comes later is logged and dropped as one nobody waits for.
    void abandon();

private:
    friend class WaitingCallRegistry;
    channel::Receiver<ReplyItem> channel_;
    std::string call_id_;
    std::uint64_t registration_ = 0;
    std::weak_ptr<detail::WaitingCalls> registry_;
};

class WaitingCallRegistry {
public:
    WaitingCallRegistry();
    ~WaitingCallRegistry();
    WaitingCallRegistry(const WaitingCallRegistry&) = delete;
    WaitingCallRegistry& operator=(const WaitingCallRegistry&) = delete;

    // A new reply channel for the call ID; an earlier entry of the same ID loses its sending end.
    // Nothing once the connection's end closed the registry: the call is not to be sent.
    std::optional<ReplyReceiver> register_call(const std::string& call_id);
    void deregister(const std::string& call_id);

    enum class Resolved { Delivered, NotRegistered, CallerGone };
    // Removes the call's entry and delivers the item. An unknown ID is logged and dropped.
    Resolved resolve(const std::string& call_id, ReplyItem item);

    // Tells every waiting call that the connection closed, forgets them all, and closes the registry.
    void cancel_all();
    // Takes calls again, for a new connection.
    void reopen();

    std::size_t size();

private:
    std::shared_ptr<detail::WaitingCalls> calls_;
};

}  // namespace sdk_core::transport
