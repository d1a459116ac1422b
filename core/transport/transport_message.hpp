#pragma once
// What a connection hands to its incoming-message thread.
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
using IncomingSender = channel::Sender<TransportMessage>;
using IncomingReceiver = channel::Receiver<TransportMessage>;

}  // namespace sdk_core::transport
