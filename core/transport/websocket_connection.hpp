#pragma once
// One open WebSocket connection to the trading service. Its reader thread takes frames off the
// socket and its heartbeat thread pings every 30 s; both tell the connection's listener what they
// see. The connection parses nothing.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/system/result.hpp>

#include "domain/errors.hpp"
#include "runtime/process_fork.hpp"
#include "transport/connection_listener.hpp"
#include "transport/service_url.hpp"

namespace sdk_core::transport {

inline constexpr std::string_view log_target = "sdk_core::transport::websocket_connection";

// Heartbeat timing: a ping, `pong_wait` for its pong, then `rest` before the next ping.
struct HeartbeatTiming {
    std::chrono::milliseconds pong_wait{5000};
    std::chrono::milliseconds rest{25000};
};
// The timing every new connection uses. Tests shorten it; the environment variable
// QEV_TEST_HEARTBEAT_MS="<pong_wait>,<rest>" does the same for a whole process.
HeartbeatTiming heartbeat_timing();
void set_heartbeat_timing(HeartbeatTiming timing);

// Limits that keep a misbehaving peer from growing memory or stalling a caller for ever.
inline constexpr std::size_t max_message_bytes = 16 * 1024 * 1024;
inline constexpr std::chrono::seconds write_time_limit{30};
// How long a closing handshake waits for the peer's answer before the socket is cut: 3 s. The
// environment variable QEV_TEST_CLOSE_MS="<ms>" shortens it for a whole process, as tests do.
std::chrono::milliseconds close_time_limit();
// How long the io thread polls for a reply after writing a request before it sleeps, and how long
// a waiting caller watches its reply channel before it sleeps: 200 us and 0 unless the environment
// sets QEV_IO_SPIN_US / QEV_CALLER_SPIN_US (0 to 10000). The io thread's spin costs no CPU on
// back-to-back calls and saves a deep-idle wake-up on a quiet machine; the caller's doubles the
// CPU of a call (see bench/README.md).
std::chrono::microseconds io_reply_spin();
std::chrono::microseconds caller_reply_spin();

class Stream;  // the plain or TLS WebSocket stream and the thread that serves it

class WebSocketConnection {
public:
    // Opens the connection (redirects, TLS, handshake) and starts the reader and heartbeat threads.
    static boost::system::result<std::shared_ptr<WebSocketConnection>, domain::ErrorBox> connect(
        const ServiceUrl& url, std::optional<std::uint32_t> connection_number,
        std::shared_ptr<ConnectionListener> listener);

    // Queues one text frame for writing; fails when the connection has already ended. A write that
    // fails (or does not finish within write_time_limit) ends the connection, so no half frame is
    // ever followed by another, and every waiting call then learns that the connection closed.
    boost::system::result<void, domain::ErrorBox> send_text(std::string text);

    // Starts the closing handshake and stops the heartbeat; the reader reports the end. A peer
    // that does not answer the close within a few seconds is cut off.
    void shutdown();

    ~WebSocketConnection();
    WebSocketConnection(const WebSocketConnection&) = delete;
    WebSocketConnection& operator=(const WebSocketConnection&) = delete;

    explicit WebSocketConnection(std::shared_ptr<Stream> stream, std::optional<std::uint32_t> number);

private:
    std::shared_ptr<Stream> stream_;
    std::optional<std::uint32_t> connection_number_;
};

// "None" or "Some(n)", as the log lines print the connection number.
std::string number_text(std::optional<std::uint32_t> number);

// Cuts every open connection: the process is ending (see runtime::begin_exit).
void stop_all_heartbeats_for_exit();

// The list of open connections and the heartbeat timing around a fork: the child's end must not
// cut the parent's connections.
extern const runtime::ForkSteps live_connections_fork_steps;

}  // namespace sdk_core::transport
