// The connector against the fake trading service: framing and call IDs, replies matched under
// load, and the ways a connection ends (peer close, missed pongs, oversized frames, bad frames).
#include <gtest/gtest.h>
#include <netdb.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "session/callback_event.hpp"
#include "session/sdk_core.hpp"
#include "session/ws_connector.hpp"
#include "support/fake_service.hpp"
#include "support/log_capture.hpp"
#include "support/probe_request.hpp"
#include "support/waits.hpp"
#include "transport/service_url.hpp"
#include "transport/websocket_connection.hpp"

namespace connector_test {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using qev_test::FakeService;
using qev_test::Probe;
using sdk_core::Json;
using sdk_core::session::SdkEvent;
using sdk_core::session::WsConnector;

constexpr const char* connection_closed = "Unable to make method calls because underlying connection is closed";

struct Session {
    sdk_core::session::CallbackReceiver callbacks;
    sdk_core::session::EventReceiver events;
    std::unique_ptr<WsConnector> connector;

    // The next event within the time, or nullopt. A test that shows that no event comes gives a
    // short time of its own.
    std::optional<SdkEvent> next_event(std::chrono::milliseconds within = qev_test::long_wait) {
        return events.recv_for(within);
    }
};

Session open_session(FakeService& fake, std::string url = {}) {
    auto [cb_tx, cb_rx] = sdk_core::channel::make_channel<sdk_core::session::CallbackEvent>();
    auto [ev_tx, ev_rx] = sdk_core::channel::make_channel<SdkEvent>();
    auto parsed = sdk_core::transport::parse_service_url(url.empty() ? fake.url() : url);
    EXPECT_TRUE(parsed);
    Session s{
        std::move(cb_rx), std::move(ev_rx),
        std::make_unique<WsConnector>(*parsed, std::nullopt, sdk_core::session::incoming_idle_wait, cb_tx, ev_tx)};
    return s;
}

class ConnectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake_ = &FakeService::shared();
        fake_->trust_ca();
        session_ = open_session(*fake_);
        auto connected = session_.connector->connect();
        ASSERT_TRUE(connected) << connected.error().display();
        auto first = session_.next_event();
        ASSERT_TRUE(first);
        EXPECT_EQ(first->code(), "100");
    }
    WsConnector& connector() { return *session_.connector; }
    boost::system::result<Json, sdk_core::domain::ErrorBox> call(const char* oprn, Json body = Json::object(),
                                                                 const char* intf = "ICPXBF") {
        return connector().call_method(Probe{std::move(body)}, oprn, intf, false);
    }
    FakeService* fake_ = nullptr;
    Session session_;
};

TEST_F(ConnectorTest, FramesCarryHeaderThenBodyAndCallIdsCount) {
    auto first = call("EchoOne", {{"symb", "2330"}});
    ASSERT_TRUE(first) << first.error().display();
    EXPECT_EQ((*first)["Echo"]["symb"], "2330");
    auto second = call("EchoTwo", Json::object(), "");
    ASSERT_TRUE(second) << second.error().display();

    const auto frames = fake_->received();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0]["raw"], R"({"_intf":"ICPXBF","_oprn":"EchoOne","_requestID":"0"}{"symb":"2330"})");
    EXPECT_EQ(frames[1]["raw"], R"({"_oprn":"EchoTwo","_requestID":"1"}{})");
}

TEST_F(ConnectorTest, RepliesAreMatchedUnderConcurrentCalls) {
    constexpr int threads = 16, per_thread = 25;
    std::mutex connector_mutex;
    std::atomic<int> mismatches{0}, failures{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            for (int i = 0; i < per_thread; ++i) {
                const int n = t * 1000 + i;
                boost::system::result<sdk_core::session::ReplyReceiver, sdk_core::domain::ErrorBox> sent =
                    sdk_core::domain::ErrorBox("not sent");
                {
                    std::lock_guard lock(connector_mutex);
                    sent = connector().send_method_call(Probe{{{"n", n}}}, "EchoOrd", "ICPXBF");
                }
                if (!sent) {
                    ++failures;
                    continue;
                }
                auto reply = sdk_core::session::wait_order_reply(std::move(*sent));
                if (!reply) {
                    ++failures;
                } else if ((*reply)["Echo"]["n"] != n) {
                    ++mismatches;
                }
            }
        });
    }
    for (auto& th : pool) th.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(connector().registry().size(), 0u);
}

TEST_F(ConnectorTest, StatusFailureBecomesTheCauseText) {
    fake_->script({{"oprn", "Refused"}, {"reply", qev_test::reply_body("Refused", 5, "餘額不足")}});
    auto r = call("Refused");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "餘額不足");
}

TEST_F(ConnectorTest, HtmlReplyEndsItsCallWithAnEmptyReply) {
    fake_->script({{"oprn", "Html"}, {"html", true}});
    auto r = call("Html");
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(*r, Json::object());
}

TEST_F(ConnectorTest, ReplyWithBrokenBodyFailsItsCallInsteadOfHanging) {
    fake_->script({{"oprn", "Broken"}, {"reply", R"({"_requestID":"$requestID","Z":0,"_code":0}{broken)"}});
    auto r = call("Broken");
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().display().starts_with("回傳格式解析失敗, 原因 ")) << r.error().display();
}

TEST_F(ConnectorTest, LostReplyTimesOutAndLeavesNoEntry) {
    struct Case {
        const char* name;
        std::function<boost::system::result<Json, sdk_core::domain::ErrorBox>()> lost_call;
    };
    const Case cases[] = {
        {"a blocking call", [&] { return call("Lost"); }},
        {"an order write",
         [&]() -> boost::system::result<Json, sdk_core::domain::ErrorBox> {
             auto sent = connector().send_method_call(Probe{Json::object()}, "Lost", "ICPXBF");
             if (!sent) return sent.error();
             return sdk_core::session::wait_order_reply(std::move(*sent));
         }},
    };
    fake_->script({{"oprn", "Lost"}, {"no_reply", true}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Blocking calls and order writes have limits of their own; both are shortened for the lost
        // call only: the call after it must get its reply, however busy the machine.
        connector().set_blocking_call_timeout(300ms);
        sdk_core::session::set_order_call_timeout(300ms);
        auto r = c.lost_call();
        connector().set_blocking_call_timeout(sdk_core::session::blocking_call_timeout);
        sdk_core::session::set_order_call_timeout(sdk_core::session::order_call_timeout);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().display(), "The event waited for never came");
        EXPECT_EQ(connector().registry().size(), 0u);
        auto next = call("Echo");
        EXPECT_TRUE(next) << next.error().display();
    }
}

TEST_F(ConnectorTest, BadFramesAreDroppedAndCallsGoOn) {
    fake_->send_raw({{"text", "not json at all"}});
    fake_->send_raw({{"binary", "/w=="}});  // 0xFF: invalid UTF-8, read as U+FFFD
    fake_->send_raw({{"text", R"({"x":1}{})"}});
    fake_->send_raw({{"text", R"({"_requestID":"424242","Z":0,"_code":0}{})"}});  // nobody waits for it
    fake_->send_raw({{"text", R"({"_c":"c","_t":"a.ZZZZZZZZ","U":"u"}{})"}});
    auto r = call("AfterGarbage");
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_TRUE(connector().connected());
}

TEST_F(ConnectorTest, RepliesThatNobodyWaitsForAreLoggedAndDropped) {
    using sdk_core::session::blocking_call_timeout;
    // The service holds the replies until told to release them, so that each comes when the test
    // wants it whatever the machine's speed: a late reply after its call's time-out, a stray reply
    // before the reply of a call that waits meanwhile.
    struct Case {
        const char* name;
        std::function<void()> held;     // a call whose reply the service holds and no caller takes
        std::function<void()> at_once;  // a reply of no call, sent while the other call waits
        std::string warning;            // the start of the WARN line it leaves
    };
    const Case cases[] = {
        {"the caller stopped listening",
         [&] {
             fake_->script({{"oprn", "Dropped"}, {"hold", true}, {"reply", qev_test::reply_body("Dropped")}});
             auto sent = connector().send_method_call(Probe{Json::object()}, "Dropped", "ICPXBF");
             ASSERT_TRUE(sent);  // its receiving end goes away here, before the reply comes
         },
         nullptr, "The dorvi caller registered a call but then closed its receiving channel"},
        {"a late reply after the time-out",
         [&] {
             connector().set_blocking_call_timeout(100ms);
             fake_->script({{"oprn", "Late"}, {"hold", true}, {"reply", qev_test::reply_body("Late")}});
             auto late = call("Late");
             connector().set_blocking_call_timeout(blocking_call_timeout);
             ASSERT_FALSE(late);
             EXPECT_EQ(late.error().display(), "The event waited for never came");
         },
         nullptr, "duplicate requestID, "},
        {"a late order reply after the time-out",
         [&] {
             using sdk_core::session::set_order_call_timeout;
             set_order_call_timeout(100ms);
             fake_->script({{"oprn", "LateOrder"}, {"hold", true}, {"reply", qev_test::reply_body("LateOrder")}});
             auto sent = connector().send_method_call(Probe{Json::object()}, "LateOrder", "ICPXBF");
             ASSERT_TRUE(sent);
             auto late = sdk_core::session::wait_order_reply(std::move(*sent));
             set_order_call_timeout(sdk_core::session::order_call_timeout);
             ASSERT_FALSE(late);
             EXPECT_EQ(late.error().display(), "The event waited for never came");
         },
         nullptr, "duplicate requestID, "},
        {"an unknown call ID", nullptr,
         [&] {
             fake_->send_raw({{"text", R"({"_requestID":"424242","Z":0,"_code":0}{"n":1})"}});
         },
         R"(duplicate requestID, 424242 Raw({"n":1}))"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qev_test::LogCapture log;
        ASSERT_TRUE(log.ok());
        fake_->received(true);
        if (c.held) c.held();
        // A call that waits while the stray reply comes and is dropped: its request goes after the
        // stray one, so its reply is held after it and the release sends it after it.
        fake_->script({{"oprn", "Other"}, {"hold", true}, {"times", 1}, {"reply", qev_test::reply_body("Other")}});
        std::optional<boost::system::result<Json, sdk_core::domain::ErrorBox>> other;
        std::thread waiter([&] { other = call("Other"); });
        const std::size_t requests = c.held ? 2 : 1;
        EXPECT_TRUE(FakeService::wait_for([&] { return fake_->received().size() == requests; }));
        if (c.at_once) c.at_once();
        EXPECT_EQ(fake_->call("release")["count"], requests);
        waiter.join();
        ASSERT_TRUE(other);
        EXPECT_TRUE(*other) << other->error().display();
        EXPECT_TRUE(connector().connected());
        EXPECT_EQ(connector().registry().size(), 0u);
        auto next = call("Next");
        EXPECT_TRUE(next) << next.error().display();
        EXPECT_FALSE(session_.next_event(200ms)) << "the connection must not end";

        auto warnings = log.messages("WARN", sdk_core::session::log_target);
        const auto registry_warnings = log.messages("WARN", sdk_core::transport::registry_log_target);
        warnings.insert(warnings.end(), registry_warnings.begin(), registry_warnings.end());
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_TRUE(warnings[0].starts_with(c.warning)) << warnings[0];
    }
}

TEST_F(ConnectorTest, PeerCloseFailsWaitingCallsAndReportsDisconnect) {
    fake_->script({{"oprn", "Slow"}, {"no_reply", true}});
    std::optional<boost::system::result<Json, sdk_core::domain::ErrorBox>> outcome;
    std::thread caller([&] { outcome = call("Slow"); });
    ASSERT_TRUE(FakeService::wait_for([&] { return fake_->received().size() == 1; }));
    fake_->fault("close");
    caller.join();
    ASSERT_TRUE(outcome && !*outcome);
    EXPECT_EQ(outcome->error().display(), connection_closed);
    auto event = session_.next_event();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->code(), "300");
    EXPECT_FALSE(connector().connected());
    EXPECT_EQ(connector().registry().size(), 0u);

    // Refused at once, without using up a call ID; a new connection goes on numbering.
    auto refused = call("Refused");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().display(), connection_closed);
    ASSERT_TRUE(connector().connect());
    fake_->received(true);
    ASSERT_TRUE(call("Again"));
    EXPECT_EQ(fake_->received()[0]["header"]["_requestID"], "1");
}

// The connection reads the rest of an oversized frame before it ends: a sanitizer build on a busy
// machine can take longer over it than a heartbeat's period, and the heartbeat's pong waits behind
// the frame. The heartbeat of this connection rests far longer, so that only the frame ends it.
TEST(OversizedFrame, EndsTheConnection) {
    auto& fake = FakeService::shared();
    fake.trust_ca();
    sdk_core::transport::set_heartbeat_timing({10min, 10min});
    auto session = open_session(fake);
    auto connected = session.connector->connect();
    sdk_core::transport::set_heartbeat_timing({});
    ASSERT_TRUE(connected) << connected.error().display();
    auto first = session.next_event();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->code(), "100");

    fake.send_raw({{"size", 17 * 1024 * 1024}});
    auto event = session.next_event(5 * qev_test::long_wait);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->code(), "300");
    EXPECT_FALSE(session.connector->connected());
}

TEST_F(ConnectorTest, DisconnectClosesAndReportsOnce) {
    connector().disconnect();
    auto event = session_.next_event();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->code(), "300");
    EXPECT_TRUE(FakeService::wait_for([&] { return fake_->connections() == 0; }));
    EXPECT_FALSE(session_.next_event(300ms));
}

TEST_F(ConnectorTest, TwoMissedPongsEndTheConnection) {
    // Only connections opened after this use the short timing.
    sdk_core::transport::set_heartbeat_timing({200ms, 100ms});
    fake_->fault("no_pong");
    auto fresh = open_session(*fake_);
    ASSERT_TRUE(fresh.connector->connect());
    std::vector<std::string> codes;
    while (auto e = fresh.next_event()) {
        codes.push_back(e->code());
        if (e->code() == "300") break;
    }
    sdk_core::transport::set_heartbeat_timing({});
    EXPECT_EQ(codes, (std::vector<std::string>{"100", "301", "301", "300"}));
}

struct OpenCase {
    const char* name;
    Json handshake;        // the fake's answer to the handshake, or null
    std::string url;       // empty: the fake's
    std::string expected;  // prefix of the error text; empty: connects
};

class OpenFailures : public ::testing::TestWithParam<OpenCase> {};

// The fake's answer to the first handshake: a 302 to the Location given.
Json redirect_to(std::string location) {
    return {{"status", 302}, {"times", 1}, {"headers", {{"Location", std::move(location)}}}};
}

TEST_P(OpenFailures, ErrorTexts) {
    const auto& c = GetParam();
    auto& fake = FakeService::shared();
    fake.trust_ca();
    auto with_port = [&](std::string text) {
        if (auto pos = text.find("$port"); pos != std::string::npos) text.replace(pos, 5, std::to_string(fake.port()));
        return text;
    };
    if (!c.handshake.is_null()) fake.handshake_reply(Json::parse(with_port(c.handshake.dump())));
    const std::string url = with_port(c.url);
    auto session = open_session(fake, url);
    auto connected = session.connector->connect();
    if (c.expected.empty()) {
        EXPECT_TRUE(connected) << connected.error().display();
        return;
    }
    ASSERT_FALSE(connected);
    EXPECT_TRUE(connected.error().display().starts_with(c.expected)) << connected.error().display();
    EXPECT_FALSE(session.next_event(100ms)) << "no connected event after a failed connect";
}

INSTANTIATE_TEST_SUITE_P(
    Handshake, OpenFailures,
    ::testing::Values(
        OpenCase{"not_found", {{"status", 404}}, "", "HTTP error: 404 Not Found"},
        OpenCase{"redirect_without_location", {{"status", 302}}, "", "HTTP error: 302 Found"},
        OpenCase{"redirect_followed",
                 {{"status", 302}, {"times", 1}, {"headers", {{"Location", "wss://localhost:$port/TASP/XCPXWS"}}}},
                 "",
                 ""},
        OpenCase{"redirect_to_plain_refused",
                 {{"status", 301}, {"times", 1}, {"headers", {{"Location", "ws://127.0.0.1:1/x"}}}},
                 "",
                 "URL error: redirect from wss to ws refused"},
        // A Location without a ws or wss scheme is the next target as it stands, not resolved.
        OpenCase{"redirect_relative",
                 {{"status", 302}, {"times", 1}, {"headers", {{"Location", "/TASP/XCPXWS"}}}},
                 "",
                 "URL error: URL scheme not supported"},
        OpenCase{"redirect_network_path", redirect_to("//127.0.0.1:$port/TASP/XCPXWS"), "",
                 "URL error: URL scheme not supported"},
        OpenCase{"redirect_to_https",
                 {{"status", 307}, {"times", 1}, {"headers", {{"Location", "https://127.0.0.1:$port/TASP/XCPXWS"}}}},
                 "",
                 "URL error: URL scheme not supported"},
        // A Location that is no RFC 3986 reference is refused with what is wrong in it.
        OpenCase{"redirect_location_with_a_space", redirect_to("wss://127.0.0.1:$port/a b"), "",
                 "HTTP format error: invalid character in Location"},
        OpenCase{"redirect_location_with_a_backslash", redirect_to(R"(wss://127.0.0.1:$port/a\b)"), "",
                 "HTTP format error: invalid character in Location"},
        OpenCase{"redirect_location_with_a_bar", redirect_to("wss://127.0.0.1:$port/a|b"), "",
                 "HTTP format error: invalid character in Location"},
        OpenCase{"redirect_location_with_a_caret", redirect_to("wss://127.0.0.1:$port/a^b"), "",
                 "HTTP format error: invalid character in Location"},
        OpenCase{"redirect_location_with_a_bad_escape", redirect_to("wss://127.0.0.1:$port/%zz"), "",
                 "HTTP format error: invalid percent-escape in Location"},
        OpenCase{"redirect_location_with_a_cut_escape", redirect_to("wss://127.0.0.1:$port/%2"), "",
                 "HTTP format error: invalid percent-escape in Location"},
        OpenCase{"redirect_location_with_an_unclosed_bracket", redirect_to("wss://[::1:$port/TASP/XCPXWS"), "",
                 "HTTP format error: misplaced delimiter or invalid IP literal in Location"},
        OpenCase{"redirect_location_with_two_fragments", redirect_to("wss://127.0.0.1:$port/x#a#b"), "",
                 "HTTP format error: misplaced delimiter or invalid IP literal in Location"},
        // A character that no header value may hold fails the answer's header before its Location is read.
        OpenCase{"redirect_location_with_a_delete", redirect_to("wss://127.0.0.1:$port/a\177b"), "",
                 "HTTP format error: invalid character in a header value"},
        OpenCase{"redirect_location_with_a_nul", redirect_to("wss://127.0.0.1:$port/a\0b"s), "",
                 "HTTP format error: invalid character in a header value"},
        // Read as browsers read it: an address (the trailing dot aside) with its port, where an RFC 3986
        // reading takes 127.0.0.1 and pushes the rest, port included, into the path.
        OpenCase{"redirect_to_an_address_with_a_trailing_dot",
                 {{"status", 302}, {"times", 1}, {"headers", {{"Location", "wss://127.0.0.1.:$port/TASP/XCPXWS"}}}},
                 "",
                 ""},
        OpenCase{"redirect_to_a_port_out_of_range",
                 {{"status", 302}, {"times", 1}, {"headers", {{"Location", "wss://127.0.0.1:99999/x"}}}},
                 "",
                 "HTTP format error: invalid port number"},
        OpenCase{"unsupported_scheme", nullptr, "ftp://localhost/x", "URL error: URL scheme not supported"},
        OpenCase{"nobody_listening", nullptr, "wss://127.0.0.1:1/x",
                 "URL error: Unable to connect to wss://127.0.0.1:1/x"}),
    [](const auto& info) { return std::string(info.param.name); });

// A redirected attempt connects where the Location says but sends the first request again: its
// path, query and headers (Host included); only the WebSocket key is drawn anew.
TEST(OpenAttempts, RedirectedAttemptSendsTheFirstRequest) {
    auto& fake = FakeService::shared();
    fake.trust_ca();
    const std::string port = std::to_string(fake.port());
    const std::string location = "wss://127.0.0.1:" + port + "/moved?b=2";
    fake.handshake_reply({{"status", 302}, {"times", 1}, {"headers", {{"Location", location}}}});
    qev_test::LogCapture log;
    ASSERT_TRUE(log.ok());
    auto session = open_session(fake, fake.url() + "?a=1");
    auto connected = session.connector->connect();
    ASSERT_TRUE(connected) << connected.error().display();

    const auto handshakes = fake.handshakes();
    ASSERT_EQ(handshakes.size(), 2u) << handshakes.dump();
    auto headers_of = [](const Json& handshake) {
        std::map<std::string, std::string> headers;
        for (const auto& pair : handshake.at("headers")) headers[pair.at(0)] = pair.at(1);
        return headers;
    };
    auto first = headers_of(handshakes[0]), second = headers_of(handshakes[1]);
    EXPECT_EQ(first.at("Host"), "localhost:" + port);
    EXPECT_NE(first.at("Sec-WebSocket-Key"), second.at("Sec-WebSocket-Key"));
    first.erase("Sec-WebSocket-Key"), second.erase("Sec-WebSocket-Key");
    EXPECT_EQ(second, first);
    EXPECT_EQ(handshakes[0].at("path").get<std::string>(), "/TASP/XCPXWS?a=1");
    EXPECT_EQ(handshakes[1].at("path").get<std::string>(), "/TASP/XCPXWS?a=1");

    // The first attempt may try ::1 before 127.0.0.1, as the name resolves here.
    const auto lines = log.messages("DEBUG", "sdk_core::transport::base_websocket_client");
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 3], "Trying to contact " + fake.url() + "?a=1 at 127.0.0.1:" + port + "...");
    EXPECT_EQ(lines[lines.size() - 2], "Redirecting to " + location);
    EXPECT_EQ(lines.back(), "Trying to contact " + location + " at 127.0.0.1:" + port + "...");
}

// Every handshake of the process sends a key never sent before: attempts of one connection and
// new connections alike, all opened from this one thread.
TEST(OpenAttempts, EveryHandshakeSendsANewKey) {
    auto& fake = FakeService::shared();
    fake.trust_ca();
    constexpr std::size_t connections = 2, attempts_each = 32;
    for (std::size_t i = 0; i < connections; ++i) {
        fake.handshake_reply({{"status", 302}, {"times", attempts_each - 1}, {"headers", {{"Location", fake.url()}}}});
        auto session = open_session(fake);
        auto connected = session.connector->connect();
        ASSERT_TRUE(connected) << connected.error().display();
    }
    const auto handshakes = fake.handshakes();
    ASSERT_EQ(handshakes.size(), connections * attempts_each);
    std::set<std::string> keys;
    for (const auto& handshake : handshakes)
        for (const auto& pair : handshake.at("headers"))
            if (pair.at(0) == "Sec-WebSocket-Key") keys.insert(pair.at(1).get<std::string>());
    EXPECT_EQ(keys.size(), handshakes.size());
}

// Each address tried is logged as a socket address; nothing listens on port 1, so both fail.
TEST(OpenAttempts, EachAddressTriedIsLogged) {
    auto& fake = FakeService::shared();
    qev_test::LogCapture log;
    ASSERT_TRUE(log.ok());
    std::vector<std::string> wanted{"Trying to contact wss://127.0.0.1:1/x at 127.0.0.1:1..."};
    std::vector<const char*> urls{"wss://127.0.0.1:1/x"};
    // A host without IPv6 resolves no ::1 (looked up with the hints of the stream's resolver): no
    // attempt to log.
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    if (::getaddrinfo("::1", "1", &hints, &found) == 0) {
        ::freeaddrinfo(found);
        urls.push_back("wss://[::1]:1/x");
        wanted.push_back("Trying to contact wss://[::1]:1/x at [::1]:1...");
    }
    for (const char* url : urls) {
        auto session = open_session(fake, url);
        EXPECT_FALSE(session.connector->connect());
    }
    EXPECT_EQ(log.messages("DEBUG", "sdk_core::transport::base_websocket_client"), wanted);
}

TEST(OpenTrust, UntrustedServerIsRefused) {
    auto& fake = FakeService::shared();
    ::setenv("SSL_CERT_FILE", "/etc/ssl/certs/ca-certificates.crt", 1);
    auto session = open_session(fake);
    auto connected = session.connector->connect();
    fake.trust_ca();
    ASSERT_FALSE(connected);
    EXPECT_TRUE(connected.error().display().starts_with("TLS error: ")) << connected.error().display();
}

TEST(OpenTrust, UnreadableTrustFileIsAnIoError) {
    auto& fake = FakeService::shared();
    ::setenv("SSL_CERT_FILE", "/nonexistent/ca.pem", 1);
    auto session = open_session(fake);
    auto connected = session.connector->connect();
    fake.trust_ca();
    ASSERT_FALSE(connected);
    EXPECT_EQ(connected.error().display(),
              "IO error: Could not load PEM file \"/nonexistent/ca.pem\": No such file or directory");
}

}  // namespace
}  // namespace connector_test
