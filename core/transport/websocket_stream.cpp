// All the Beast stream code of the project, in one translation unit (Beast's own compiled parts are
// in beast_library.cpp): opening a connection (the attempts with redirects, TCP with a time limit
// per address, TLS with certificate and host-name verification, the WebSocket client handshake)
// and the io thread that reads every frame and performs every write, so that the stream is only
// ever touched by one thread. Plain and TLS streams are one template; only the TLS handshake is
// particular to one of them.
#include <openssl/crypto.h>
#include <openssl/x509v3.h>

#include <cerrno>
#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>

#include <fmt/ostream.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/url/grammar/charset.hpp>
#include <boost/url/grammar/lut_chars.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/pct_string_view.hpp>
#include <boost/url/rfc/gen_delim_chars.hpp>
#include <boost/url/rfc/sub_delim_chars.hpp>
#include <boost/url/rfc/unreserved_chars.hpp>

#include "clock/clock.hpp"
#include "logging/logging.hpp"
#include "logging/step_times.hpp"
#include "runtime/fork_gate.hpp"
#include "runtime/process_exit.hpp"
#include "schema/masked_frame.hpp"
#include "schema/utf8_text.hpp"
#include "transport/owned_sockets.hpp"
#include "transport/stream.hpp"
#include "transport/trust_store.hpp"
#include "transport/websocket_connection.hpp"

namespace sdk_core::transport {

namespace {

namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
namespace websocket = boost::beast::websocket;
using tcp = boost::asio::ip::tcp;
using domain::ErrorBox;

using PlainLayer = beast::tcp_stream;
using TlsLayer = beast::ssl_stream<beast::tcp_stream>;
template <class NextLayer>
constexpr bool is_tls = std::is_same_v<NextLayer, TlsLayer>;

constexpr std::chrono::seconds tcp_connect_limit{10};
// The handshakes have no limit of their own in the protocol; a peer that accepts and then stays
// silent must not keep the constructor (and the interpreter lock) for ever.
constexpr std::chrono::seconds handshake_limit{30};
constexpr unsigned max_redirects = 254;

ErrorBox fail(std::string text) { return ErrorBox(domain::LibraryError{std::move(text), {}}); }

std::string describe(const boost::system::error_code& ec) {
    if (ec.category() == net::error::get_ssl_category() || ec.category() == ssl::error::get_stream_category())
        return "TLS error: " + ec.message();
    if (ec.category() == websocket::make_error_code(websocket::error::closed).category())
        return "WebSocket protocol error: " + ec.message();
    // Beast's "bad value" says no more than that a header value held a character that no header
    // may hold (a control character, DEL): it does not say which header.
    if (ec == http::error::bad_value) return "HTTP format error: invalid character in a header value";
    if (ec.category() == http::make_error_code(http::error::bad_version).category())
        return "HTTP format error: " + ec.message();
    return "IO error: " + ec.message();
}

// Runs the context until the step's handler has run (timers of the stream may stay armed).
void run_step(net::io_context& ioc, const bool& done) {
    ioc.restart();
    while (!done && ioc.run_one() != 0) {
    }
}

// The executor of the io thread's work: each function it runs, every step of a composed operation
// among them (a TLS read, write or shutdown, a frame mask drawn), runs in a section that a fork
// waits for (runtime/fork_gate.hpp), and the thread is outside only while it waits for the next.
// Everything else is the inner executor's: the properties asked for go to it, and come back gated.
template <class Inner>
class GatedExecutor {
public:
    explicit GatedExecutor(Inner inner) noexcept : inner_(std::move(inner)) {}

    template <class Property>
    auto query(const Property& property) const -> decltype(net::query(std::declval<const Inner&>(), property)) {
        return net::query(inner_, property);
    }
    template <class Property>
    auto require(const Property& property) const
        -> GatedExecutor<std::decay_t<decltype(net::require(std::declval<const Inner&>(), property))>> {
        return GatedExecutor<std::decay_t<decltype(net::require(inner_, property))>>(net::require(inner_, property));
    }
    template <class Property>
    auto prefer(const Property& property) const
        -> GatedExecutor<std::decay_t<decltype(net::prefer(std::declval<const Inner&>(), property))>> {
        return GatedExecutor<std::decay_t<decltype(net::prefer(inner_, property))>>(net::prefer(inner_, property));
    }

    template <class Function>
    void execute(Function&& function) const {
        inner_.execute([f = std::forward<Function>(function)]() mutable {
            const runtime::ForkGateSection section;
            std::move(f)();
        });
    }

    friend bool operator==(const GatedExecutor& a, const GatedExecutor& b) noexcept { return a.inner_ == b.inner_; }
    friend bool operator!=(const GatedExecutor& a, const GatedExecutor& b) noexcept { return a.inner_ != b.inner_; }

private:
    Inner inner_;
};
using IoExecutor = GatedExecutor<net::io_context::executor_type>;

// What a stream needs besides its layers, made before them and so gone after them: the context
// of its io thread and, for TLS, the TLS context.
struct IoParts {
    net::io_context ioc{1};
    std::optional<ssl::context> tls;
};

template <class NextLayer>
class WebSocketStream final : public Stream, public std::enable_shared_from_this<WebSocketStream<NextLayer>> {
public:
    WebSocketStream(std::shared_ptr<IoParts> io, beast::tcp_stream connected)
        : io_(std::move(io)), gated_(io_->ioc.get_executor()), ws_(layers(std::move(connected), *io_)) {}

    websocket::stream<NextLayer>& ws() { return ws_; }
    net::io_context& ioc() { return io_->ioc; }

    bool write_text(std::string text) override { return submit({OpKind::Text, std::move(text)}); }
    bool ping() override { return submit({OpKind::Ping, {}}); }
    bool close() override { return submit({OpKind::Close, {}}); }

    void cut() override {
        std::lock_guard lock(state_mutex_);
        if (io_done_) return;
        net::post(gated_, [self = this->shared_from_this()] { self->close_socket(); });
    }

    void start_reader(std::shared_ptr<ConnectionListener> listener) override {
        std::thread([self = this->shared_from_this(), listener = std::move(listener)]() mutable {
            runtime::ThreadScope running;
            self->run(std::move(listener));
            // The TLS calls of this thread gave it OpenSSL state (its error queue), which is freed
            // when the thread exits - possibly after the process has ended, since the end of the
            // process waits only for `running`. Freed here, it never outlives the process; the
            // stream goes first, as freeing it may touch that state again.
            self.reset();
            runtime::outside_forks(&OPENSSL_thread_stop);
        }).detach();
    }

private:
    enum class OpKind { Text, Ping, Close };
    struct Op {
        OpKind kind;
        std::string text;
    };

    static websocket::stream<NextLayer> layers(beast::tcp_stream connected, IoParts& io) {
        if constexpr (is_tls<NextLayer>)
            return websocket::stream<NextLayer>(std::move(connected), *io.tls);
        else
            return websocket::stream<NextLayer>(std::move(connected));
    }

    beast::tcp_stream& lowest() { return beast::get_lowest_layer(ws_); }
    void close_socket() {
        boost::system::error_code ignored;
        lowest().socket().close(ignored);
    }

    bool submit(Op op) {
        std::lock_guard lock(state_mutex_);
        if (io_done_) return false;
        net::post(gated_, [self = this->shared_from_this(), op = std::move(op)]() mutable {
            self->queue_.push_back(std::move(op));
            self->write_next();
        });
        return true;
    }

    void write_next() {
        while (!current_ && !queue_.empty()) {
            current_ = std::move(queue_.front());
            queue_.pop_front();
            const OpKind kind = current_->kind;
            if (broken_ || reading_done_ || closing_) {
                // A close after a close (or after the end) is done already; anything else is refused.
                current_.reset();
                continue;
            }
            auto on_done = [this, self = this->shared_from_this()](boost::system::error_code ec, std::size_t = 0) {
                write_started_.reset();
                const OpKind done_kind = current_->kind;
                if (done_kind == OpKind::Text) {
                    logging::step_times::mark(logging::step_times::Step::Written);
                    if (!ec && io_spin_ > std::chrono::microseconds::zero())
                        spin_until_ = std::chrono::steady_clock::now() + io_spin_;
                }
                current_.reset();
                if (done_kind == OpKind::Close) {
                    if (ec)
                        logging::debug(log_target, "Couldn't shut down WS connection for SDK {}: {}",
                                       number_text(connection_number), ec.message());
                } else if (ec && !broken_) {
                    // A frame that may have gone out in part leaves the stream unusable: end it.
                    broken_ = true;
                    close_socket();
                }
                write_next();
            };
            switch (kind) {
                case OpKind::Text:
                    logging::step_times::mark(logging::step_times::Step::IoPickedUp);
                    write_started_ = std::chrono::steady_clock::now();
                    watch_writes();
                    ws_.text(true);
                    ws_.async_write(net::buffer(current_->text), net::bind_executor(gated_, on_done));
                    break;
                case OpKind::Ping:
                    ws_.async_ping({}, net::bind_executor(
                                           gated_, [on_done](boost::system::error_code ec) mutable { on_done(ec); }));
                    break;
                case OpKind::Close:
                    closing_ = true;
                    close_timer_.emplace(io_->ioc, close_time_limit());
                    close_timer_->async_wait(net::bind_executor(
                        gated_, [this, self = this->shared_from_this()](boost::system::error_code ec) {
                            if (ec || reading_done_) return;
                            // The peer did not answer the close: end as if it had.
                            logging::debug(log_target, "closing handshake not answered; closing the socket");
                            close_socket();
                        }));
                    ws_.async_close(
                        websocket::close_reason(websocket::close_code::none),
                        net::bind_executor(gated_, [on_done](boost::system::error_code ec) mutable { on_done(ec); }));
                    break;
            }
        }
    }

    // A peer that stops reading must not hold a write for ever. One watchdog timer serves every
    // write: arming and cancelling a timer per write would cost a timer syscall on each frame.
    void watch_writes() {
        if (watchdog_armed_) return;
        watchdog_armed_ = true;
        if (!write_timer_) write_timer_.emplace(io_->ioc);
        write_timer_->expires_at(*write_started_ + write_time_limit);
        write_timer_->async_wait(
            net::bind_executor(gated_, [this, self = this->shared_from_this()](boost::system::error_code ec) {
                watchdog_armed_ = false;
                if (ec || !write_started_ || !current_ || current_->kind != OpKind::Text) return;
                if (std::chrono::steady_clock::now() - *write_started_ < write_time_limit) {
                    watch_writes();  // a later write is under way: watch it to its own limit
                    return;
                }
                logging::debug(log_target, "a write did not finish in time; closing the socket");
                broken_ = true;
                close_socket();
            }));
    }

    void read_next() {
        ws_.async_read(
            buffer_, net::bind_executor(gated_, [this, self = this->shared_from_this()](boost::system::error_code ec,
                                                                                        std::size_t) { on_read(ec); }));
    }

    void on_read(boost::system::error_code ec) {
        if (!ec) {
            std::string text = beast::buffers_to_string(buffer_.data());
            buffer_.consume(buffer_.size());
            if (ws_.got_binary()) text = schema::lossy_utf8(text);  // each ill-formed part U+FFFD
            logging::trace(log_target, "received message = Text({})", schema::FramePrefixForLog{text});
            spin_until_ = {};  // the reply the spin waited for is in: sleep again until the next write
            if (!hand_over(std::move(text))) {
                end_reader();
                return;
            }
            read_next();
            return;
        }
        if (ec == websocket::error::closed)
            logging::trace(log_target, "received close = {} {}", static_cast<int>(ws_.reason().code),
                           ws_.reason().reason.c_str());
        else
            logging::debug(log_target, "WS IO Error for Chrome #{}: {}", number_text(connection_number), describe(ec));
        end_reader();
    }

    // The listener takes the frame; a failure of its own loses that frame, not the connection.
    bool hand_over(std::string text) {
        try {
            return listener_->frame(std::move(text));
        } catch (const std::exception& e) {
            // The text may quote the frame.
            logging::error(log_target, "a received frame could not be handled: {}",
                           schema::FramePrefixForLog{e.what()});
            return true;
        }
    }

    void end_reader() {
        reading_done_ = true;
        logging::info(log_target, "Sending shutdown message to message handling loop");
        if (!listener_->shutdown())
            logging::warn(log_target, "Couldn't send message to transport loop telling it to shut down");
        listener_.reset();
        if (close_timer_) close_timer_->cancel();
        if (write_timer_) write_timer_->cancel();
        close_socket();
        // A close that was under way armed the stream's own closing-handshake timer, which a
        // failed read leaves running: it would hold the io thread (and whoever waits for it, a
        // disconnect or the end of the process) until it expires. Nothing is left for it to do.
        websocket::stream_base::timeout no_limits{};
        no_limits.handshake_timeout = websocket::stream_base::none();
        no_limits.idle_timeout = websocket::stream_base::none();
        no_limits.keep_alive_pings = false;
        ws_.set_option(no_limits);
        queue_.clear();
    }

    void run(std::shared_ptr<ConnectionListener> listener) {
        logging::trace(log_target, "Starting msg dispatching loop");
        listener_ = std::move(listener);
        ws_.control_callback([this](websocket::frame_type kind, beast::string_view payload) {
            if (kind == websocket::frame_type::pong) {
                last_pong.store(utc_seconds());
                logging::trace(log_target, "received pong = {}", std::string_view(payload.data(), payload.size()));
            } else if (kind == websocket::frame_type::ping) {
                // The stream answers with a pong of its own.
                logging::trace(log_target, "received ping = {}", std::string_view(payload.data(), payload.size()));
                logging::trace(log_target, "done ping");
            }
        });
        {
            const runtime::ForkGateSection section;  // the read's first step, as the handlers' steps
            read_next();
        }
        io_->ioc.restart();
        serve();
        {
            std::lock_guard lock(state_mutex_);
            io_done_ = true;
        }
        // Operations posted before the door closed are refused as after the end.
        io_->ioc.restart();
        io_->ioc.poll();
        queue_.clear();
        // Nothing is left to ping: the heartbeat ends now rather than at its next pass.
        stop_heartbeat();
        logging::trace(log_target, "Quit loop msg dispatching loop");
    }

    // Runs the handlers until the stream has no work left. After a request went out its reply is
    // due within microseconds: the thread polls for it a little while before it sleeps in the
    // kernel, sparing a sleep and a wake-up on the way back.
    void serve() {
        auto& ioc = io_->ioc;
        for (;;) {
            if (std::chrono::steady_clock::now() < spin_until_) {
                if (ioc.poll_one() == 0) {
                    if (ioc.stopped()) return;
                    cpu_relax();
                }
                continue;
            }
            if (ioc.run_one() == 0) return;
        }
    }

    static void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#elif defined(__aarch64__)
        asm volatile("yield");
#endif
    }

    const std::chrono::microseconds io_spin_ = io_reply_spin();
    std::chrono::steady_clock::time_point spin_until_{};  // io thread only
    std::shared_ptr<IoParts> io_;
    const IoExecutor gated_;  // every handler and posted function of the io thread runs through it
    websocket::stream<NextLayer> ws_;
    std::shared_ptr<ConnectionListener> listener_;  // io thread only
    beast::flat_buffer buffer_;
    std::deque<Op> queue_;  // io thread only
    std::optional<Op> current_;
    bool reading_done_ = false;
    bool closing_ = false;
    bool broken_ = false;
    std::optional<net::steady_timer> close_timer_;
    std::optional<net::steady_timer> write_timer_;
    std::optional<std::chrono::steady_clock::time_point> write_started_;  // of the text frame being written
    bool watchdog_armed_ = false;

    std::mutex state_mutex_;
    bool io_done_ = false;  // no handler will run any more
};

// ---- opening ----

bool is_visible_ascii(std::string_view text) {
    for (const unsigned char c : text)
        if (c < 0x20 || c > 0x7e) return false;
    return true;
}

std::string status_text(const http::response<http::string_body>& res) {
    std::string text = std::to_string(res.result_int()) + " ";
    const auto reason = http::obsolete_reason(res.result());
    if (http::int_to_status(res.result_int()) == http::status::unknown || reason == "<unknown-status>")
        text += "<unknown status code>";
    else
        text.append(reason.data(), reason.size());
    return text;
}

struct AttemptOutcome {
    std::shared_ptr<Stream> stream;  // set when the handshake succeeded
    std::optional<ErrorBox> error;
    std::optional<std::string> redirect;  // Location of a 3xx answer
    std::string status;                   // "302 Found": the error when no more redirects are followed
};

AttemptOutcome failed(std::string text) { return {nullptr, fail(std::move(text)), std::nullopt, {}}; }

// The TLS handshake with certificate and host-name verification; an error text when it failed.
std::optional<std::string> tls_handshake(WebSocketStream<TlsLayer>& s, const ServiceUrl& target) {
    SSL* native = s.ws().next_layer().native_handle();
    const std::string& host = target.host;
    if (target.host_kind == HostKind::Ipv4 || target.host_kind == HostKind::Ipv6) {
        // An address is checked against the certificate's IP entries.
        if (X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(native), host.c_str()) != 1)
            return "TLS error: invalid IP address " + host;
    } else {
        SSL_set_tlsext_host_name(native, host.c_str());
        if (SSL_set1_host(native, host.c_str()) != 1) return "TLS error: invalid DNS name " + host;
    }
    auto& lowest = beast::get_lowest_layer(s.ws());
    lowest.expires_after(handshake_limit);
    boost::system::error_code tls_ec;
    bool done = false;
    s.ws().next_layer().async_handshake(ssl::stream_base::client,
                                        [&](boost::system::error_code e) { tls_ec = e, done = true; });
    run_step(s.ioc(), done);
    lowest.expires_never();
    if (!tls_ec) return std::nullopt;
    if (tls_ec == beast::error::timeout) return "TLS error: handshake timed out";
    return "TLS error: " + tls_ec.message();
}

// The handshake request, built once from the URL given: a redirected attempt sends the same path,
// query and Host as the first, wherever it connects. (Beast draws a new Sec-WebSocket-Key for each
// attempt, as RFC 6455 wants a fresh one per connection, from OpenSSL: see beast_library.cpp.)
struct HandshakeRequest {
    std::string host_and_port;
    std::string path_and_query;

    explicit HandshakeRequest(const ServiceUrl& url)
        : host_and_port(url.host_and_port()), path_and_query(url.target.empty() ? "/" : url.target) {}
};

// The stream over a connected socket: the TLS handshake where there is TLS (with the host that the
// attempt connected to), then the WebSocket one.
template <class NextLayer>
AttemptOutcome open_over(std::shared_ptr<IoParts> io, beast::tcp_stream connected, const HandshakeRequest& request,
                         const ServiceUrl& target) {
    // Released by whichever thread lets go of it last, in a section: it frees OpenSSL's objects.
    std::shared_ptr<WebSocketStream<NextLayer>> stream(
        new WebSocketStream<NextLayer>(std::move(io), std::move(connected)), runtime::DeleteOutsideForks{});
    if constexpr (is_tls<NextLayer>)
        if (auto problem = tls_handshake(*stream, target)) return failed(std::move(*problem));

    auto& ws = stream->ws();
    ws.set_option(websocket::stream_base::decorator([](websocket::request_type& req) {
        // Only the headers that the protocol needs.
        req.erase(http::field::user_agent);
    }));
    websocket::stream_base::timeout limits{};
    limits.handshake_timeout = handshake_limit;
    limits.idle_timeout = websocket::stream_base::none();
    limits.keep_alive_pings = false;
    ws.set_option(limits);
    ws.read_message_max(max_message_bytes);

    websocket::response_type res;
    boost::system::error_code ec;
    bool done = false;
    ws.async_handshake(res, request.host_and_port, request.path_and_query,
                       [&](boost::system::error_code e) { ec = e, done = true; });
    run_step(stream->ioc(), done);
    if (!ec) return {std::move(stream), std::nullopt, std::nullopt, {}};
    if (ec == websocket::error::upgrade_declined && res.result_int() != 101) {
        const unsigned code = res.result_int();
        http::response<http::string_body> copy;
        copy.result(code);
        if (code >= 300 && code <= 399) {
            const auto location = res.find(http::field::location);
            if (location == res.end()) {
                logging::warn(client_log_target, "No `Location` found in redirect");
                return failed("HTTP error: " + status_text(copy));
            }
            return {nullptr, std::nullopt, std::string(location->value()), status_text(copy)};
        }
        return failed("HTTP error: " + status_text(copy));
    }
    return failed(describe(ec));
}

// A socket for the protocol, close-on-exec and listed (owned_sockets.hpp), put in the stream: Asio's
// own, opened by its connect, would be inherited by every program the process starts. Its connect
// takes the socket it finds open.
bool open_socket_for(beast::tcp_stream& stream, const tcp& protocol, boost::system::error_code& ec) {
    const int fd = open_socket(protocol.family(), protocol.type(), protocol.protocol());
    if (fd < 0) {
        ec.assign(errno, boost::system::system_category());
        return false;
    }
    stream.socket().assign(protocol, fd, ec);
    if (ec) close_socket(fd);
    return !ec;
}

// Host, kind and port come from the target's one parse: its text is never read again.
AttemptOutcome attempt(const ServiceUrl& target, const HandshakeRequest& request) {
    if (target.scheme != "ws" && target.scheme != "wss") return failed("URL error: URL scheme not supported");
    if (target.host.empty()) return failed("URL error: No host name in the URL");
    const bool secure = target.scheme == "wss";
    const std::uint16_t port = target.effective_port().value();  // ws and wss have defaults
    // An address is never looked up as a name.
    const auto lookup = target.host_kind == HostKind::Domain ? tcp::resolver::flags{} : tcp::resolver::numeric_host;

    // Shared with the stream: a moved-from tcp_stream still cancels its timers on the context when
    // it is destroyed, so the context must outlive the one below and the parameters moved from it,
    // also when a stream that failed to open is gone already.
    std::shared_ptr<IoParts> io(new IoParts, runtime::DeleteOutsideForks{});
    tcp::resolver resolver(io->ioc);
    boost::system::error_code ec;
    const auto endpoints = resolver.resolve(target.host, std::to_string(port), lookup, ec);
    if (ec) return failed("IO error: " + ec.message());

    beast::tcp_stream tcp_stream(io->ioc);
    bool connected = false;
    for (const auto& entry : endpoints) {
        const auto endpoint = entry.endpoint();
        // Asio writes a socket address: an IPv6 address stands in brackets before its port.
        logging::debug(client_log_target, "Trying to contact {} at {}...", target.href, fmt::streamed(endpoint));
        tcp_stream.expires_after(tcp_connect_limit);
        boost::system::error_code connect_ec;
        bool done = false;
        if (open_socket_for(tcp_stream, endpoint.protocol(), connect_ec)) {
            tcp_stream.async_connect(endpoint, [&](boost::system::error_code e) { connect_ec = e, done = true; });
            run_step(io->ioc, done);
        }
        if (!connect_ec) {
            connected = true;
            break;
        }
        tcp_stream.close();
    }
    tcp_stream.expires_never();
    if (!connected) return failed("URL error: Unable to connect to " + target.href);
    tcp_stream.socket().set_option(tcp::no_delay(true), ec);
    if (ec) return failed("IO error: " + ec.message());

    if (!secure) return open_over<PlainLayer>(io, std::move(tcp_stream), request, target);
    io->tls.emplace(ssl::context::tls_client);
    if (auto problem = load_trusted_roots(io->tls->native_handle())) return failed("IO error: " + *problem);
    io->tls->set_verify_mode(ssl::verify_peer);
    return open_over<TlsLayer>(io, std::move(tcp_stream), request, target);
}

// What makes a Location that is no RFC 3986 reference wrong. The grammar's own error says only where
// its rules stopped ("leftover", "mismatch"), which means nothing to whoever reads the failure.
std::string location_fault(std::string_view location) {
    namespace grammar = boost::urls::grammar;
    static constexpr auto uri_chars = boost::urls::unreserved_chars + boost::urls::gen_delim_chars +
                                      boost::urls::sub_delim_chars + grammar::lut_chars('%');
    const char* end = location.data() + location.size();
    if (grammar::find_if_not(location.data(), end, uri_chars) != end) return "invalid character in Location";
    if (!boost::urls::make_pct_string_view(location)) return "invalid percent-escape in Location";
    // Every character may stand in a reference, only not where it stands: a bracket outside an
    // IP literal, a second '#', a ':' in a relative reference's first segment, or a bad literal.
    return "misplaced delimiter or invalid IP literal in Location";
}

// The next target from a redirect's Location, or the error that ends the opening. A Location must
// be an RFC 3986 reference; an absolute one is then read by the same parser as the service URL,
// and its parts are what the next attempt uses. A relative one is not resolved against the last
// target: it is the next target as it stands, and its attempt fails on the scheme.
boost::system::result<ServiceUrl, ErrorBox> redirect_target(const std::string& location) {
    using Result = boost::system::result<ServiceUrl, ErrorBox>;
    if (!is_visible_ascii(location)) return Result(boost::system::in_place_error, fail("UTF-8 encoding error"));
    auto reference = boost::urls::parse_uri_reference(location);
    if (!reference)
        return Result(boost::system::in_place_error, fail("HTTP format error: " + location_fault(location)));
    if (!reference->has_scheme()) {
        ServiceUrl as_it_stands;
        as_it_stands.href = location;
        return as_it_stands;
    }
    auto parsed = parse_service_url(location);
    if (!parsed) return Result(boost::system::in_place_error, fail("HTTP format error: " + parsed.error()));
    return std::move(*parsed);
}

}  // namespace

std::int64_t utc_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(clock::now().time_since_epoch()).count();
}

void Stream::stop_heartbeat() {
    {
        std::lock_guard lock(heartbeat_mutex_);
        heartbeat_stopped_ = true;
    }
    heartbeat_cv_.notify_all();
}

bool Stream::heartbeat_wait(std::chrono::milliseconds duration) {
    std::unique_lock lock(heartbeat_mutex_);
    return !heartbeat_cv_.wait_for(lock, duration, [&] { return heartbeat_stopped_; });
}

boost::system::result<std::shared_ptr<Stream>, ErrorBox> open_stream(const ServiceUrl& url) {
    using Result = boost::system::result<std::shared_ptr<Stream>, ErrorBox>;
    const HandshakeRequest request(url);
    ServiceUrl target = url;
    for (unsigned attempt_no = 0;; ++attempt_no) {
        AttemptOutcome outcome = attempt(target, request);
        if (outcome.error) return Result(boost::system::in_place_error, std::move(*outcome.error));
        if (outcome.stream) {
            logging::info(log_target, "Successfully connected to WebSocket: {}", url.href);
            return outcome.stream;
        }
        if (attempt_no == max_redirects)
            return Result(boost::system::in_place_error, fail("HTTP error: " + outcome.status));
        auto next = redirect_target(*outcome.redirect);
        if (!next) return Result(boost::system::in_place_error, std::move(next.error()));
        // A login sent in clear text after a redirect would leak the password.
        if (target.scheme == "wss" && next->scheme == "ws")
            return Result(boost::system::in_place_error, fail("URL error: redirect from wss to ws refused"));
        logging::debug(client_log_target, "Redirecting to {}", next->href);
        target = std::move(*next);
    }
}

}  // namespace sdk_core::transport
