#include "session/incoming_thread.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>

#include "logging/logging.hpp"
#include "logging/step_times.hpp"
#include "runtime/process_exit.hpp"
#include "schema/masked_frame.hpp"
#include "session/callback_event.hpp"
#include "session/frame_classifier.hpp"
#include "session/ws_connector.hpp"
#include "transport/connection_listener.hpp"
#include "transport/waiting_call_registry.hpp"
#include "transport/websocket_connection.hpp"

namespace sdk_core::session {

namespace {

using domain::ErrorBox;
using transport::Raw;

// A frame for the incoming-message thread, never a reply nor a frame that names a call (both were
// settled on the reader thread): its header, read there, and its body, which this thread reads.
struct ReceivedFrame {
    std::string text;
    std::variant<IncomingResult, UnreadBody> read;
};
struct ConnectionEnded {};
struct PongMissed {};

using IncomingItem = std::variant<ReceivedFrame, ConnectionEnded, PongMissed>;

std::string dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

void resolve(WaitingCallRegistry& registry, const std::string& call_id, ReplyItem item) {
    using Resolved = WaitingCallRegistry::Resolved;
    if (registry.resolve(call_id, std::move(item)) == Resolved::CallerGone)
        // The caller gave up on this reply; the other calls and the session are not its concern.
        logging::warn(log_target, "The dorvi caller registered a call but then closed its receiving channel");
}

// On the reader thread: settles a reply, or a frame that names a call, at once (one hand-over
// between threads less); false for anything else.
bool settle_on_reader_thread(WaitingCallRegistry& registry, const std::string& text,
                             std::variant<IncomingResult, UnreadBody>& read, std::int64_t read_at) {
    auto* classified_at_once = std::get_if<IncomingResult>(&read);
    if (!classified_at_once) return false;
    IncomingResult& classified = *classified_at_once;
    if (auto* message = std::get_if<IncomingMessage>(&classified)) {
        auto* response = std::get_if<MethodResponse>(message);
        if (!response) return false;
        logging::step_times::mark(logging::step_times::Step::Read, read_at);
        logging::step_times::mark(logging::step_times::Step::Classified);
        logging::debug(log_target, "[ws response body]{}", schema::FrameForLog{text});
        resolve(registry, response->call_id, Raw{std::move(response->body)});
        logging::step_times::mark(logging::step_times::Step::Resolved);
        return true;
    }
    auto& failure = std::get<IncomingFailure>(classified);
    if (!failure.call_id) return false;
    logging::debug(log_target, "[ws response body]{}", schema::FramePrefixForLog{text});
    if (failure.error.kind() == domain::SdkError::Kind::ResponseProtocalError) {
        // An HTML reply ends its call at once with an empty reply.
        resolve(registry, *failure.call_id, Raw{Json::object()});
    } else {
        // A reply that names its call but cannot be read still ends that call.
        logging::error(log_target, "Incoming message isn't recognised as event or method response: {}",
                       schema::FramePrefixForLog{text});
        resolve(registry, *failure.call_id, ErrorBox(std::move(failure.error)));
    }
    return true;
}

// A notify header, so most likely a report (for the step times of a bench build).
bool is_report(const std::variant<IncomingResult, UnreadBody>& read) {
    const auto* unread = std::get_if<UnreadBody>(&read);
    return unread && unread->header.is_object() && unread->header.contains("U");
}

class ReaderSide final : public transport::ConnectionListener {
public:
    ReaderSide(channel::Sender<IncomingItem> to_thread, std::shared_ptr<WaitingCallRegistry> registry)
        : to_thread_(std::move(to_thread)), registry_(std::move(registry)) {}

    bool frame(std::string text) override {
        const std::int64_t read_at = logging::step_times::now();
        auto read = read_header(text);
        if (settle_on_reader_thread(*registry_, text, read, read_at)) return true;
        const bool report = logging::step_times::enabled && is_report(read);
        if (report) logging::step_times::mark(logging::step_times::ReportStep::Read, read_at);
        const bool sent = to_thread_.send(ReceivedFrame{std::move(text), std::move(read)});
        if (report) logging::step_times::mark(logging::step_times::ReportStep::Queued);
        return sent;
    }
    bool pong_missed() override { return to_thread_.send(PongMissed{}); }
    bool shutdown() override { return to_thread_.send(ConnectionEnded{}); }

private:
    channel::Sender<IncomingItem> to_thread_;
    std::shared_ptr<WaitingCallRegistry> registry_;
};

template <class R>
schema::DecodeResult<R> decode_report(const Json& body) {
    if constexpr (requires { R::deserialize(body); })
        return R::deserialize(body);
    else
        return R::from_value(body);
}

template <ReportKind K>
void deliver_report(IncomingThreadSetup& s, Json body) {
    constexpr const ReportRow& row = report_row(K);
    logging::info("notify", "{}{}", row.notify_line, dump(body));
    logging::step_times::mark(logging::step_times::ReportStep::Logged);
    auto message = notify_message(body);
    auto record = decode_report<typename Report<K>::record_type>(body);
    logging::step_times::mark(logging::step_times::ReportStep::Decoded);
    if (!record) {
        // Nothing can be handed to Python for it; say so loudly and go on with the next frame. The
        // decoder's text quotes the value it met, which may be most of the body.
        logging::error(log_target, "report body does not decode: {}, body={}",
                       schema::FramePrefixForLog{record.error().message}, schema::FramePrefixForLog{dump(body)});
        return;
    }
    if (!s.callbacks.send(Report<K>{std::move(message), std::move(*record)}))
        logging::error(log_target, "{}", row.send_failure);
    logging::step_times::mark(logging::step_times::ReportStep::Delivered);
}

// deliver_report of each kind, by the kind's row.
template <std::size_t... Row>
constexpr auto report_deliverers(std::index_sequence<Row...>) {
    return std::array{&deliver_report<static_cast<ReportKind>(Row)>...};
}
constexpr auto deliverers = report_deliverers(std::make_index_sequence<report_kind_count>{});

// A frame of any size may come, wanted or not, so each is written whole at most once: reports and
// system pushes in their notify line, any other frame in the "[ws response body]" line. Every other
// line that quotes a frame, its body or a text made from them (a decoder's included) shows only its
// first KiB and its size.
bool has_notify_line(const IncomingMessage& message) {
    return std::holds_alternative<SystemPush>(message) || std::holds_alternative<PushedReport>(message);
}

// On the incoming-message thread.
void handle_frame(IncomingThreadSetup& s, ReceivedFrame frame) {
    if (logging::step_times::enabled && is_report(frame.read))
        logging::step_times::mark(logging::step_times::ReportStep::Taken);
    std::optional<IncomingResult> read_to_end;
    try {
        read_to_end = std::holds_alternative<UnreadBody>(frame.read)
                          ? read_body_after(frame.text, std::move(std::get<UnreadBody>(frame.read)))
                          : std::move(std::get<IncomingResult>(frame.read));
    } catch (const std::exception& e) {
        // As on the reader thread: a failure of our own loses this frame, not the thread. Its text
        // may quote the frame.
        logging::error(log_target, "a received frame could not be handled: {}", schema::FramePrefixForLog{e.what()});
        return;
    }
    IncomingResult& classified = *read_to_end;
    if (std::holds_alternative<IncomingFailure>(classified)) {
        // A frame that cannot be read may be garbage of any size: only its start is logged.
        logging::debug(log_target, "[ws response body]{}", schema::FramePrefixForLog{frame.text});
        logging::error(log_target, "Incoming message isn't recognised as event or method response: {}",
                       schema::FramePrefixForLog{frame.text});
        return;
    }
    auto& message = std::get<IncomingMessage>(classified);
    if (has_notify_line(message))
        logging::debug(log_target, "[ws response body]{}", schema::FramePrefixForLog{frame.text});
    else
        logging::debug(log_target, "[ws response body]{}", schema::FrameForLog{frame.text});
    std::visit(
        [&](auto&& m) {
            using M = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<M, MethodResponse>) {
                resolve(*s.registry, m.call_id, Raw{std::move(m.body)});  // settled on the reader thread
            } else if constexpr (std::is_same_v<M, SystemPush>) {
                const std::string body = dump(m.body);
                logging::info("notify", "[notify] systen body={}", body);
                logging::warn(log_target, "[ws system body]{}", schema::FramePrefixForLog{body});
            } else if constexpr (std::is_same_v<M, PushedReport>) {
                deliverers[static_cast<std::size_t>(m.kind)](s, std::move(m.body));
            } else if constexpr (std::is_same_v<M, CalendarPush>) {
                // Nothing reads calendars.
            } else if constexpr (std::is_same_v<M, UnhandledNotify>) {
                logging::error(log_target, "notify else {}, need to handle", schema::FramePrefixForLog{dump(m.body)});
            } else {
                logging::error(log_target, "ws else body = {}", schema::FramePrefixForLog{dump(m.body)});
            }
        },
        std::move(message));
}

void handle_incoming_messages(IncomingThreadSetup s, channel::Receiver<IncomingItem> incoming) {
    logging::trace(log_target, "Inside handle_incoming_messages thread");
    const std::string number = transport::number_text(s.connection_number);
    for (;;) {
        if (runtime::exiting()) break;  // frames still queued are of no use to a process that ends
        channel::RecvError why{};
        if (s.shutdown.try_recv(&why) || why == channel::RecvError::Disconnected) {
            logging::info(log_target, "Transport incoming message loop received shutdown message");
            break;
        }
        auto item = incoming.recv_until(std::chrono::steady_clock::now() + s.idle_wait, &why);
        if (!item) {
            if (why == channel::RecvError::Timeout)
                logging::error(log_target, "Transport loop got a timeout while listening for messages (Chrome #{})",
                               number);
            else
                logging::error(log_target, "Transport loop got disconnected from WS's sender (Chrome #{})", number);
            break;
        }
        if (std::holds_alternative<ConnectionEnded>(*item)) {
            logging::info(log_target, "Received shutdown message inner");
            break;
        }
        if (std::holds_alternative<PongMissed>(*item)) {
            if (!s.events.send(SdkEvent::pong_missed())) logging::error(log_target, "Pong missed event send error");
            continue;
        }
        handle_frame(s, std::move(std::get<ReceivedFrame>(*item)));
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

struct IncomingMessages::Parts {
    std::shared_ptr<ReaderSide> reader_side;
    channel::Receiver<IncomingItem> incoming;
};

IncomingMessages::IncomingMessages(std::shared_ptr<WaitingCallRegistry> registry) : parts_(std::make_shared<Parts>()) {
    auto [sender, receiver] = channel::make_channel<IncomingItem>();
    parts_->reader_side = std::make_shared<ReaderSide>(std::move(sender), std::move(registry));
    parts_->incoming = std::move(receiver);
}

std::shared_ptr<transport::ConnectionListener> IncomingMessages::listener() const { return parts_->reader_side; }

void IncomingMessages::start_thread(IncomingThreadSetup setup) {
    // The reader and heartbeat threads hold the listener now; the sending end goes with them.
    parts_->reader_side.reset();
    runtime::start_counted_thread(handle_incoming_messages, std::move(setup), std::move(parts_->incoming));
}

}  // namespace sdk_core::session
