#include "session/ws_connector.hpp"

#include <any>
#include <thread>
#include <vector>

#include "clock/clock.hpp"
#include "domain/reply_status.hpp"
#include "logging/logging.hpp"
#include "runtime/process_exit.hpp"
#include "schema/masked_frame.hpp"
#include "session/incoming.hpp"
#include "session/method_call_header.hpp"

namespace sdk_core::session {

namespace {

using domain::ErrorBox;
using transport::Raw;
using transport::WebSocketConnection;
using ShutdownReceiver = channel::Receiver<std::monostate>;

std::string dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// The first `n` characters (code points) of a UTF-8 text.
std::string first_chars(const std::string& text, std::size_t n) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (chars == n) return text.substr(0, i);
            ++chars;
        }
    }
    return text;
}

template <class R>
schema::DecodeResult<R> decode_report(const Json& body) {
    if constexpr (requires { R::deserialize(body); })
        return R::deserialize(body);
    else
        return R::from_value(body);
}

struct IncomingState {
    ShutdownReceiver shutdown;
    transport::IncomingReceiver incoming;
    EventSender events;
    CallbackSender callbacks;
    std::optional<std::uint32_t> connection_number;
    Duration call_timeout;
    std::shared_ptr<WaitingCallRegistry> registry;
    std::shared_ptr<WebSocketConnection> connection;
    std::shared_ptr<std::atomic<bool>> connected;
};

template <class ReportT>
void deliver_report(IncomingState& s, Json body, std::string_view tag, std::string_view send_error) {
    logging::info("notify", "{}{}", tag, dump(body));
    auto message = notify_message(body);
    auto record = decode_report<typename ReportT::record_type>(body);
    if (!record) {
        // Nothing can be handed to Python for it; say so loudly and go on with the next frame.
        logging::error(log_target, "report body does not decode: {}, body={}", record.error().message,
                       schema::FramePrefixForLog{dump(body)});
        return;
    }
    if (!s.callbacks.send(ReportT{std::move(message), std::move(*record)})) logging::error(log_target, "{}", send_error);
}

void resolve(WaitingCallRegistry& registry, const std::string& call_id, ReplyItem item) {
    using Resolved = WaitingCallRegistry::Resolved;
    if (registry.resolve(call_id, std::move(item)) == Resolved::CallerGone)
        // The caller gave up on this reply; the other calls and the session are not its concern.
        logging::warn(log_target, "The dorvi caller registered a call but then closed its receiving channel");
}

void handle_text(IncomingState& s, std::string text, std::any pre_parsed) {
    auto* already = std::any_cast<IncomingResult>(&pre_parsed);
    auto parsed = already ? std::move(*already) : parse_incoming_message(text);
    if (auto* failure = std::get_if<IncomingFailure>(&parsed)) {
        // A frame that cannot be read may be garbage of any size: only its start is logged.
        logging::debug(log_target, "[ws response body]{}", schema::FramePrefixForLog{text});
        if (failure->error.kind() == domain::SdkError::Kind::ResponseProtocalError) {
            resolve(*s.registry, *failure->call_id, Raw{Json::object()});
            return;
        }
        logging::error(log_target, "Incoming message isn't recognised as event or method response: {}",
                       schema::FramePrefixForLog{text});
        // A reply that names its call but cannot be read still ends that call.
        if (failure->call_id) resolve(*s.registry, *failure->call_id, ErrorBox(std::move(failure->error)));
        return;
    }
    logging::debug(log_target, "[ws response body]{}", schema::FrameForLog{text});
    std::visit(
        [&](auto&& m) {
            using M = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<M, MethodResponse>) {
                resolve(*s.registry, m.call_id, Raw{std::move(m.body)});
            } else if constexpr (std::is_same_v<M, SystemPush>) {
                const std::string body = dump(m.body);
                logging::info("notify", "[notify] systen body={}", body);
                logging::warn(log_target, "[ws system body]{}", body);
            } else if constexpr (std::is_same_v<M, StockOrder>) {
                deliver_report<OrderReport>(s, std::move(m.body), "[notify] body=", "send order response error");
            } else if constexpr (std::is_same_v<M, StockOrderChanged>) {
                deliver_report<OrderChangedReport>(s, std::move(m.body),
                                                   "[notify order_change] body=", "send order response error");
            } else if constexpr (std::is_same_v<M, StockFilled>) {
                deliver_report<FilledReport>(s, std::move(m.body),
                                             "[notify filled] body=", "send filled response error");
            } else if constexpr (std::is_same_v<M, FutoptOrder>) {
                deliver_report<FutoptOrderReport>(s, std::move(m.body), "[notify] body=", "send order response error");
            } else if constexpr (std::is_same_v<M, FutoptOrderChanged>) {
                deliver_report<FutoptOrderChangedReport>(s, std::move(m.body),
                                                         "[notify order_change] body=", "send order response error");
            } else if constexpr (std::is_same_v<M, FutoptFilled>) {
                deliver_report<FutoptFilledReport>(s, std::move(m.body),
                                                   "[notify filled] body=", "send filled response error");
            } else if constexpr (std::is_same_v<M, CalendarPush>) {
                // Nothing reads calendars.
            } else if constexpr (std::is_same_v<M, UnhandledNotify>) {
                logging::error(log_target, "notify else {}, need to handle", dump(m.body));
            } else {
                logging::error(log_target, "ws else body = {}", dump(m.body));
            }
        },
        std::move(std::get<IncomingMessage>(parsed)));
}

// On the reader thread: a reply goes straight to its waiting call; anything else is left for the
// incoming-message thread, in arrival order.
bool resolve_reply_inline(WaitingCallRegistry& registry, std::string& text, std::any& pre_parsed) {
    auto parsed = parse_incoming_message(text);
    if (auto* message = std::get_if<IncomingMessage>(&parsed)) {
        auto* response = std::get_if<MethodResponse>(message);
        if (!response) {
            pre_parsed = std::move(parsed);
            return false;
        }
        logging::debug(log_target, "[ws response body]{}", schema::FrameForLog{text});
        resolve(registry, response->call_id, Raw{std::move(response->body)});
        return true;
    }
    auto& failure = std::get<IncomingFailure>(parsed);
    if (!failure.call_id) {
        pre_parsed = std::move(parsed);
        return false;
    }
    logging::debug(log_target, "[ws response body]{}", schema::FramePrefixForLog{text});
    if (failure.error.kind() == domain::SdkError::Kind::ResponseProtocalError) {
        resolve(registry, *failure.call_id, Raw{Json::object()});
    } else {
        logging::error(log_target, "Incoming message isn't recognised as event or method response: {}",
                       schema::FramePrefixForLog{text});
        resolve(registry, *failure.call_id, ErrorBox(std::move(failure.error)));
    }
    return true;
}

void handle_incoming_messages(IncomingState s) {
    runtime::ThreadScope running;
    logging::trace(log_target, "Inside handle_incoming_messages thread");
    const std::string number = transport::number_text(s.connection_number);
    for (;;) {
        if (runtime::exiting()) break;  // frames still queued are of no use to a process that ends
        channel::RecvError why{};
        if (s.shutdown.try_recv(&why) || why == channel::RecvError::Disconnected) {
            logging::info(log_target, "Transport incoming message loop received shutdown message");
            break;
        }
        auto item = s.incoming.recv_until(std::chrono::steady_clock::now() + s.call_timeout, &why);
        if (!item) {
            if (why == channel::RecvError::Timeout)
                logging::error(log_target, "Transport loop got a timeout while listening for messages (Chrome #{})", number);
            else
                logging::error(log_target, "Transport loop got disconnected from WS's sender (Chrome #{})", number);
            break;
        }
        if (std::holds_alternative<transport::ShutdownMessage>(*item)) {
            logging::info(log_target, "Received shutdown message inner");
            break;
        }
        if (std::holds_alternative<transport::PongMissedMessage>(*item)) {
            if (!s.events.send(SdkEvent::pong_missed())) logging::error(log_target, "Pong missed event send error");
            continue;
        }
        auto& message = std::get<transport::TextMessage>(*item);
        handle_text(s, std::move(message.text), std::move(message.parsed));
    }
    logging::info(log_target, "Shutting down message handling loop, send event to handler");
    s.connection->shutdown();
    // The waiting calls hear of the end before `connected` drops, so that a login that connects
    // again in between never has its new calls told that their connection closed.
    s.registry->cancel_all();
    s.connected->store(false);
    if (!s.events.send(SdkEvent::disconnect())) logging::error(log_target, "disconnect event send error");
}

}  // namespace

// ---- waiting ----

std::variant<ReplyItem, domain::Timeout> wait_for_reply(ReplyReceiver& receiver, Duration limit, Duration poll) {
    const auto start = clock::monotonic_now();
    for (;;) {
        channel::RecvError why{};
        if (auto item = receiver.try_recv(&why)) return std::move(*item);
        // No sending end and nothing queued: the reply can never come.
        if (why == channel::RecvError::Disconnected) return ReplyItem(ErrorBox(domain::ConnectionClosed{}));
        const auto elapsed = clock::monotonic_now() - start;
        if (elapsed > limit) return domain::Timeout{};
        // Sleep until the reply arrives, at most one poll interval.
        const auto remaining = limit - elapsed;
        const auto nap = std::min<Duration>(poll, remaining + std::chrono::nanoseconds(1));
        if (auto item = receiver.recv_for(nap, &why)) return std::move(*item);
    }
}

boost::system::result<Json, ErrorBox> wait_order_reply(ReplyReceiver receiver) {
    auto outcome = wait_for_reply(receiver, default_call_timeout, poll_interval);
    if (std::holds_alternative<domain::Timeout>(outcome)) return ErrorBox(domain::Timeout{});
    auto& item = std::get<ReplyItem>(outcome);
    if (auto* failure = std::get_if<ErrorBox>(&item)) return std::move(*failure);
    auto checked = domain::check_response(std::move(std::get<Raw>(item).value));
    if (!checked) return ErrorBox(checked.error());
    return boost::system::result<Json, ErrorBox>(boost::system::in_place_value, std::move(*checked));
}

std::optional<std::string> notify_message(const Json& body) {
    std::optional<std::string> message;
    if (body.is_object()) {
        auto text_of = [&](const char* key) -> const std::string* {
            auto it = body.find(key);
            return it != body.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
        };
        const std::string* bracket = text_of("txen");
        if (!bracket) bracket = text_of("tten");
        if (bracket) {
            const std::string* trailing = text_of("txec");
            if (!trailing) trailing = text_of("ttec");
            message = "[" + *bracket + "]" + (trailing ? *trailing : std::string{});
        }
        if (const std::string* check = text_of("ttck"); check && *check == "9090")
            message = "交易所穩定價格機制啟動，剩餘口數已取消";
    }
    return message;
}

// ---- the connector ----

WsConnector::WsConnector(boost::urls::url url, std::optional<std::uint32_t> connection_number, Duration call_timeout,
                         CallbackSender callback_sender, EventSender event_sender)
    : callback_sender_(std::move(callback_sender)),
      event_sender_(std::move(event_sender)),
      url_(std::move(url)),
      connection_number_(connection_number),
      call_timeout_(call_timeout) {}

WsConnector::~WsConnector() {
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
    auto [incoming_sender, incoming_receiver] = channel::make_channel<transport::TransportMessage>();
    auto [shutdown_sender, shutdown_receiver] = channel::make_channel<std::monostate>(100);
    auto opened = WebSocketConnection::connect(
        url_, connection_number_, std::move(incoming_sender),
        [registry = registry_](std::string& text, std::any& parsed) {
            return resolve_reply_inline(*registry, text, parsed);
        });
    if (!opened) return opened.error();
    if (!event_sender_.send(SdkEvent::connected())) logging::error(log_target, "send ws connected info error");
    connected_->store(true);
    connection_ = std::move(*opened);
    {
        std::lock_guard lock(*shutdown_sender_mutex_);
        shutdown_sender_ = std::move(shutdown_sender);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    logging::trace(log_target, "Starting handle_incoming_messages");
    std::thread(handle_incoming_messages,
                IncomingState{std::move(shutdown_receiver), std::move(incoming_receiver), event_sender_, callback_sender_,
                              connection_number_, call_timeout_, registry_, connection_, connected_})
        .detach();
    return true;
}

void WsConnector::disconnect() {
    if (connection_) connection_->shutdown();
    std::lock_guard lock(*shutdown_sender_mutex_);
    if (shutdown_sender_) shutdown_sender_->send(std::monostate{});
}

std::uint32_t WsConnector::next_call_id() { return call_id_counter_->fetch_add(1); }

void WsConnector::sign_request(Json& body) const {
    if (!certificate_ || !body.is_object()) return;
    std::string fields;
    std::string values;
    bool first = true;
    for (auto it = body.begin(); it != body.end(); ++it) {
        if (!first) {
            fields += ',';
            values += ',';
        }
        first = false;
        fields += it.key();
        values += it->is_string() ? it->get_ref<const std::string&>() : dump(*it);
    }
    body["_sigs"] = certificate_->serial_text();
    body["_sigf"] = std::move(fields);
    body["_sign"] = certificate_->sign(values);
}

boost::system::result<ReplyReceiver, ErrorBox> WsConnector::register_and_send(
    const std::string& call_id, Json& body, std::string_view oprn, std::string_view intf, bool sign,
    std::span<const std::string_view> secret_keys) {
    if (sign) sign_request(body);
    const std::string header = header_json(call_id, oprn, intf);
    std::string frame = header + dump(body);
    if (logging::enabled(logging::Level::Debug)) {
        if (secret_keys.empty()) {
            logging::debug(log_target, "[method call] = {}", frame);
        } else {
            // Passwords never reach a log file.
            std::vector<Json::json_pointer> secrets;
            for (auto key : secret_keys) secrets.emplace_back("/" + std::string(key));
            logging::debug(log_target, "[method call] = {}{}", header, schema::masked_dump(body, secrets));
        }
    }
    ReplyReceiver receiver = registry_->register_call(call_id);
    if (!connection_) {
        registry_->deregister(call_id);
        return ErrorBox(domain::ConnectionClosed{});
    }
    if (auto sent = connection_->send_text(std::move(frame)); !sent) {
        registry_->deregister(call_id);
        return sent.error();
    }
    return receiver;
}

boost::system::result<ReplyReceiver, ErrorBox> WsConnector::send_only(std::string call_id, Json body,
                                                                      std::string_view oprn, std::string_view intf) {
    return register_and_send(call_id, body, oprn, intf, true, {});
}

boost::system::result<Json, ErrorBox> WsConnector::blocking_call(std::string call_id, Json body,
                                                                 const std::function<std::string()>& debug_text,
                                                                 std::string_view oprn, std::string_view intf,
                                                                 bool sign,
                                                                 std::span<const std::string_view> secret_keys) {
    auto sent = register_and_send(call_id, body, oprn, intf, sign, secret_keys);
    if (!sent) return sent.error();
    ReplyReceiver receiver = std::move(*sent);
    logging::trace(log_target, "sent method call to browser via websocket");
    const bool tracing = logging::enabled(logging::Level::Trace);
    const std::string debug = tracing ? debug_text() : std::string{};
    if (tracing) logging::trace(log_target, "waiting for response from call registry: {} {}", call_id, first_chars(debug, 400));
    auto outcome = wait_for_reply(receiver, blocking_timeout_, poll_interval);
    if (std::holds_alternative<domain::Timeout>(outcome)) {
        // Nobody will read a late reply: forget the call now.
        registry_->deregister(call_id);
        return ErrorBox(domain::Timeout{});
    }
    if (tracing) logging::trace(log_target, "received response for: {} {}", call_id, debug);
    auto& item = std::get<ReplyItem>(outcome);
    if (auto* failure = std::get_if<ErrorBox>(&item)) return std::move(*failure);
    auto checked = domain::check_response(std::move(std::get<Raw>(item).value));
    if (!checked) return ErrorBox(checked.error());
    return boost::system::result<Json, ErrorBox>(boost::system::in_place_value, std::move(*checked));
}

}  // namespace sdk_core::session
