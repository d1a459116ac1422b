#pragma once
// Internal to the transport: one open WebSocket stream, plain or TLS, and the io thread that serves
// it, as the connection sees them. The Beast code behind it is compiled in websocket_stream.cpp
// (and Beast's library parts in beast_library.cpp); nothing here names Beast or Asio.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <boost/system/result.hpp>

#include "domain/errors.hpp"
#include "transport/connection_listener.hpp"
#include "transport/service_url.hpp"

namespace sdk_core::transport {

inline constexpr std::string_view client_log_target = "sdk_core::transport::base_websocket_client";

// UTC seconds, as the heartbeat compares the time of a ping with that of the last pong.
std::int64_t utc_seconds();

class Stream {
public:
    virtual ~Stream() = default;

    // Each hands an operation to the io thread, which performs them in order; false when the io
    // thread has finished. Nobody waits for them: a failed write ends the connection.
    virtual bool write_text(std::string text) = 0;
    virtual bool ping() = 0;
    virtual bool close() = 0;
    // Closes the TCP socket from any thread: every pending operation fails, the reader ends.
    virtual void cut() = 0;
    // Starts the io thread (the reader), which reports to the listener.
    virtual void start_reader(std::shared_ptr<ConnectionListener> listener) = 0;

    // Wakes the heartbeat and has it end: the connection is over.
    void stop_heartbeat();
    // Waits up to `duration`; false at once when the heartbeat is to end.
    bool heartbeat_wait(std::chrono::milliseconds duration);

    std::optional<std::uint32_t> connection_number;
    std::atomic<std::int64_t> last_pong{0};  // UTC seconds of the last pong

private:
    std::mutex heartbeat_mutex_;
    std::condition_variable heartbeat_cv_;
    bool heartbeat_stopped_ = false;
};

// Opens the stream: attempts with redirects, TCP per address with a 10 s limit, TLS, handshake.
boost::system::result<std::shared_ptr<Stream>, domain::ErrorBox> open_stream(const ServiceUrl& url);

}  // namespace sdk_core::transport
