// The gate a fork waits at until no thread of ours is inside an OpenSSL or time-zone call: a
// section delays a fork and the forked child trades on its own; a thread re-enters, and forks,
// inside its own section; a section that outlasts the limit lets the fork go on, reported; the io
// thread of a connection reads and writes only while the gate is open, and the calls of the
// callers' threads into OpenSSL and the local time wait while it is closed.
#include "runtime/fork_gate.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "cert/cert.hpp"
#include "channel/channel.hpp"
#include "domain/command.hpp"
#include "logging/logging.hpp"
#include "models/futopt/requests.hpp"
#include "models/stock/order_input.hpp"
#include "operations/auth/login.hpp"
#include "operations/futopt/symbols.hpp"
#include "operations/stock/order_writes.hpp"
#include "runtime/process_exit.hpp"
#include "runtime/process_fork.hpp"
#include "session/callback_event.hpp"
#include "session/sdk_core.hpp"
#include "support/fake_service.hpp"
#include "support/log_capture.hpp"
#include "support/waits.hpp"
#include "test_certs.hpp"
#include "transport/connection_listener.hpp"
#include "transport/random_words.hpp"
#include "transport/service_url.hpp"
#include "transport/websocket_connection.hpp"

namespace fork_gate_test {
namespace {

using namespace std::chrono_literals;
namespace runtime = sdk_core::runtime;
using qev_test::FakeService;

// What the module does at import, for the parts these children use.
void watch_forks_once() {
    static const bool watched =
        (runtime::watch_forks({runtime::generation_fork_steps, runtime::counted_threads_fork_steps,
                               sdk_core::logging::log_files_fork_steps, runtime::fork_gate_fork_steps}),
         true);
    (void)watched;
}

// The exit status of a forked child, or -1 when it did not exit within a long wait.
int status_of_child(pid_t child) {
    const auto deadline = std::chrono::steady_clock::now() + qev_test::long_wait;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        const pid_t ended = ::waitpid(child, &status, WNOHANG);
        if (ended == child) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(10ms);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return -1;
}

// A flag one thread raises and another waits for.
class Signal {
public:
    void raise() {
        {
            std::lock_guard lock(mutex_);
            raised_ = true;
        }
        changed_.notify_all();
    }
    bool wait() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, qev_test::long_wait, [&] { return raised_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool raised_ = false;
};

// A thread that stays inside a section until it is let go.
class HeldSection {
public:
    HeldSection() {
        thread_ = std::thread([this] {
            const runtime::ForkGateSection section;
            inside_.raise();
            let_go_.wait();
            left_.store(true);
        });
        inside_.wait();
    }
    ~HeldSection() {
        let_go();
        thread_.join();
    }
    void let_go() { let_go_.raise(); }
    bool left() const { return left_.load(); }

private:
    Signal inside_, let_go_;
    std::atomic<bool> left_{false};
    std::thread thread_;
};

bool busy_fork_reported(qev_test::LogCapture& log) {
    return !log.messages("WARN", "sdk_core::runtime::fork_gate").empty();
}

#if defined(__SANITIZE_THREAD__)
constexpr bool children_may_start_threads = false;  // ThreadSanitizer refuses threads after a fork
#else
constexpr bool children_may_start_threads = true;
#endif

// The child's own core connects, logs in and orders, with the parent's thread inside OpenSSL (as
// it stands for here) until just before the fork copies the process.
TEST(ForkGate, AForkWaitsForASectionAndTheChildTradesOnItsOwn) {
    if (!children_may_start_threads) GTEST_SKIP() << "the child starts threads";
    watch_forks_once();
    FakeService& fake = FakeService::shared();
    fake.trust_ca();
    const auto issued = fake.issue_cert("A123456789");
    fake.add_user({{"personal_id", "A123456789"}, {"password", "pw"}, {"cert_pem", issued["cert_pem"]}});
    const std::string p12 = issued["p12_path"].get<std::string>();

    HeldSection held;
    // Let go while the fork waits, or before it starts on a slow machine: either way the section
    // has ended before the process is copied.
    std::thread letting_go([&] {
        std::this_thread::sleep_for(300ms);
        held.let_go();
    });
    const pid_t child = ::fork();
    if (child == 0) {
        int status = 10;
        try {
            auto [tx, rx] = sdk_core::channel::make_channel<sdk_core::session::CallbackEvent>();
            auto created = sdk_core::session::SdkCore::create("2.0.1", fake.url(), std::move(tx));
            if (!created) ::_exit(11);
            sdk_core::session::SharedCore shared;
            shared.core = std::move(*created);
            auto accounts = sdk_core::operations::auth::login(*shared.core, "A123456789", "pw", p12, std::nullopt);
            if (!accounts) ::_exit(12);
            sdk_core::models::stock::OrderInput in;
            in.buy_sell = sdk_core::domain::BSAction::Buy;
            in.symbol = "2330";
            in.price = "580";
            in.quantity = 1000;
            const auto order = sdk_core::models::stock::convert_order(std::move(in));
            const auto account = sdk_core::domain::request_account(accounts->front());
            status = sdk_core::operations::stock::place_order(shared, account, order, false) ? 0 : 13;
        } catch (...) {
        }
        ::_exit(status);
    }
    ASSERT_GT(child, 0);
    EXPECT_TRUE(held.left());  // the fork waited for it
    letting_go.join();
    EXPECT_EQ(status_of_child(child), 0);
}

// A thread inside a section passes again, also while another thread's fork waits for it, and forks
// without waiting for itself.
TEST(ForkGate, AThreadInsideEntersAgainAndForksWithoutWaitingForItself) {
    watch_forks_once();
    qev_test::LogCapture log;
    ASSERT_TRUE(log.ok());
    runtime::set_fork_wait_limit(5s);  // a thread kept out of its own section would show as busy

    std::atomic<bool> forked{false};
    std::thread inside([&] {
        std::thread forking;
        {
            const runtime::ForkGateSection outer;
            forking = std::thread([&] {
                const pid_t child = ::fork();
                if (child == 0) ::_exit(0);
                forked.store(status_of_child(child) == 0);
            });
            std::this_thread::sleep_for(100ms);  // the fork is waiting, on all but a slow machine
            { const runtime::ForkGateSection again; }
            EXPECT_FALSE(forked.load());
        }
        forking.join();
    });
    inside.join();
    EXPECT_TRUE(forked.load());

    std::optional<int> status;
    std::thread forks_inside([&] {
        const runtime::ForkGateSection section;
        const pid_t child = ::fork();
        if (child == 0) ::_exit(0);
        status = status_of_child(child);
    });
    forks_inside.join();
    EXPECT_EQ(status, 0);
    runtime::set_fork_wait_limit(runtime::fork_wait_limit);
    EXPECT_FALSE(busy_fork_reported(log));
}

// A section that outlasts the limit: the fork goes on, the parent says so, and the child, which has
// none of the parent's threads, passes the gate.
TEST(ForkGate, ASectionPastTheLimitLetsTheForkGoOnAndIsReported) {
    watch_forks_once();
    qev_test::LogCapture log;
    ASSERT_TRUE(log.ok());
    runtime::set_fork_wait_limit(200ms);
    HeldSection held;
    const pid_t child = ::fork();
    if (child == 0) {
        const runtime::ForkGateSection section;
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    EXPECT_FALSE(held.left());
    held.let_go();
    EXPECT_EQ(status_of_child(child), 0);
    runtime::set_fork_wait_limit(runtime::fork_wait_limit);
    EXPECT_EQ(log.messages("WARN", "sdk_core::runtime::fork_gate"),
              std::vector<std::string>{"a fork went on after 200 ms while 1 thread(s) of the SDK were still busy"});
}

struct RecordingListener final : sdk_core::transport::ConnectionListener {
    std::mutex mutex;
    std::vector<std::string> frames;
    bool frame(std::string text) override {
        std::lock_guard lock(mutex);
        frames.push_back(std::move(text));
        return true;
    }
    bool pong_missed() override { return true; }
    bool shutdown() override { return true; }
    std::size_t count() {
        std::lock_guard lock(mutex);
        return frames.size();
    }
};

// With the gate closed, as a fork closes it, the io thread neither reads a frame that came in (the
// TLS read's step waits) nor writes one handed to it; both go on once the gate opens.
TEST(ForkGate, TheIoThreadReadsAndWritesOnlyWhileTheGateIsOpen) {
    FakeService& fake = FakeService::shared();
    fake.trust_ca();
    auto url = sdk_core::transport::parse_service_url(fake.url());
    ASSERT_TRUE(url);
    auto listener = std::make_shared<RecordingListener>();
    auto connection = sdk_core::transport::WebSocketConnection::connect(*url, std::nullopt, listener);
    ASSERT_TRUE(connection) << connection.error().display();
    fake.received(true);

    // A frame comes in while the gate is closed.
    runtime::fork_gate_fork_steps.before();
    fake.send_raw({{"text", "while the gate is closed"}});
    std::this_thread::sleep_for(300ms);  // shows that nothing comes: short on purpose
    const std::size_t read_while_closed = listener->count();
    runtime::fork_gate_fork_steps.in_parent();
    EXPECT_EQ(read_while_closed, 0u);
    ASSERT_TRUE(FakeService::wait_for([&] { return listener->count() == 1; }));
    {
        std::lock_guard lock(listener->mutex);
        EXPECT_EQ(listener->frames.front(), "while the gate is closed");
    }

    // A frame is handed over while the gate is closed.
    runtime::fork_gate_fork_steps.before();
    const bool handed = static_cast<bool>((*connection)->send_text(R"({"_requestID":"1"}{})"));
    std::this_thread::sleep_for(300ms);
    const std::size_t written_while_closed = fake.received().size();
    runtime::fork_gate_fork_steps.in_parent();
    EXPECT_TRUE(handed);
    EXPECT_EQ(written_while_closed, 0u);
    EXPECT_TRUE(FakeService::wait_for([&] { return fake.received().size() == 1; }));
    (*connection)->shutdown();
}

// What a caller's thread does without the interpreter lock (an order's signature, its batch's
// date, its symbol's year) and what any thread may do (draw words for a frame, let go of the last
// holder of a certificate) waits while the gate is closed, as a fork closes it, and goes on once
// it opens.
TEST(ForkGate, CallsIntoOpenSslAndTheLocalTimeWaitWhileTheGateIsClosed) {
    auto loaded = sdk_core::cert::Cert::load((qev_test::test_certs_dir() / "serial8.p12").string(), "secret");
    ASSERT_TRUE(loaded) << loaded.error().debug();
    std::shared_ptr<const sdk_core::cert::Cert> certificate = std::move(*loaded);
    struct Case {
        const char* name;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"signing", [&] { (void)certificate->sign("values"); }},
        {"a futures/options batch's date",
         [] {
             sdk_core::Json body;
             (void)sdk_core::schema::write_body(sdk_core::models::futopt::FutOptBatchModifyLotRequest{}, body);
         }},
        {"the year of a futures/options order's symbol",
         [] { (void)sdk_core::operations::futopt::parse_future_symbol("TXFA6"); }},
        {"the first random word of a thread", [] { (void)sdk_core::transport::random_word(); }},
        {"the release of a certificate's last holder", [&] { certificate.reset(); }},
    };
    for (const auto& c : cases) {
        std::atomic<bool> done{false};
        runtime::fork_gate_fork_steps.before();
        std::thread caller([&] {
            c.call();
            done.store(true);
        });
        std::this_thread::sleep_for(200ms);  // shows that it does not end: short on purpose
        const bool done_while_closed = done.load();
        runtime::fork_gate_fork_steps.in_parent();
        caller.join();
        EXPECT_FALSE(done_while_closed) << c.name;
        EXPECT_TRUE(done.load()) << c.name;
    }
}

}  // namespace
}  // namespace fork_gate_test
