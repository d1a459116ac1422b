// The life of one connection: the io thread that reads frames (and performs every write, so the
// TLS stream is only ever touched by one thread), the heartbeat thread, sending and shutting down.
#include "transport/websocket_connection.hpp"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "clock/clock.hpp"
#include "logging/logging.hpp"
#include "runtime/process_exit.hpp"
#include "schema/masked_frame.hpp"
#include "transport/stream.hpp"

namespace sdk_core::transport {

namespace {

using domain::ErrorBox;

std::mutex timing_mutex;
std::optional<HeartbeatTiming> timing_override;

// Every live stream, so that the end of the process can cut them all.
struct LiveStreams {
    std::mutex mutex;
    std::vector<std::weak_ptr<Stream>> streams;
};
LiveStreams& live_streams() {
    static auto* live = [] {
        auto* created = new LiveStreams;  // never destroyed: threads may outlive static objects
        runtime::on_exit(stop_all_heartbeats_for_exit);
        return created;
    }();
    return *live;
}

using RunningThread = runtime::ThreadScope;

std::int64_t utc_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(clock::now().time_since_epoch()).count();
}

ErrorBox fail(std::string text) { return ErrorBox(domain::LibraryError{std::move(text), {}}); }

// Bytes of a binary frame as text: every invalid UTF-8 sequence becomes U+FFFD.
std::string lossy_utf8(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    std::size_t i = 0;
    const auto* s = reinterpret_cast<const unsigned char*>(in.data());
    while (i < in.size()) {
        const unsigned char c = s[i];
        std::size_t len = 0;
        std::uint32_t min = 0;
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            len = 2, min = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3, min = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4, min = 0x10000;
        }
        bool ok = len != 0 && i + len <= in.size();
        std::uint32_t cp = len ? (c & (0xFF >> (len + 1))) : 0;
        for (std::size_t k = 1; ok && k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        if (ok && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
        if (ok) {
            out.append(in.substr(i, len));
            i += len;
        } else {
            out += "\xEF\xBF\xBD";
            // Skip the lead byte and the continuation bytes that belonged to it.
            ++i;
            while (i < in.size() && (s[i] & 0xC0) == 0x80 && len > 1) {
                ++i;
                --len;
            }
        }
    }
    return out;
}

std::string error_text(const boost::system::error_code& ec) {
    if (ec.category() == net::error::get_ssl_category() || ec.category() == ssl::error::get_stream_category())
        return "TLS error: " + ec.message();
    if (ec.category() == websocket::make_error_code(websocket::error::closed).category()) return "WebSocket protocol error: " + ec.message();
    return "IO error: " + ec.message();
}

void heartbeat_loop(std::shared_ptr<Stream> stream, IncomingSender incoming,
                    std::shared_ptr<std::atomic<std::int64_t>> last_pong, HeartbeatTiming timing) {
    RunningThread running;
    bool missed_before = false;
    for (;;) {
        if (!stream->heartbeat_wait(std::chrono::milliseconds::zero())) {
            // At the end of the process nothing is logged any more.
            if (!runtime::exiting()) logging::info(log_target, "====stop ping pong schedule====");
            return;
        }
        // A failed ping is ignored: its missing pong counts as a miss.
        stream->submit({Stream::OpKind::Ping, {}, nullptr});
        const std::int64_t ping_time = utc_seconds();
        if (!stream->heartbeat_wait(timing.pong_wait)) continue;
        if (last_pong->load() >= ping_time) {
            missed_before = false;
        } else {
            if (!incoming.send(PongMissedMessage{}))
                logging::warn(log_target, "Couldn't send message to transport loop telling it pong missed");
            if (missed_before) {
                logging::warn(log_target, "decide to be disconnect");
                if (!incoming.send(ShutdownMessage{}))
                    logging::warn(log_target, "Couldn't send message to transport loop telling it to shut down");
                return;
            }
            missed_before = true;
        }
        stream->heartbeat_wait(timing.rest);
    }
}

HeartbeatTiming timing_from_environment() {
    HeartbeatTiming timing;
    if (const char* text = std::getenv("QEV_TEST_HEARTBEAT_MS")) {
        long pong_wait = 0, rest = 0;
        if (std::sscanf(text, "%ld,%ld", &pong_wait, &rest) == 2 && pong_wait > 0 && rest >= 0) {
            timing.pong_wait = std::chrono::milliseconds(pong_wait);
            timing.rest = std::chrono::milliseconds(rest);
        }
    }
    return timing;
}

}  // namespace

// ---- the stream and its io thread ----

beast::tcp_stream& Stream::lowest() {
    if (tls) return beast::get_lowest_layer(*tls);
    return beast::get_lowest_layer(*plain);
}

bool Stream::finished() {
    std::lock_guard lock(state_mutex_);
    return io_done_;
}

bool Stream::submit(Op op) {
    std::lock_guard lock(state_mutex_);
    if (io_done_) return false;
    net::post(ioc, [self = shared_from_this(), op = std::move(op)]() mutable {
        self->queue_.push_back(std::move(op));
        if (self->tls)
            self->write_next(*self->tls);
        else
            self->write_next(*self->plain);
    });
    return true;
}

void Stream::cut() {
    std::lock_guard lock(state_mutex_);
    if (io_done_) return;
    net::post(ioc, [self = shared_from_this()] {
        boost::system::error_code ignored;
        self->lowest().socket().close(ignored);
    });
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

void Stream::fail_queue(boost::system::error_code ec) {
    while (!queue_.empty()) {
        Op op = std::move(queue_.front());
        queue_.pop_front();
        if (op.completion) op.completion->finish(op.kind == OpKind::Close ? boost::system::error_code{} : ec);
    }
}

template <class Ws>
void Stream::write_next(Ws& ws) {
    while (!current_ && !queue_.empty()) {
        current_ = std::move(queue_.front());
        queue_.pop_front();
        const OpKind kind = current_->kind;
        const bool dead = broken_ || reading_done_;
        if (dead || closing_) {
            // A close after a close (or after the end) is done already; anything else is refused.
            auto completion = std::move(current_->completion);
            current_.reset();
            if (completion)
                completion->finish(kind == OpKind::Close ? boost::system::error_code{}
                                                         : net::error::make_error_code(net::error::not_connected));
            continue;
        }
        auto on_done = [this, self = shared_from_this(), &ws](boost::system::error_code ec, std::size_t = 0) {
            if (write_timer_) write_timer_->cancel();
            Op op = std::move(*current_);
            current_.reset();
            if (op.kind == OpKind::Close) {
                if (ec)
                    logging::debug(log_target, "Couldn't shut down WS connection for SDK {}: {}",
                                   number_text(connection_number), ec.message());
            } else if (ec && !broken_) {
                // A frame that may have gone out in part leaves the stream unusable: end it.
                broken_ = true;
                boost::system::error_code ignored;
                lowest().socket().close(ignored);
            }
            if (op.completion) op.completion->finish(ec);
            write_next(ws);
        };
        switch (kind) {
            case OpKind::Text:
                // A peer that stops reading must not hold a write for ever.
                if (!write_timer_) write_timer_ = std::make_unique<net::steady_timer>(ioc);
                write_timer_->expires_after(write_time_limit);
                write_timer_->async_wait([this, self = shared_from_this()](boost::system::error_code ec) {
                    if (ec || !current_) return;
                    logging::debug(log_target, "a write did not finish in time; closing the socket");
                    broken_ = true;
                    boost::system::error_code ignored;
                    lowest().socket().close(ignored);
                });
                ws.text(true);
                ws.async_write(net::buffer(current_->text), on_done);
                break;
            case OpKind::Ping:
                ws.async_ping({}, [on_done](boost::system::error_code ec) mutable { on_done(ec); });
                break;
            case OpKind::Close: {
                closing_ = true;
                close_timer_ = std::make_unique<net::steady_timer>(ioc, close_time_limit);
                close_timer_->async_wait([this, self = shared_from_this()](boost::system::error_code ec) {
                    if (ec || reading_done_) return;
                    // The peer did not answer the close: end as if it had.
                    logging::debug(log_target, "closing handshake not answered; closing the socket");
                    boost::system::error_code ignored;
                    lowest().socket().close(ignored);
                });
                ws.async_close(websocket::close_reason(websocket::close_code::none),
                               [on_done](boost::system::error_code ec) mutable { on_done(ec); });
                break;
            }
        }
    }
}

template <class Ws>
void Stream::read_next(Ws& ws) {
    ws.async_read(buffer_, [this, self = shared_from_this(), &ws](boost::system::error_code ec, std::size_t) {
        on_read(ws, ec);
    });
}

template <class Ws>
void Stream::on_read(Ws& ws, boost::system::error_code ec) {
    if (!ec) {
        std::string text = beast::buffers_to_string(buffer_.data());
        buffer_.consume(buffer_.size());
        if (ws.got_binary()) text = lossy_utf8(text);
        logging::trace(log_target, "received message = Text({})", schema::FrameForLog{text});
        bool taken = false;
        std::any parsed;
        if (on_reader_thread) {
            try {
                taken = on_reader_thread(text, parsed);
            } catch (...) {
                taken = false;  // the incoming-message thread gets it instead
                parsed.reset();
            }
        }
        if (taken) {
            read_next(ws);
            return;
        }
        if (!incoming_.send(TextMessage{std::move(text), std::move(parsed)})) {
            end_reader();
            return;
        }
        read_next(ws);
        return;
    }
    if (ec == websocket::error::closed)
        logging::trace(log_target, "received close = {} {}", static_cast<int>(ws.reason().code), ws.reason().reason.c_str());
    else
        logging::debug(log_target, "WS IO Error for Chrome #{}: {}", number_text(connection_number), error_text(ec));
    end_reader();
}

void Stream::end_reader() {
    reading_done_ = true;
    logging::info(log_target, "Sending shutdown message to message handling loop");
    if (!incoming_.send(ShutdownMessage{}))
        logging::warn(log_target, "Couldn't send message to transport loop telling it to shut down");
    incoming_.reset();
    if (close_timer_) close_timer_->cancel();
    if (write_timer_) write_timer_->cancel();
    boost::system::error_code ignored;
    lowest().socket().close(ignored);
    fail_queue(net::error::make_error_code(net::error::not_connected));
}

template <class Ws>
void Stream::run(Ws& ws, IncomingSender incoming) {
    logging::trace(log_target, "Starting msg dispatching loop");
    incoming_ = std::move(incoming);
    ws.control_callback([this](websocket::frame_type kind, beast::string_view payload) {
        if (kind == websocket::frame_type::pong) {
            last_pong->store(utc_seconds());
            logging::trace(log_target, "received pong = {}", std::string_view(payload.data(), payload.size()));
        } else if (kind == websocket::frame_type::ping) {
            // The stream answers with a pong of its own.
            logging::trace(log_target, "received ping = {}", std::string_view(payload.data(), payload.size()));
            logging::trace(log_target, "done ping");
        }
    });
    read_next(ws);
    ioc.restart();
    ioc.run();
    {
        std::lock_guard lock(state_mutex_);
        io_done_ = true;
    }
    // Operations posted before the door closed still get their answer.
    ioc.restart();
    ioc.poll();
    fail_queue(net::error::make_error_code(net::error::not_connected));
    // Nothing is left to ping: the heartbeat ends now rather than at its next pass.
    stop_heartbeat();
    logging::trace(log_target, "Quit loop msg dispatching loop");
}

void Stream::start_reader(IncomingSender incoming) {
    std::thread([self = shared_from_this(), incoming = std::move(incoming)]() mutable {
        RunningThread running;
        if (self->tls)
            self->run(*self->tls, std::move(incoming));
        else
            self->run(*self->plain, std::move(incoming));
    }).detach();
}

Stream::~Stream() = default;

// ---- the connection ----

HeartbeatTiming heartbeat_timing() {
    std::lock_guard lock(timing_mutex);
    if (timing_override) return *timing_override;
    static const HeartbeatTiming from_env = timing_from_environment();
    return from_env;
}

void set_heartbeat_timing(HeartbeatTiming timing) {
    std::lock_guard lock(timing_mutex);
    timing_override = timing;
}

std::string number_text(std::optional<std::uint32_t> number) {
    return number ? "Some(" + std::to_string(*number) + ")" : "None";
}

WebSocketConnection::WebSocketConnection(std::shared_ptr<Stream> stream, std::optional<std::uint32_t> number)
    : stream_(std::move(stream)), connection_number_(number) {}

WebSocketConnection::~WebSocketConnection() { logging::info(log_target, "dropping websocket connection"); }

boost::system::result<std::shared_ptr<WebSocketConnection>, ErrorBox> WebSocketConnection::connect(
    const boost::urls::url& url, std::optional<std::uint32_t> connection_number, IncomingSender incoming,
    FrameHandler on_reader_thread) {
    auto opened = open_stream(url);
    if (!opened) return opened.error();
    std::shared_ptr<Stream> stream = std::move(*opened);
    stream->connection_number = connection_number;
    stream->on_reader_thread = std::move(on_reader_thread);
    auto last_pong = std::make_shared<std::atomic<std::int64_t>>(utc_seconds());
    stream->last_pong = last_pong;
    {
        auto& live = live_streams();
        std::lock_guard lock(live.mutex);
        std::erase_if(live.streams, [](const std::weak_ptr<Stream>& w) { return w.expired(); });
        live.streams.push_back(stream);
    }
    IncomingSender heartbeat_incoming = incoming;
    stream->start_reader(std::move(incoming));
    std::thread(heartbeat_loop, stream, std::move(heartbeat_incoming), last_pong, heartbeat_timing()).detach();
    return std::make_shared<WebSocketConnection>(std::move(stream), connection_number);
}

boost::system::result<void, ErrorBox> WebSocketConnection::send_text(std::string text) {
    // The caller does not wait for the write: its reply, or the end of the connection, follows.
    if (!stream_->submit({Stream::OpKind::Text, std::move(text), nullptr}))
        return fail("IO error: the connection is closed");
    return {};
}

void WebSocketConnection::shutdown() {
    logging::trace(log_target, "Shutting down WebSocket connection for SDK {}", number_text(connection_number_));
    stream_->submit({Stream::OpKind::Close, {}, nullptr});
    stream_->stop_heartbeat();
}

void stop_all_heartbeats_for_exit() {
    std::vector<std::shared_ptr<Stream>> streams;
    {
        auto& live = live_streams();
        std::lock_guard lock(live.mutex);
        for (auto& w : live.streams)
            if (auto stream = w.lock()) streams.push_back(std::move(stream));
        live.streams.clear();
    }
    for (auto& stream : streams) {
        stream->cut();
        stream->stop_heartbeat();
    }
}

}  // namespace sdk_core::transport
