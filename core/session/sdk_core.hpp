#pragma once
// The trading core of one Python SDK object: the connector with its connection, the request blocks
// every request starts from, the login state, the certificate, the futures/options symbol maps and
// the event channel with its listener thread; and SharedCore, the core behind the mutex that every
// call on it takes. The connector itself is known here only by name (session/ws_connector.hpp).
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/system/result.hpp>

#include "cert/cert.hpp"
#include "domain/command.hpp"
#include "domain/errors.hpp"
#include "models/auth/account.hpp"
#include "runtime/process_fork.hpp"
#include "session/callback_channel.hpp"

namespace sdk_core::session {

inline constexpr std::string_view core_log_target = "sdk_core::dorvi::dorvi_sdk";

// The connector behind the mutex that every operation takes (after the core's own); defined with
// the connector.
struct LockedConnector;

// What a core operation gives back: its value, or the error that stopped it.
template <class T>
using Outcome = boost::system::result<T, domain::ErrorBox>;

template <class V>
struct GuardedMap {
    std::mutex mutex;
    std::map<std::string, V> map;
};

// An options product's trading code and strike scale (10 when the service gives none).
struct OptionName {
    std::string txsy;
    std::int32_t sptp = 10;
    bool operator==(const OptionName&) const = default;
};

class SdkCore {
public:
    using Result = boost::system::result<std::unique_ptr<SdkCore>, domain::ErrorBox>;

    // Parses the URL, connects at once and starts the event listener.
    static Result create(std::string version, std::string_view url, CallbackSender callback_sender);
    // Tells the event listener to stop; the connector, and with it the connection, go after.
    ~SdkCore();
    SdkCore(const SdkCore&) = delete;
    SdkCore& operator=(const SdkCore&) = delete;

    EventSender event_sender;
    domain::StockCommon stock_block;
    domain::StockCommon futopt_block;
    std::string sdk_version;
    // The authentication block of the last successful login; dropped at logout.
    std::optional<models::auth::PersonalInfo> login_data;
    std::shared_ptr<LockedConnector> connector;
    // Filled after each login (operations/futopt/symbol_maps.hpp); keys are only ever added, never replaced.
    // symb -> txsy of every futures product
    std::shared_ptr<GuardedMap<std::string>> future_txsy_map = std::make_shared<GuardedMap<std::string>>();
    // txsy (or symb without "FI" for an unnamed product of type 1) -> symb
    std::shared_ptr<GuardedMap<std::string>> future_symb_map = std::make_shared<GuardedMap<std::string>>();
    // symb -> txsy and strike scale of every options product
    std::shared_ptr<GuardedMap<OptionName>> option_txsy_map = std::make_shared<GuardedMap<OptionName>>();
    // symb -> strike scale of the options products whose orsy is empty
    std::shared_ptr<GuardedMap<std::int32_t>> option_sptp_map = std::make_shared<GuardedMap<std::int32_t>>();
    std::shared_ptr<std::atomic<bool>> logged_in = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> listener_stop = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<const cert::Cert> certificate;

private:
    SdkCore() = default;
};

// The core's mutex. A call made of several steps lets the core go between them with hand_over():
// a call that waits for the core then goes first, where a plain mutex would give the core straight
// back to the thread that let it go.
class CoreMutex {
public:
    void lock();
    bool try_lock();
    void unlock();
    // Held by the caller: lets the core go; when a thread waits for it, waits until one has taken
    // it; then takes it again.
    void hand_over();
    // Some thread waits for the core.
    bool waited_for() const;

private:
    void taken();

    std::mutex mutex_;
    std::atomic<unsigned> waiting_{0};
    std::atomic<unsigned> turns_{0};  // times the core was taken
};

// The core behind the mutex that every call on it takes: a query for its whole exchange with the
// service, an order write while it checks and sends its request (not while it waits for the reply).
struct SharedCore {
    CoreMutex mutex;
    std::unique_ptr<SdkCore> core;
    const std::uint64_t generation = runtime::process_generation();

    SharedCore() = default;
    SharedCore(const SharedCore&) = delete;
    SharedCore& operator=(const SharedCore&) = delete;
    // In the child of a fork, the core of an SDK made before it is the parent's: its connection
    // and threads are not here, and its release would end them from here, taking locks their
    // threads may have held at the fork. It is abandoned instead.
    ~SharedCore() {
        if (!made_in_this_process()) runtime::abandon(core);
    }
    // False in the child of a fork for a core made before it: nothing may reach it from here.
    bool made_in_this_process() const { return generation == runtime::process_generation(); }
};

// The event listener: forwards connection and login events to the callback channel, reporting a
// disconnect after a failed login or a logout as such, and clearing `logged_in` at every disconnect.
void event_listener(CallbackSender callbacks, std::shared_ptr<std::atomic<bool>> stop,
                    std::shared_ptr<std::mutex> receiver_mutex, std::shared_ptr<EventReceiver> events,
                    std::shared_ptr<std::atomic<bool>> logged_in);

}  // namespace sdk_core::session
