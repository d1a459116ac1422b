#pragma once
// What a connection tells its owner. The connection parses nothing: it hands each received frame,
// each missed pong and its end to the listener that the owner gave it.
#include <string>

namespace sdk_core::transport {

class ConnectionListener {
public:
    virtual ~ConnectionListener() = default;

    // On the reader thread, once per received frame (a binary frame arrives as text too). It must
    // not block. False when the owner no longer listens: the reader then ends.
    virtual bool frame(std::string text) = 0;
    // On the heartbeat thread: a ping went unanswered. False when the owner no longer listens.
    virtual bool pong_missed() = 0;
    // The connection is over: sent by the reader when it ends, or by the heartbeat that gave up.
    // False when the owner no longer listens.
    virtual bool shutdown() = 0;
};

}  // namespace sdk_core::transport
