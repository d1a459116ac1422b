#include "transport/waiting_call_registry.hpp"

#include <vector>

#include "logging/logging.hpp"
#include "schema/quoted_text.hpp"

namespace sdk_core::transport {

namespace {
std::string item_debug(const ReplyItem& item) {
    if (const auto* raw = std::get_if<Raw>(&item)) return raw->debug();
    return "Err(" + std::get<domain::ErrorBox>(item).display() + ")";
}
}  // namespace

std::string Raw::debug() const {
    return "Raw(" + value.dump(-1, ' ', false, Json::error_handler_t::replace) + ")";
}

ReplyReceiver WaitingCallRegistry::register_call(const std::string& call_id) {
    auto [sender, receiver] = channel::make_channel<ReplyItem>();
    ReplySender replaced;  // released after the lock
    {
        std::lock_guard lock(mutex_);
        auto [it, inserted] = waiting_.try_emplace(call_id, std::move(sender));
        if (!inserted) {
            replaced = std::move(it->second);
            it->second = std::move(sender);
        }
        logging::trace(registry_log_target, "registered {}", schema::quoted(call_id));
    }
    return std::move(receiver);
}

void WaitingCallRegistry::deregister(const std::string& call_id) {
    logging::trace(registry_log_target, "Deregistering call");
    ReplySender removed;
    std::lock_guard lock(mutex_);
    if (auto it = waiting_.find(call_id); it != waiting_.end()) {
        removed = std::move(it->second);
        waiting_.erase(it);
    }
}

WaitingCallRegistry::Resolved WaitingCallRegistry::resolve(const std::string& call_id, ReplyItem item) {
    if (logging::enabled(logging::Level::Trace))
        logging::trace(registry_log_target, "Resolving call: {}", item_debug(item));
    ReplySender sender;
    {
        std::lock_guard lock(mutex_);
        logging::trace(registry_log_target, "response callid: {}", schema::quoted(call_id));
        auto it = waiting_.find(call_id);
        if (it == waiting_.end()) {
            logging::warn(registry_log_target, "duplicate requestID, {} {}", call_id, item_debug(item));
            return Resolved::NotRegistered;
        }
        sender = std::move(it->second);
        waiting_.erase(it);
    }
    return sender.send(std::move(item)) ? Resolved::Delivered : Resolved::CallerGone;
}

void WaitingCallRegistry::cancel_all() {
    logging::trace(registry_log_target, "Cancelling outstanding method calls");
    std::unordered_map<std::string, ReplySender> waiting;
    {
        std::lock_guard lock(mutex_);
        waiting.swap(waiting_);
    }
    for (auto& [call_id, sender] : waiting) {
        logging::trace(registry_log_target, "Telling waiting method call {} that the connection closed",
                       schema::quoted(call_id));
        if (!sender.send(domain::ErrorBox(domain::ConnectionClosed{})))
            logging::trace(registry_log_target, "Couldn't send ConnectionClosed to waiting method call: {} because {}",
                           schema::quoted(call_id), "SendError { .. }");
    }
}

std::size_t WaitingCallRegistry::size() {
    std::lock_guard lock(mutex_);
    return waiting_.size();
}

}  // namespace sdk_core::transport
