// The waiting-call registry, the reply wait and the event listener's rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "session/callback_event.hpp"
#include "session/sdk_core.hpp"
#include "session/ws_connector.hpp"
#include "support/log_capture.hpp"
#include "support/waits.hpp"
#include "transport/waiting_call_registry.hpp"

namespace registry_test {
namespace {

using namespace std::chrono_literals;
using sdk_core::Json;
using sdk_core::domain::ErrorBox;
using sdk_core::session::SdkEvent;
using namespace sdk_core::transport;
using sdk_core::session::wait_for_reply;

std::string text_of(std::variant<ReplyItem, sdk_core::domain::Timeout>& outcome) {
    if (std::holds_alternative<sdk_core::domain::Timeout>(outcome)) return "timeout";
    auto& item = std::get<ReplyItem>(outcome);
    if (auto* raw = std::get_if<Raw>(&item)) return raw->value.dump();
    return std::get<ErrorBox>(item).display();
}

TEST(Registry, ResolveDeliversToTheLatestRegistrationOnly) {
    WaitingCallRegistry registry;
    auto first = *registry.register_call("7");
    auto second = *registry.register_call("7");
    EXPECT_EQ(registry.resolve("7", Raw{Json{{"a", 1}}}), WaitingCallRegistry::Resolved::Delivered);
    auto got = wait_for_reply(second, qev_test::long_wait, 5ms);
    EXPECT_EQ(text_of(got), R"({"a":1})");
    // The first waiter lost its sending end: it ends instead of waiting for ever.
    auto lost = wait_for_reply(first, qev_test::long_wait, 5ms);
    EXPECT_EQ(text_of(lost), "Unable to make method calls because underlying connection is closed");
    EXPECT_EQ(registry.size(), 0u);
    EXPECT_EQ(registry.resolve("7", Raw{Json{}}), WaitingCallRegistry::Resolved::NotRegistered);
}

TEST(Registry, ResolveToACallerThatLeftReportsIt) {
    WaitingCallRegistry registry;
    { auto gone = *registry.register_call("1"); }
    EXPECT_EQ(registry.resolve("1", Raw{Json{}}), WaitingCallRegistry::Resolved::CallerGone);
    EXPECT_EQ(registry.size(), 0u);
}

TEST(Registry, AbandonRemovesOnlyItsOwnRegistration) {
    WaitingCallRegistry registry;
    auto older = *registry.register_call("7");
    auto newer = *registry.register_call("7");
    older.abandon();  // the newer call of the same ID keeps its entry
    EXPECT_EQ(registry.size(), 1u);
    newer.abandon();
    EXPECT_EQ(registry.size(), 0u);
    // A reply after the wait was given up finds nobody, as for an unknown ID.
    EXPECT_EQ(registry.resolve("7", Raw{Json{}}), WaitingCallRegistry::Resolved::NotRegistered);
}

// The end of a connection fails the calls that wait, and refuses those that come after it (until
// the next connection): none waits for a reply that cannot come.
TEST(Registry, CancelAllTellsEveryWaiterForgetsThemAndRefusesLaterCalls) {
    WaitingCallRegistry registry;
    auto a = *registry.register_call("1");
    auto b = *registry.register_call("2");
    registry.deregister("3");  // unknown: nothing happens
    EXPECT_EQ(registry.size(), 2u);
    registry.cancel_all();
    EXPECT_EQ(registry.size(), 0u);
    for (auto* r : {&a, &b}) {
        auto got = wait_for_reply(*r, qev_test::long_wait, 5ms);
        EXPECT_EQ(text_of(got), "Unable to make method calls because underlying connection is closed");
    }
    EXPECT_FALSE(registry.register_call("4"));
    EXPECT_EQ(registry.size(), 0u);
    registry.reopen();
    auto c = registry.register_call("5");
    ASSERT_TRUE(c);
    registry.resolve("5", Raw{Json(5)});
    auto got = wait_for_reply(*c, qev_test::long_wait, 5ms);
    EXPECT_EQ(text_of(got), "5");
}

TEST(Registry, LogLinesNameCallsByTheirQuotedId) {
    qev_test::LogCapture log;
    ASSERT_TRUE(log.ok());
    WaitingCallRegistry registry;
    auto waiting = *registry.register_call("3");
    { auto gone = *registry.register_call("4\""); }
    registry.resolve("9", Raw{Json{{"a", 1}}});
    registry.deregister("8");
    registry.cancel_all();

    auto trace = log.messages("TRACE", registry_log_target);
    // cancel_all visits the calls in no particular order
    ASSERT_GE(trace.size(), 6u);
    std::sort(trace.begin() + 6, trace.end());
    EXPECT_EQ(trace, (std::vector<std::string>{
                         R"(registered "3")",
                         R"(registered "4\"")",
                         R"(Resolving call: Raw({"a":1}))",
                         R"(response callid: "9")",
                         "Deregistering call",
                         "Cancelling outstanding method calls",
                         R"(Couldn't send ConnectionClosed to waiting method call: "4\"" because SendError { .. })",
                         R"(Telling waiting method call "3" that the connection closed)",
                         R"(Telling waiting method call "4\"" that the connection closed)",
                     }));
    EXPECT_EQ(log.messages("WARN", registry_log_target),
              (std::vector<std::string>{R"(duplicate requestID, 9 Raw({"a":1}))"}));
}

// A reply nobody waits for was logged whole as it came in: its warning shows only its start and
// size, and never the authorisation text that the frame's own line masks.
TEST(Registry, AStrayReplyIsQuotedByItsStart) {
    struct Case {
        const char* name;
        Json reply;
        std::string warning;
    };
    const std::string run(4000, 'r');
    const std::string shown = R"(9 Raw({"run":")" + run;
    const Case cases[] = {
        {"large", Json{{"run", run}}, "duplicate requestID, " + shown.substr(0, 1024) + "... (4017 bytes)"},
        {"authorisation", Json{{"XPSAUTHN", {{"auth", "s3cr3t"}}}},
         R"(duplicate requestID, 9 Raw({"XPSAUTHN<redacted>)"},
    };
    for (const auto& c : cases) {
        qev_test::LogCapture log;
        ASSERT_TRUE(log.ok());
        WaitingCallRegistry registry;
        EXPECT_EQ(registry.resolve("9", Raw{c.reply}), WaitingCallRegistry::Resolved::NotRegistered);
        EXPECT_EQ(log.messages("WARN", registry_log_target), std::vector<std::string>{c.warning}) << c.name;
    }
}

TEST(ReplyWait, QueuedReplyFirstThenTimeLimit) {
    WaitingCallRegistry registry;
    auto r = *registry.register_call("1");
    registry.resolve("1", Raw{Json(5)});
    auto immediate = wait_for_reply(r, 0ns, 5ms);
    EXPECT_EQ(text_of(immediate), "5");

    auto empty = *registry.register_call("2");
    auto timed_out = wait_for_reply(empty, 0ns, 5ms);
    EXPECT_EQ(text_of(timed_out), "timeout");
}

TEST(ReplyWait, WakesWhenTheReplyArrives) {
    WaitingCallRegistry registry;
    auto r = *registry.register_call("1");
    std::thread later([&] {
        std::this_thread::sleep_for(30ms);
        registry.resolve("1", Raw{Json("late")});
    });
    const auto start = std::chrono::steady_clock::now();
    // A poll interval of a minute: only a wake-up on arrival returns well before it. The bound is
    // far above what the wake-up takes, even in a sanitizer build on a loaded machine, and far
    // below the minute a wait that only polls would sleep.
    auto got = wait_for_reply(r, 2min, 1min);
    later.join();
    EXPECT_EQ(text_of(got), "\"late\"");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
}

TEST(ReplyWait, OrderReplyGoesThroughTheStatusCheck) {
    struct Row {
        const char* reply;
        std::string outcome;
    };
    const Row rows[] = {
        {R"({"TAStatus":{"date":"d","time":"t","code":0,"count":1},"XBFTXORD":{}})", "ok"},
        {R"({"TAStatus":{"date":"d","time":"t","code":3,"count":1,"cause":"不可"}})", "不可"},
        {R"({"TASystem":{"oprn":"BatXBFTXOrd"},"TAStatus":{"date":"d","time":"t","code":3,"count":1,"cause":"x"}})",
         "ok"},
    };
    for (const auto& row : rows) {
        WaitingCallRegistry registry;
        auto r = *registry.register_call("1");
        registry.resolve("1", Raw{Json::parse(row.reply)});
        auto outcome = sdk_core::session::wait_order_reply(std::move(r));
        EXPECT_EQ(outcome ? std::string("ok") : outcome.error().display(), row.outcome) << row.reply;
    }
}

// Feeds events to a listener and collects the codes it forwards.
std::vector<std::string> forwarded(std::vector<SdkEvent> events, bool* logged_in_after = nullptr) {
    auto [cb_tx, cb_rx] = sdk_core::channel::make_channel<sdk_core::session::CallbackEvent>();
    auto [ev_tx, ev_rx] = sdk_core::channel::make_channel<SdkEvent>();
    auto stop = std::make_shared<std::atomic<bool>>(false);
    auto logged_in = std::make_shared<std::atomic<bool>>(true);
    std::thread listener(sdk_core::session::event_listener, std::move(cb_tx), stop, std::make_shared<std::mutex>(),
                         std::make_shared<sdk_core::session::EventReceiver>(std::move(ev_rx)), logged_in);
    for (auto& e : events) ev_tx.send(std::move(e));
    ev_tx.reset();  // the listener ends when the channel has no sender left
    listener.join();
    if (logged_in_after) *logged_in_after = logged_in->load();
    std::vector<std::string> codes;
    while (auto item = cb_rx.try_recv()) {
        auto& e = std::get<SdkEvent>(*item);
        codes.push_back(e.code() + " " + e.fmt_display());
    }
    return codes;
}

TEST(EventListener, DisconnectIsReportedByWhatCameBefore) {
    using V = std::vector<std::string>;
    bool logged_in = true;
    EXPECT_EQ(forwarded({SdkEvent::connected(), SdkEvent::logged_in(), SdkEvent::disconnect()}, &logged_in),
              (V{"100 connected", "200 logged in", "300 disconnect"}));
    EXPECT_FALSE(logged_in);
    EXPECT_EQ(forwarded({SdkEvent::login_failed(), SdkEvent::disconnect()}), (V{"303 login failed"}));
    EXPECT_EQ(forwarded({SdkEvent::logout_attempt(), SdkEvent::disconnect(), SdkEvent::disconnect()}),
              (V{"302 manual disconnect", "302 manual disconnect"}));
    EXPECT_EQ(forwarded({SdkEvent::logout_attempt(), SdkEvent::logged_in(), SdkEvent::disconnect()}),
              (V{"200 logged in", "300 disconnect"}));
    EXPECT_EQ(forwarded({SdkEvent::error(), SdkEvent::manual_disconnect(), SdkEvent::pong_missed(),
                         SdkEvent::message(""), SdkEvent::user_def_truncated("abcdefghijkl")}),
              (V{"301 pong missed", "201 ",
                 "400 [委託單資訊] "
                 "自訂欄位長度超過10位元，您的文字[abcdefghijkl]，系統將進行自動截取；請檢視自訂欄位的長度。"}));
}

}  // namespace
}  // namespace registry_test
