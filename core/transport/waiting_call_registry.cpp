#include "transport/waiting_call_registry.hpp"

#include <mutex>
#include <unordered_map>
#include <vector>

#include "logging/logging.hpp"
#include "schema/masked_frame.hpp"
#include "schema/quoted_text.hpp"

namespace sdk_core::transport {

namespace detail {

struct WaitingCalls {
    struct Entry {
        ReplySender sender;
        std::uint64_t registration = 0;
    };
    std::mutex mutex;
    std::unordered_map<std::string, Entry> waiting;
    std::uint64_t registrations = 0;
    bool closed = false;  // by the connection's end, until the next connection

    // Removes the entry of the call ID, of one registration only when one is named.
    void remove(const std::string& call_id, std::optional<std::uint64_t> registration = std::nullopt) {
        logging::trace(registry_log_target, "Deregistering call");
        ReplySender removed;  // released after the lock
        std::lock_guard lock(mutex);
        auto it = waiting.find(call_id);
        if (it == waiting.end() || (registration && it->second.registration != *registration)) return;
        removed = std::move(it->second.sender);
        waiting.erase(it);
    }
};

}  // namespace detail

namespace {
std::string item_debug(const ReplyItem& item) {
    if (const auto* raw = std::get_if<Raw>(&item)) return raw->debug();
    return "Err(" + std::get<domain::ErrorBox>(item).display() + ")";
}
}  // namespace

std::string Raw::debug() const { return "Raw(" + value.dump(-1, ' ', false, Json::error_handler_t::replace) + ")"; }

void ReplyReceiver::abandon() {
    if (auto calls = registry_.lock()) calls->remove(call_id_, registration_);
    registry_.reset();
}

WaitingCallRegistry::WaitingCallRegistry() : calls_(std::make_shared<detail::WaitingCalls>()) {}
WaitingCallRegistry::~WaitingCallRegistry() = default;

std::optional<ReplyReceiver> WaitingCallRegistry::register_call(const std::string& call_id) {
    auto [sender, receiver] = channel::make_channel<ReplyItem>();
    ReplyReceiver waiting;
    waiting.channel_ = std::move(receiver);
    waiting.call_id_ = call_id;
    waiting.registry_ = calls_;
    ReplySender replaced;  // released after the lock
    {
        std::lock_guard lock(calls_->mutex);
        // Checked and registered in one step against the end: a call either is failed by it or
        // sees it here.
        if (calls_->closed) return std::nullopt;
        waiting.registration_ = ++calls_->registrations;
        detail::WaitingCalls::Entry entry{std::move(sender), waiting.registration_};
        auto [it, inserted] = calls_->waiting.try_emplace(call_id, std::move(entry));
        if (!inserted) {
            replaced = std::move(it->second.sender);
            it->second = std::move(entry);
        }
        // The quoted form is built only for a line that is written.
        if (logging::enabled(logging::Level::Trace))
            logging::trace(registry_log_target, "registered {}", schema::quoted(call_id));
    }
    return waiting;
}

void WaitingCallRegistry::deregister(const std::string& call_id) { calls_->remove(call_id); }

WaitingCallRegistry::Resolved WaitingCallRegistry::resolve(const std::string& call_id, ReplyItem item) {
    if (logging::enabled(logging::Level::Trace))
        logging::trace(registry_log_target, "Resolving call: {}", schema::FramePrefixForLog{item_debug(item)});
    ReplySender sender;
    bool registered = false;
    {
        std::lock_guard lock(calls_->mutex);
        if (logging::enabled(logging::Level::Trace))
            logging::trace(registry_log_target, "response callid: {}",
                           schema::FramePrefixForLog{schema::quoted(call_id)});
        auto it = calls_->waiting.find(call_id);
        registered = it != calls_->waiting.end();
        if (registered) {
            sender = std::move(it->second.sender);
            calls_->waiting.erase(it);
        }
    }
    if (!registered) {
        // A stray reply may be of any size and was written whole as it came in: its start is
        // enough here, and a secret in it stays masked.
        logging::warn(registry_log_target, "duplicate requestID, {}",
                      schema::FramePrefixForLog{call_id + " " + item_debug(item)});
        return Resolved::NotRegistered;
    }
    return sender.send(std::move(item)) ? Resolved::Delivered : Resolved::CallerGone;
}

void WaitingCallRegistry::cancel_all() {
    logging::trace(registry_log_target, "Cancelling outstanding method calls");
    std::unordered_map<std::string, detail::WaitingCalls::Entry> waiting;
    {
        std::lock_guard lock(calls_->mutex);
        waiting.swap(calls_->waiting);
        calls_->closed = true;
    }
    for (auto& [call_id, entry] : waiting) {
        logging::trace(registry_log_target, "Telling waiting method call {} that the connection closed",
                       schema::quoted(call_id));
        if (!entry.sender.send(domain::ErrorBox(domain::ConnectionClosed{})))
            logging::trace(registry_log_target, "Couldn't send ConnectionClosed to waiting method call: {} because {}",
                           schema::quoted(call_id), "SendError { .. }");
    }
}

void WaitingCallRegistry::reopen() {
    std::lock_guard lock(calls_->mutex);
    calls_->closed = false;
}

std::size_t WaitingCallRegistry::size() {
    std::lock_guard lock(calls_->mutex);
    return calls_->waiting.size();
}

}  // namespace sdk_core::transport
