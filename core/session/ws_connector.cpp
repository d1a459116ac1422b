/*
 * Sends requests over the WebSocket connection and waits for their replies. A call is signed if
 * asked, framed behind a header, registered by call id in the shared registry and sent.
 * wait_for_reply then spins briefly, one thread at a time, and polls until a reply, a closed
 * channel or the time limit. connect opens the connection and starts the incoming-message thread,
 * which shares the registry, connection and connected flag. That thread holds the receiving end of
 * the shutdown channel that disconnect signals.
 */
#include "session/ws_connector.hpp"

#include <atomic>
#include <thread>
#include <vector>

#include "cert/cert.hpp"
#include "clock/clock.hpp"
#include "domain/reply_status.hpp"
#include "logging/logging.hpp"
#include "logging/step_times.hpp"
#include "schema/masked_frame.hpp"
#include "schema/utf8_text.hpp"
#include "session/callback_event.hpp"
#include "session/incoming_thread.hpp"
#include "session/method_call_header.hpp"
#include "transport/websocket_connection.hpp"

namespace sdk_core::session {

namespace {

using domain::ErrorBox;
using transport::Raw;
namespace step_times = logging::step_times;
using transport::WebSocketConnection;

// Compact text; invalid UTF-8 is replaced instead of making dump throw.
std::string dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Held as a tick count, so set_order_call_timeout and wait_order_reply share it without a lock; a
// change affects only waits that start after it.
std::atomic<Duration::rep> order_wait_limit{order_call_timeout.count()};

// Set while a waiting thread spins; one at a time.
std::atomic_flag spinner_busy = ATOMIC_FLAG_INIT;

// A spin-wait hint to the processor; on other architectures the spin runs without one.
inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

}  // namespace

// ---- waiting ----

std::variant<ReplyItem, domain::Timeout> wait_for_reply(ReplyReceiver& receiver, Duration limit, Duration poll,
                                                        Duration spin) {
    const auto start = clock::monotonic_now();
    // Only the thread that sets the flag spins; a concurrent waiter goes straight to polling.
    if (spin > Duration::zero() && !spinner_busy.test_and_set(std::memory_order_acquire)) {
        std::optional<ReplyItem> item;
        channel::RecvError why{};
        // The spin never outlasts the whole limit: with a spin of 50 µs and a limit of 20 µs it
        // stops after 20 µs.
        const auto spin_end = std::chrono::steady_clock::now() + std::min(spin, limit);
        do {
            item = receiver.try_recv(&why);
            // A closed channel also ends the spin; the loop below then reports it as
            // ConnectionClosed.
            if (item || why == channel::RecvError::Disconnected) break;
            cpu_relax();
        } while (std::chrono::steady_clock::now() < spin_end);
        spinner_busy.clear(std::memory_order_release);
        if (item) return std::move(*item);
    }
    for (;;) {
        channel::RecvError why{};
        if (auto item = receiver.try_recv(&why)) return std::move(*item);
        // No sending end and nothing queued: the reply can never come.
        if (why == channel::RecvError::Disconnected) return ReplyItem(ErrorBox(domain::ConnectionClosed{}));
        const auto elapsed = clock::monotonic_now() - start;
        if (elapsed > limit) return domain::Timeout{};
        // Sleep until the reply arrives, at most one poll interval.
        const auto remaining = limit - elapsed;
        // The extra nanosecond lets the last nap end past the limit, so the next check times out
        // rather than looping with a zero wait. Example: limit 100 ms, poll 10 ms, 95 ms elapsed
        // gives a nap of 5 ms plus 1 ns.
        const auto nap = std::min<Duration>(poll, remaining + std::chrono::nanoseconds(1));
        // A nap ended by a closed channel returns nothing; the next pass's try_recv reports it.
        if (auto item = receiver.recv_for(nap, &why)) return std::move(*item);
    }
}

void set_order_call_timeout(Duration limit) { order_wait_limit.store(limit.count()); }

boost::system::result<Json, ErrorBox> wait_order_reply(ReplyReceiver receiver) {
    auto outcome =
        wait_for_reply(receiver, Duration(order_wait_limit.load()), poll_interval, transport::caller_reply_spin());
    step_times::mark(step_times::Step::Woken);
    if (std::holds_alternative<domain::Timeout>(outcome)) {
        receiver.abandon();
        return ErrorBox(domain::Timeout{});
    }
    auto& item = std::get<ReplyItem>(outcome);
    // A failure delivered in place of a reply, such as the connection closing, passes through
    // unchanged.
    if (auto* failure = std::get_if<ErrorBox>(&item)) return std::move(*failure);
    // domain::check_response decides whether the raw reply counts as success; if not, its error is
    // returned.
    auto checked = domain::check_response(std::move(std::get<Raw>(item).value));
    step_times::mark(step_times::Step::Checked);
    if (!checked) return ErrorBox(checked.error());
    return boost::system::result<Json, ErrorBox>(boost::system::in_place_value, std::move(*checked));
}

// ---- the connector ----

WsConnector::WsConnector(transport::ServiceUrl url, std::optional<std::uint32_t> connection_number,
                         Duration call_timeout, CallbackSender callback_sender, EventSender event_sender)
    : callback_sender_(std::move(callback_sender)),
      event_sender_(std::move(event_sender)),
      url_(std::move(url)),
      connection_number_(connection_number),
      call_timeout_(call_timeout) {}

WsConnector::~WsConnector() {
    // Disconnect comes first: it signals the incoming thread through shutdown_sender_, which is
    // released only at the end.
    disconnect();
    logging::info(log_target, "dropping dorvi websocket connector");
    certificate_.reset();
    connected_.reset();
    connection_.reset();
    registry_.reset();
    call_id_counter_.reset();
    shutdown_sender_.reset();
}

boost::system::result<bool, ErrorBox> WsConnector::connect() {
    // A process that is ending opens no new connection.
    if (runtime::exiting()) return ErrorBox(domain::ConnectionClosed{});
    IncomingMessages incoming(registry_);
    auto [shutdown_sender, shutdown_receiver] = channel::make_channel<std::monostate>(100);
    auto opened = WebSocketConnection::connect(url_, connection_number_, incoming.listener());
    if (!opened) return opened.error();
    // A failed send is only logged; the connection stays open.
    if (!event_sender_.send(SdkEvent::connected())) logging::error(log_target, "send ws connected info error");
    registry_->reopen();  // closed by the end of the last connection, whose calls have all failed
    connected_->store(true);
    connection_ = std::move(*opened);
    {
        // Under the same mutex as disconnect, which may run on another thread and read
        // shutdown_sender_.
        std::lock_guard lock(*shutdown_sender_mutex_);
        shutdown_sender_ = std::move(shutdown_sender);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    logging::trace(log_target, "Starting handle_incoming_messages");
    incoming.start_thread(IncomingThreadSetup{std::move(shutdown_receiver), event_sender_, callback_sender_,
                                              connection_number_, call_timeout_, registry_, connection_, connected_});
    // Success is always true; every failure comes back as an error.
    return true;
}

void WsConnector::disconnect() {
    // Works before any connect: without a connection or a shutdown sender each step is skipped.
    // The send's result is not checked.
    if (connection_) connection_->shutdown();
    std::lock_guard lock(*shutdown_sender_mutex_);
    if (shutdown_sender_) shutdown_sender_->send(std::monostate{});
}

// fetch_add returns the value before the increment, so ids count up from the counter's start and
// wrap after the largest uint32.
std::uint32_t WsConnector::next_call_id() { return call_id_counter_->fetch_add(1); }

void WsConnector::sign_request(Json& body) const {
    if (!certificate_ || !body.is_object()) return;
    std::string fields;
    std::string values;
    bool first = true;
    // Keys and values are joined in the body's own iteration order, so the field list and the
    // signed text line up. Example: {"a":"x","b":1} gives fields "a,b" and signed text "x,1".
    for (auto it = body.begin(); it != body.end(); ++it) {
        if (!first) {
            fields += ',';
            values += ',';
        }
        first = false;
        fields += it.key();
        // Strings go in bare, without quotes; any other value goes in as compact JSON.
        values += it->is_string() ? it->get_ref<const std::string&>() : dump(*it);
    }
    // Added after the loop, so these three fields are not part of what is signed.
    body["_sigs"] = certificate_->serial_text();
    body["_sigf"] = std::move(fields);
    body["_sign"] = certificate_->sign(values);
}

boost::system::result<ReplyReceiver, ErrorBox> WsConnector::register_and_send(
    const std::string& call_id, Json& body, std::string_view oprn, std::string_view intf, bool sign,
    std::span<const std::string_view> secret_keys) {
    // Signed before framing, so the signature fields are in the sent body.
    if (sign) sign_request(body);
    const std::string header = header_json(call_id, oprn, intf);
    std::string frame = header + dump(body);
    if (logging::enabled(logging::Level::Debug)) {
        if (secret_keys.empty()) {
            logging::debug(log_target, "[method call] = {}", frame);
        } else {
            // Passwords never reach a log file.
            std::vector<Json::json_pointer> secrets;
            // Each key becomes a pointer to a top-level member: "password" masks /password only,
            // not nested members.
            for (auto key : secret_keys) secrets.emplace_back("/" + std::string(key));
            logging::debug(log_target, "[method call] = {}{}", header, schema::masked_dump(body, secrets));
        }
    }
    step_times::mark(step_times::Step::Framed);
    // Refused once the connection's end has failed every waiting call: its reply could never come.
    std::optional<ReplyReceiver> receiver = registry_->register_call(call_id);
    if (!receiver) return ErrorBox(domain::ConnectionClosed{});
    // Every failure after registration deregisters the call, so no entry is left waiting for a
    // reply that cannot come.
    if (!connection_) {
        registry_->deregister(call_id);
        return ErrorBox(domain::ConnectionClosed{});
    }
    // Stamped before the hand-over: the io thread may start on the frame before send_text returns.
    step_times::mark(step_times::Step::HandedOver);
    // Sent only after registration, so a reply the incoming thread reads at once already finds its
    // receiver.
    if (auto sent = connection_->send_text(std::move(frame)); !sent) {
        registry_->deregister(call_id);
        return sent.error();
    }
    return std::move(*receiver);
}

boost::system::result<ReplyReceiver, ErrorBox> WsConnector::send_only(std::string call_id, Json body,
                                                                      std::string_view oprn, std::string_view intf) {
    // Always signed and never masked in the debug log; the caller waits on the returned receiver
    // itself.
    return register_and_send(call_id, body, oprn, intf, true, {});
}

boost::system::result<Json, ErrorBox> WsConnector::blocking_call(std::string call_id, Json body,
                                                                 const std::function<std::string()>& debug_text,
                                                                 std::string_view oprn, std::string_view intf,
                                                                 bool sign,
                                                                 std::span<const std::string_view> secret_keys) {
    // The limit in force when the call is made: one set while the call is on its way is for later calls.
    const Duration time_limit(blocking_timeout_.load());
    auto sent = register_and_send(call_id, body, oprn, intf, sign, secret_keys);
    if (!sent) return sent.error();
    ReplyReceiver receiver = std::move(*sent);
    logging::trace(log_target, "sent method call to browser via websocket");
    const bool tracing = logging::enabled(logging::Level::Trace);
    // The debug text is built only when trace logging is on.
    const std::string debug = tracing ? debug_text() : std::string{};
    if (tracing)
        logging::trace(log_target, "waiting for response from call registry: {} {}", call_id,
                       schema::first_characters(debug, 400));
    auto outcome = wait_for_reply(receiver, time_limit, poll_interval, transport::caller_reply_spin());
    step_times::mark(step_times::Step::Woken);
    if (std::holds_alternative<domain::Timeout>(outcome)) {
        // Nobody will read a late reply: forget the call now.
        receiver.abandon();
        return ErrorBox(domain::Timeout{});
    }
    if (tracing) logging::trace(log_target, "received response for: {} {}", call_id, debug);
    auto& item = std::get<ReplyItem>(outcome);
    if (auto* failure = std::get_if<ErrorBox>(&item)) return std::move(*failure);
    // Judged by domain::check_response, as in wait_order_reply.
    auto checked = domain::check_response(std::move(std::get<Raw>(item).value));
    step_times::mark(step_times::Step::Checked);
    if (!checked) return ErrorBox(checked.error());
    return boost::system::result<Json, ErrorBox>(boost::system::in_place_value, std::move(*checked));
}

}  // namespace sdk_core::session
