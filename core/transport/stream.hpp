#pragma once
// Internal to the transport: the TLS (or plain) WebSocket stream of one connection and the
// io_context that serves it. Only base_websocket_client.cpp and websocket_connection.cpp see it,
// so Beast is compiled in those two files alone.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/url/url.hpp>

#include "domain/errors.hpp"
#include "transport/transport_message.hpp"
#include "transport/websocket_connection.hpp"

namespace sdk_core::transport {

namespace beast = boost::beast;
namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
namespace websocket = boost::beast::websocket;
using tcp = boost::asio::ip::tcp;

using PlainWs = websocket::stream<beast::tcp_stream>;
using TlsWs = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

// A write, ping or close handed to the io thread; the caller may wait for its outcome.
struct Completion {
    std::mutex mutex;
    std::condition_variable done_cv;
    bool done = false;
    boost::system::error_code ec;
    void finish(boost::system::error_code e) {
        {
            std::lock_guard lock(mutex);
            done = true;
            ec = e;
        }
        done_cv.notify_all();
    }
};

class Stream : public std::enable_shared_from_this<Stream> {
public:
    enum class OpKind { Text, Ping, Close };
    struct Op {
        OpKind kind;
        std::string text;
        std::shared_ptr<Completion> completion;
    };

    net::io_context ioc{1};
    std::optional<ssl::context> tls_context;
    std::unique_ptr<PlainWs> plain;
    std::unique_ptr<TlsWs> tls;
    std::optional<std::uint32_t> connection_number;

    std::shared_ptr<std::atomic<std::int64_t>> last_pong;  // UTC seconds of the last pong
    FrameHandler on_reader_thread;

    // Hands an operation to the io thread. False when the io thread has finished.
    bool submit(Op op);
    // Starts the io thread (the reader); `incoming` is its copy of the channel's sending end.
    void start_reader(IncomingSender incoming);
    // Closes the TCP socket from any thread: every pending operation fails, the reader ends.
    void cut();
    bool finished();
    // Wakes the heartbeat and has it end: the connection is over.
    void stop_heartbeat();
    // Waits up to `duration`; false at once when the heartbeat is to end.
    bool heartbeat_wait(std::chrono::milliseconds duration);

    ~Stream();

private:
    template <class Ws>
    void run(Ws& ws, IncomingSender incoming);
    template <class Ws>
    void read_next(Ws& ws);
    template <class Ws>
    void write_next(Ws& ws);
    template <class Ws>
    void on_read(Ws& ws, boost::system::error_code ec);
    void end_reader();
    void fail_queue(boost::system::error_code ec);
    beast::tcp_stream& lowest();

    IncomingSender incoming_;
    beast::flat_buffer buffer_;
    std::deque<Op> queue_;  // io thread only
    std::optional<Op> current_;
    bool reading_done_ = false;
    bool closing_ = false;
    bool broken_ = false;
    std::unique_ptr<net::steady_timer> close_timer_;
    std::unique_ptr<net::steady_timer> write_timer_;

    std::mutex state_mutex_;
    bool io_done_ = false;  // no handler will run any more

    std::mutex heartbeat_mutex_;
    std::condition_variable heartbeat_cv_;
    bool heartbeat_stopped_ = false;
};

inline constexpr std::string_view client_log_target = "sdk_core::transport::base_websocket_client";

// Opens the stream: attempts with redirects, TCP per address with a 10 s limit, TLS, handshake.
boost::system::result<std::shared_ptr<Stream>, domain::ErrorBox> open_stream(const boost::urls::url& url);

}  // namespace sdk_core::transport
