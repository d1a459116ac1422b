#pragma once
// The incoming side of one connection. Its listener runs on the connection's reader thread and
// classifies every frame once (frame_classifier.hpp): a reply goes straight to the call that waits
// for it, anything else goes, in arrival order, to the connection's incoming-message thread. That
// thread hands reports to the callback channel (pushed_reports.hpp) and, when the connection ends,
// shuts it down, fails the waiting calls and reports the disconnect.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

#include "channel/channel.hpp"
#include "session/callback_channel.hpp"

namespace sdk_core::transport {
class ConnectionListener;
class WaitingCallRegistry;
class WebSocketConnection;
}  // namespace sdk_core::transport

namespace sdk_core::session {

// What the incoming-message thread works with besides the frames.
struct IncomingThreadSetup {
    channel::Receiver<std::monostate> shutdown;  // the connector's request to stop
    EventSender events;
    CallbackSender callbacks;
    std::optional<std::uint32_t> connection_number;
    std::chrono::nanoseconds idle_wait;  // the longest the thread waits for its next frame
    std::shared_ptr<transport::WaitingCallRegistry> registry;
    std::shared_ptr<transport::WebSocketConnection> connection;
    std::shared_ptr<std::atomic<bool>> connected;
};

class IncomingMessages {
public:
    explicit IncomingMessages(std::shared_ptr<transport::WaitingCallRegistry> registry);

    // What the connection's reader and heartbeat threads report to.
    std::shared_ptr<transport::ConnectionListener> listener() const;
    // Starts the incoming-message thread, once the connection is open.
    void start_thread(IncomingThreadSetup setup);

private:
    struct Parts;
    std::shared_ptr<Parts> parts_;
};

}  // namespace sdk_core::session
