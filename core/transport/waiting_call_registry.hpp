#pragma once
// Matches replies to the calls that wait for them: each call registers its call ID (getting the
// receiving end of a channel of its own) before its frame is written; the incoming-message thread
// resolves the ID when the reply arrives, or fails every waiting call when the connection ends.
#include <mutex>
#include <string>
#include <unordered_map>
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
using ReplyReceiver = channel::Receiver<ReplyItem>;

class WaitingCallRegistry {
public:
    // A new reply channel for the call ID; an earlier entry of the same ID loses its sending end.
    ReplyReceiver register_call(const std::string& call_id);
    void deregister(const std::string& call_id);

    enum class Resolved { Delivered, NotRegistered, CallerGone };
    // Removes the call's entry and delivers the item. An unknown ID is logged and dropped.
    Resolved resolve(const std::string& call_id, ReplyItem item);

    // Tells every waiting call that the connection closed, and forgets them all.
    void cancel_all();

    std::size_t size();

private:
    std::mutex mutex_;
    std::unordered_map<std::string, ReplySender> waiting_;
};

}  // namespace sdk_core::transport
