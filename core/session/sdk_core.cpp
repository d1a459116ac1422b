/*
 * Creates the core, runs its event listener and implements CoreMutex. create builds the connector
 * around one end of a fresh event channel and connects. Only then does it start event_listener on
 * the other end, so the connected event sent during connect waits in the channel until the
 * listener reads it. The listener holds the stop flag, receiver, receiver mutex and logged_in flag
 * through shared pointers, so they outlive the core. The core's destructor only raises the stop
 * flag. CoreMutex counts waiting threads and the times the core is taken, so that hand_over can
 * yield to a waiter.
 */
#include "session/sdk_core.hpp"

#include <thread>

#include "logging/logging.hpp"
#include "runtime/process_exit.hpp"
#include "session/callback_event.hpp"
#include "session/ws_connector.hpp"
#include "transport/service_url.hpp"

namespace sdk_core::session {

using domain::ErrorBox;

void CoreMutex::lock() {
    // Counted before blocking, so a holder calling waited_for() sees this thread even while it
    // sleeps in mutex_.lock().
    waiting_.fetch_add(1);
    mutex_.lock();
    waiting_.fetch_sub(1);
    taken();
}

bool CoreMutex::try_lock() {
    // A try is never counted as waiting, so a hand_over never waits for it.
    if (!mutex_.try_lock()) return false;
    taken();
    return true;
}

void CoreMutex::unlock() { mutex_.unlock(); }

void CoreMutex::taken() {
    // Every successful take, by lock or try_lock, moves turns_ on; hand_over waits for exactly
    // this change.
    turns_.fetch_add(1);
    turns_.notify_all();  // wakes a hand_over() waiting for this turn; cheap when none waits
}

void CoreMutex::hand_over() {
    const unsigned turn = turns_.load();  // cannot change while the caller holds the core
    const bool someone_waits = waited_for();
    mutex_.unlock();
    // Waits only if a waiter was seen, and only until turns_ differs from the value read before
    // unlocking, that is until some thread has taken the core; with no waiter the core is retaken
    // at once.
    if (someone_waits) turns_.wait(turn);
    lock();
}

bool CoreMutex::waited_for() const { return waiting_.load() > 0; }

void event_listener(CallbackSender callbacks, std::shared_ptr<std::atomic<bool>> stop,
                    std::shared_ptr<std::mutex> receiver_mutex, std::shared_ptr<EventReceiver> events,
                    std::shared_ptr<std::atomic<bool>> logged_in) {
    // What the next disconnect is reported as.
    enum class Mark { None, LogoutAttempt, LoginFailed } mark = Mark::None;
    for (;;) {
        // The stop flag is seen only between events: the receive below waits through timeouts
        // until an event, a closed channel or the end of the process.
        if (stop->load()) {
            logging::info(core_log_target, "====stop event listener====");
            return;
        }
        std::optional<SdkEvent> event;
        channel::RecvError why{};
        {
            std::lock_guard lock(*receiver_mutex);
            // Waits for the next event; wakes now and then only to notice the end of the process.
            do {
                event = events->recv_for(std::chrono::milliseconds(200), &why);
            } while (!event && why == channel::RecvError::Timeout && !runtime::exiting());
        }
        // Once the process is ending, even an event just received is dropped.
        if (runtime::exiting()) return;
        if (!event) {
            logging::info(core_log_target, "error: {}", "RecvError");
            return;
        }
        std::optional<SdkEvent> forward;
        switch (event->kind()) {
            case SdkEvent::Kind::LoggedIn:
                mark = Mark::None;
                forward = std::move(event);
                break;
            // Login failures and logout attempts are not forwarded; they only decide how the next
            // disconnect reads. Example: LoginFailed then Disconnect sends login_failed (code
            // 303), and the mark stays until a LoggedIn clears it.
            case SdkEvent::Kind::LoginFailed:
                mark = Mark::LoginFailed;
                break;
            case SdkEvent::Kind::LogoutAttempt:
                mark = Mark::LogoutAttempt;
                break;
            case SdkEvent::Kind::Disconnect:
                logged_in->store(false);
                forward = mark == Mark::LogoutAttempt ? SdkEvent::manual_disconnect()
                          : mark == Mark::LoginFailed ? SdkEvent::login_failed()
                                                      : SdkEvent::disconnect();
                break;
            case SdkEvent::Kind::ManualDisconnect:
            case SdkEvent::Kind::Error:
                break;
            case SdkEvent::Kind::Connected:
            case SdkEvent::Kind::PongMissed:
            case SdkEvent::Kind::Message:
            case SdkEvent::Kind::UserDefTruncated:
                forward = std::move(event);
                break;
        }
        if (forward) callbacks.send(CallbackEvent(std::move(*forward)));
        if (!runtime::sleep_unless_exiting(std::chrono::milliseconds(5))) return;
    }
}

SdkCore::Result SdkCore::create(std::string version, std::string_view url, CallbackSender callback_sender) {
    auto [event_sender, event_receiver] = channel::make_channel<SdkEvent>();
    auto parsed = transport::parse_service_url(url);
    if (!parsed) return ErrorBox(domain::SdkError::config_url_error(parsed.error()));

    auto core = std::unique_ptr<SdkCore>(new SdkCore());
    auto locked = std::shared_ptr<LockedConnector>(new LockedConnector{
        {}, WsConnector(std::move(*parsed), std::nullopt, incoming_idle_wait, callback_sender, event_sender)});
    auto receiver_mutex = std::make_shared<std::mutex>();
    auto events = std::make_shared<EventReceiver>(std::move(event_receiver));
    // A failed connect returns before the listener starts; the half-built core and connector are
    // released here.
    if (auto connected = locked->connector.connect(); !connected) return connected.error();
    runtime::start_counted_thread(event_listener, std::move(callback_sender), core->listener_stop, receiver_mutex,
                                  events, core->logged_in);

    core->event_sender = std::move(event_sender);
    // The two blocks differ only in their third value.
    core->stock_block = domain::StockCommon{std::nullopt, std::nullopt, "1", "0", std::nullopt};
    core->futopt_block = domain::StockCommon{std::nullopt, std::nullopt, "2", "0", std::nullopt};
    core->sdk_version = std::move(version);
    core->connector = std::move(locked);
    return core;
}

// The listener notices this only after its receive returns an event or an error.
SdkCore::~SdkCore() { listener_stop->store(true); }

}  // namespace sdk_core::session
