#pragma once
// What a connection hands to its incoming-message thread.
#include <functional>
#include <string>
#include <variant>

#include "channel/channel.hpp"

namespace sdk_core::transport {

struct TextMessage {
    std::string text;
};
struct ShutdownMessage {};
struct PongMissedMessage {};

using TransportMessage = std::variant<TextMessage, ShutdownMessage, PongMissedMessage>;

// May take a received frame on the reader thread itself (a reply that a caller waits for), which
// spares the reply one hand-over between threads. Returns true when it did; it must not block.
using FrameHandler = std::function<bool(std::string& text)>;
using IncomingSender = channel::Sender<TransportMessage>;
using IncomingReceiver = channel::Receiver<TransportMessage>;

}  // namespace sdk_core::transport
