#pragma once
// What a connection hands to its incoming-message thread.
#include <any>
#include <functional>
#include <string>
#include <variant>

#include "channel/channel.hpp"

namespace sdk_core::transport {

struct TextMessage {
    std::string text;
    std::any parsed;  // what the reader thread already made of the text, if anything
};
struct ShutdownMessage {};
struct PongMissedMessage {};

using TransportMessage = std::variant<TextMessage, ShutdownMessage, PongMissedMessage>;

// Sees every received frame on the reader thread. It may take the frame itself (a reply that a
// caller waits for: one hand-over between threads less) and return true, or leave what it made of
// the frame in `parsed` for the incoming-message thread, so that the two threads share the work.
// It must not block.
using FrameHandler = std::function<bool(std::string& text, std::any& parsed)>;
using IncomingSender = channel::Sender<TransportMessage>;
using IncomingReceiver = channel::Receiver<TransportMessage>;

}  // namespace sdk_core::transport
