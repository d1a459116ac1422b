// The market-data token POST against a local HTTPS stand-in (tests/realtime/token_server.py) and
// a local CONNECT proxy (tests/realtime/connect_proxy.py), both on 127.0.0.1.
#include "operations/auth/realtime_token.hpp"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "domain/endpoints.hpp"
#include "logging/logging.hpp"
#include "operations/auth/login.hpp"
#include "support/log_capture.hpp"
#include "test_certs.hpp"

namespace realtime_token_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using sdk_core::domain::SdkError;
using sdk_core::operations::auth::fetch_realtime_token;
using sdk_core::operations::auth::TokenRequestLimits;

// A helper script that prints "PORT PID" first; stopped by its pid.
class Helper {
public:
    // popen runs the command through a shell, and fscanf blocks until the script prints its port
    // and pid. If it prints neither, or the pipe failed, port_ stays 0, which callers read as "did
    // not start".
    explicit Helper(const std::string& command) : pipe_(::popen(command.c_str(), "r")) {
        if (pipe_ && std::fscanf(pipe_, "%d %d", &port_, &pid_) != 2) port_ = 0;
    }
    // SIGTERM goes first because pclose waits for the command to end, and without it the pclose
    // would wait on a helper that keeps running.
    ~Helper() {
        if (pid_ > 0) ::kill(pid_, SIGTERM);
        if (pipe_) ::pclose(pipe_);
    }
    Helper(const Helper&) = delete;
    Helper& operator=(const Helper&) = delete;
    int port() const { return port_; }

private:
    FILE* pipe_;
    int port_ = 0;
    int pid_ = 0;
};

std::string script(const char* name) { return (qev_test::source_tests_dir() / "realtime" / name).string(); }

// Sets or clears environment variables for one test and puts the old values back.
class ScopedEnv {
public:
    // Only the first old value of each name is saved, so several sets in one scope still restore
    // the value from before the scope.
    void set(const char* name, const std::optional<std::string>& value) {
        if (!saved_.count(name)) {
            const char* old = std::getenv(name);
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    // A name that was unset before the scope is unset again rather than left set to an empty
    // value.
    ~ScopedEnv() {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

// SetUp clears all of these for each test so that a proxy set where the tests run cannot reroute
// requests. ProxiesFromTheEnvironment then sets them case by case.
constexpr const char* kProxyVariables[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                           "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};

class RealtimeTokenTest : public ::testing::Test {
protected:
    // The server starts once for the whole suite. Without a certificate directory server_ stays
    // null, and every test's SetUp then fails its assertion.
    static void SetUpTestSuite() {
        if (!qev_test::test_certs_dir().empty())
            server_ = new Helper(fmt::format("exec /usr/bin/python3 '{}' '{}'", script("token_server.py"),
                                             qev_test::test_certs_dir().string()));
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(server_ && server_->port() > 0) << "token server did not start";
        // This points verification at the test CA that signed the local server's certificate.
        // TransportFailuresAreRealtimeErrors clears it to show that the certificate is then
        // refused.
        env_.set("SSL_CERT_FILE", (qev_test::test_certs_dir() / "ca.pem").string());
        for (const char* name : kProxyVariables) env_.set(name, std::nullopt);
    }
    // The path segment picks how the helper server answers: for example "ok" replies with a token,
    // and "slow" and "status401" produce the failures tested below.
    static std::string base(const char* mode) { return fmt::format("https://127.0.0.1:{}/{}", server_->port(), mode); }

    static inline Helper* server_ = nullptr;
    ScopedEnv env_;
};

TEST_F(RealtimeTokenTest, PostsThePayloadAndReadsTheGzipReply) {
    // Non-ASCII text, a quote and a backslash show that the payload reaches the server intact; the
    // server replies with it after "tok-".
    const std::string payload = "auth-文字-\"q\"\\";
    auto token = fetch_realtime_token(base("ok"), payload);
    ASSERT_TRUE(token) << token.error().display();
    EXPECT_EQ(*token, "tok-" + payload);
}

TEST_F(RealtimeTokenTest, Failures) {
    using Kind = SdkError::Kind;
    struct Case {
        const char* mode;
        std::optional<Kind> kind;  // nullopt: a plain message
        const char* display_start;
    };
    // A null kind means the error must not hold an SdkError, as for the JSON parse failure.
    const Case cases[] = {
        {"status401", Kind::RealtimeError, "Realtime Token error, The requested URL returned error: 401"},
        {"notjson", std::nullopt, "Failed to read JSON: [json.exception.parse_error.101]"},
        {"notoken", Kind::EmptyTargetResponseError, "查無資料"},
        {"numtoken", Kind::EmptyTargetResponseError, "查無資料"},
        {"nosuchmode", Kind::RealtimeError, "Realtime Token error, The requested URL returned error: 404"},
    };
    for (const auto& c : cases) {
        auto r = fetch_realtime_token(base(c.mode), "p");
        ASSERT_FALSE(r) << c.mode;
        const std::string display = r.error().display();
        // rfind with position 0 finds a match only at the start, so this checks that display
        // begins with display_start.
        EXPECT_EQ(display.rfind(c.display_start, 0), 0u) << c.mode << ": " << display;
        if (c.kind) {
            ASSERT_TRUE(r.error().holds<SdkError>()) << c.mode;
            auto e = std::move(r.error()).take<SdkError>();
            EXPECT_EQ(e->kind(), *c.kind) << c.mode;
        } else {
            EXPECT_FALSE(r.error().holds<SdkError>()) << c.mode;
        }
    }
}

TEST_F(RealtimeTokenTest, TransportFailuresAreRealtimeErrors) {
    // A port that nothing listens on.
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // Binding to port 0 lets the system pick a free port. Closing the socket without listening
    // leaves a port where connecting should be refused.
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(s);
    const std::string closed = fmt::format("https://127.0.0.1:{}", ntohs(addr.sin_port));

    auto refused = fetch_realtime_token(closed, "p");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().display().rfind("Realtime Token error, ", 0), 0u) << refused.error().display();

    // The limit ends the request, not the reply a minute later nor the default 30 s limit. The
    // bound leaves a loaded sanitizer build many times the 300 ms limit.
    const auto start = std::chrono::steady_clock::now();
    auto slow = fetch_realtime_token(base("slow"), "p", TokenRequestLimits{1000ms, 300ms});
    ASSERT_FALSE(slow);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    // Under load the limit can strike during the TLS handshake ("SSL connection timeout") rather
    // than while waiting for the body ("timed out"): either way the error says it ran out of time.
    const std::string slow_text = slow.error().display();
    EXPECT_TRUE(slow_text.find("timed out") != std::string::npos || slow_text.find("timeout") != std::string::npos)
        << slow_text;

    // Without SSL_CERT_FILE the test CA is not trusted.
    env_.set("SSL_CERT_FILE", std::nullopt);
    auto untrusted = fetch_realtime_token(base("ok"), "p");
    ASSERT_FALSE(untrusted);
    EXPECT_EQ(untrusted.error().display().rfind("Realtime Token error, ", 0), 0u) << untrusted.error().display();
}

TEST_F(RealtimeTokenTest, ProxiesFromTheEnvironment) {
    // The pid in the name keeps test runs that happen at the same time from sharing one proxy log.
    const fs::path log = qev_test::test_certs_dir() / fmt::format("proxy-{}.log", ::getpid());
    Helper proxy(fmt::format("exec /usr/bin/python3 '{}' '{}'", script("connect_proxy.py"), log.string()));
    ASSERT_GT(proxy.port(), 0);
    const std::string proxy_url = fmt::format("http://127.0.0.1:{}", proxy.port());
    // Counts CONNECT lines aimed at the token server. Comparing the count before and after a
    // request shows whether that request went through the proxy.
    auto tunnels = [&] {
        std::ifstream in(log);
        int n = 0;
        for (std::string line; std::getline(in, line);)
            n += line == fmt::format("CONNECT 127.0.0.1:{}", server_->port());
        return n;
    };

    struct Case {
        std::vector<std::pair<const char*, std::string>> env;
        bool proxied;
    };
    const Case cases[] = {
        {{{"HTTPS_PROXY", proxy_url}}, true},
        {{{"https_proxy", proxy_url}}, true},
        {{{"ALL_PROXY", proxy_url}}, true},
        {{{"HTTP_PROXY", proxy_url}}, false},  // for plain HTTP only
        {{{"HTTPS_PROXY", proxy_url}, {"NO_PROXY", "127.0.0.1"}}, false},
    };
    for (const auto& c : cases) {
        // A ScopedEnv for each case puts the variables back after each iteration, so one case's
        // proxy setting cannot carry into the next.
        ScopedEnv env;
        for (const auto& [name, value] : c.env) env.set(name, value);
        const int before = tunnels();
        auto token = fetch_realtime_token(base("ok"), "via");
        ASSERT_TRUE(token) << c.env[0].first << ": " << token.error().display();
        EXPECT_EQ(*token, "tok-via");
        EXPECT_EQ(tunnels() - before, c.proxied ? 1 : 0) << c.env[0].first;
    }
    fs::remove(log);
}

TEST_F(RealtimeTokenTest, ConcurrentRequestsAllSucceed) {
    // Each thread writes only its own slot, and the slots are read only after join, so no lock is
    // needed.
    std::vector<std::optional<std::string>> tokens(4);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < tokens.size(); ++i)
        threads.emplace_back([&, i] {
            auto r = fetch_realtime_token(base("ok"), std::to_string(i));
            if (r) tokens[i] = *r;
        });
    for (auto& t : threads) t.join();
    // Each token must carry its own thread's payload, so a reply delivered to the wrong request
    // fails here.
    for (std::size_t i = 0; i < tokens.size(); ++i) EXPECT_EQ(tokens[i], "tok-" + std::to_string(i));
}

TEST_F(RealtimeTokenTest, NeitherTokenNorPayloadReachesTheLog) {
    qev_test::LogCapture log;
    ASSERT_TRUE(log.ok());

    auto token = fetch_realtime_token(base("ok"), "PAYLOAD-SECRET");

    // The captured lines are taken before the token assertion, so every line is still checked for
    // the payload.
    const std::vector<std::string> lines = log.lines();
    ASSERT_TRUE(token);
    bool url_line = false, length_line = false;
    for (const auto& line : lines) {
        EXPECT_EQ(line.find("PAYLOAD-SECRET"), std::string::npos) << line;
        url_line = url_line || line.find("[realtime] url= https://127.0.0.1:") != std::string::npos;
        // "tok-" (4 bytes) plus "PAYLOAD-SECRET" (14 bytes) gives the 18 here, so the length is
        // logged while the token text is not.
        length_line = length_line || line.find("realtime token received, 18 bytes") != std::string::npos;
    }
    EXPECT_TRUE(url_line);
    EXPECT_TRUE(length_line);
}

// Only the test build of the Python module can point the exchange elsewhere; the library cannot be
// redirected from the environment.
TEST(RealtimeBaseUrl, IsTheBuiltInOneWhateverTheEnvironment) {
    ::setenv("QEV_TEST_REALTIME_REST_URL", "https://127.0.0.1:9/elsewhere", 1);
    // The variable is set only around this one call and removed before the assertion, so later
    // tests do not see it.
    const std::string url = sdk_core::operations::auth::realtime_rest_base_url();
    ::unsetenv("QEV_TEST_REALTIME_REST_URL");
    EXPECT_EQ(url, sdk_core::domain::realtime_rest_url);
}

}  // namespace
}  // namespace realtime_token_test
