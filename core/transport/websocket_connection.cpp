// The life of one connection apart from its stream: the heartbeat thread, sending, shutting down,
// and cutting every connection when the process ends.
#include "transport/websocket_connection.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "logging/logging.hpp"
#include "runtime/process_exit.hpp"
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
LiveStreams& live_streams();

void hold_streams_for_fork() {
    live_streams().mutex.lock();
    timing_mutex.lock();
}
void release_streams_after_fork() {
    timing_mutex.unlock();
    live_streams().mutex.unlock();
}
// The parent's streams are the parent's: the child's end must not cut them, which would end the
// parent's connections (a shutdown acts on the socket both processes share).
void forget_streams_in_child() {
    live_streams().streams.clear();
    release_streams_after_fork();
}

// Never destroyed: threads may use it while static objects are torn down.
LiveStreams& live_streams() {
    static auto* const live = new LiveStreams;
    return *live;
}
// Made when the program or module is loaded, before any thread of ours can first reach it.
const bool live_streams_made_at_load = (live_streams(), runtime::on_exit(stop_all_heartbeats_for_exit), true);

ErrorBox fail(std::string text) { return ErrorBox(domain::LibraryError{std::move(text), {}}); }

void heartbeat_loop(std::shared_ptr<Stream> stream, std::shared_ptr<ConnectionListener> listener,
                    HeartbeatTiming timing) {
    bool missed_before = false;
    for (;;) {
        if (!stream->heartbeat_wait(std::chrono::milliseconds::zero())) {
            // At the end of the process nothing is logged any more.
            if (!runtime::exiting()) logging::info(log_target, "====stop ping pong schedule====");
            return;
        }
        // A failed ping is ignored: its missing pong counts as a miss.
        stream->ping();
        const std::int64_t ping_time = utc_seconds();
        if (!stream->heartbeat_wait(timing.pong_wait)) continue;
        if (stream->last_pong.load() >= ping_time) {
            missed_before = false;
        } else {
            if (!listener->pong_missed())
                logging::warn(log_target, "Couldn't send message to transport loop telling it pong missed");
            if (missed_before) {
                logging::warn(log_target, "decide to be disconnect");
                if (!listener->shutdown())
                    logging::warn(log_target, "Couldn't send message to transport loop telling it to shut down");
                return;
            }
            missed_before = true;
        }
        stream->heartbeat_wait(timing.rest);
    }
}

// Microseconds from the environment, 0 (no spin) to 10 ms; `otherwise` when unset.
std::chrono::microseconds spin_from_environment(const char* name, long otherwise) {
    const char* text = std::getenv(name);
    return std::chrono::microseconds(text ? std::clamp(std::strtol(text, nullptr, 10), 0L, 10'000L) : otherwise);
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

std::chrono::milliseconds close_limit_from_environment() {
    if (const char* text = std::getenv("QEV_TEST_CLOSE_MS")) {
        long limit = 0;
        if (std::sscanf(text, "%ld", &limit) == 1 && limit > 0) return std::chrono::milliseconds(limit);
    }
    return std::chrono::seconds(3);
}

// Read from the environment when the program or module is loaded: before any thread of ours may
// read them, and before another thread's setenv could race the read.
const HeartbeatTiming timing_set_by_environment = timing_from_environment();
const std::chrono::milliseconds close_limit = close_limit_from_environment();
// An idle core sleeps deeply and wakes slowly: for a reply due within a round trip, staying awake
// after a write halves the SDK's own share of a call (bench/README.md).
const std::chrono::microseconds io_spin = spin_from_environment("QEV_IO_SPIN_US", 200);
const std::chrono::microseconds caller_spin = spin_from_environment("QEV_CALLER_SPIN_US", 0);

}  // namespace

const runtime::ForkSteps live_connections_fork_steps{&hold_streams_for_fork, &release_streams_after_fork,
                                                     &forget_streams_in_child};

// ---- the connection ----

HeartbeatTiming heartbeat_timing() {
    std::lock_guard lock(timing_mutex);
    return timing_override ? *timing_override : timing_set_by_environment;
}

std::chrono::milliseconds close_time_limit() { return close_limit; }

std::chrono::microseconds io_reply_spin() { return io_spin; }

std::chrono::microseconds caller_reply_spin() { return caller_spin; }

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
    const ServiceUrl& url, std::optional<std::uint32_t> connection_number,
    std::shared_ptr<ConnectionListener> listener) {
    auto opened = open_stream(url);
    if (!opened) return opened.error();
    std::shared_ptr<Stream> stream = std::move(*opened);
    stream->connection_number = connection_number;
    stream->last_pong.store(utc_seconds());
    {
        auto& live = live_streams();
        std::lock_guard lock(live.mutex);
        std::erase_if(live.streams, [](const std::weak_ptr<Stream>& w) { return w.expired(); });
        live.streams.push_back(stream);
    }
    stream->start_reader(listener);
    runtime::start_counted_thread(heartbeat_loop, stream, std::move(listener), heartbeat_timing());
    return std::make_shared<WebSocketConnection>(std::move(stream), connection_number);
}

boost::system::result<void, ErrorBox> WebSocketConnection::send_text(std::string text) {
    // The caller does not wait for the write: its reply, or the end of the connection, follows.
    if (!stream_->write_text(std::move(text))) return fail("IO error: the connection is closed");
    return {};
}

void WebSocketConnection::shutdown() {
    logging::trace(log_target, "Shutting down WebSocket connection for SDK {}", number_text(connection_number_));
    stream_->close();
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
