// Round-trip latency of one request/reply, measured in one run against the same service:
// (a) a raw client (Beast, synchronous, no SDK) sending the very frames the SDK sends;
// (b) the SDK's blocking method call from C++.
// Prints p50/p99 of each and the ratio to (a), against the C++ echo service (echo_service.cpp, a
// floor that hides nothing of the client) and against the Python fake trading service.
//
// Usage: transport_bench [round_trips] [--url URL --ca CA_FILE | --echo PKI_DIR] [--json] [--replay SCRIPT_FILE]
//   --url/--ca  only a running fake service;
//   --echo      only the C++ echo service, started here with PKI_DIR's server.pem, server.key, ca.pem
//               (a fake service's work directory);
//   --json      print the samples (microseconds) as one JSON object instead of the table;
//   --replay    raw client only: log in with the recorded frames of SCRIPT_FILE, then time round trips of
//               its recorded request, each with a fresh request ID and, when the script says so, signed
//               afresh (RSA-SHA1 over the body values, as the SDK signs). bench/roundtrip_bench.py
//               writes the script; the reply is parsed and its status checked as the SDK does.
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "session/callback_event.hpp"
#include "session/ws_connector.hpp"
#include "support/fake_service.hpp"
#include "support/probe_request.hpp"
#include "transport/service_url.hpp"

namespace {

namespace net = boost::asio;
namespace ssl = net::ssl;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using Clock = std::chrono::steady_clock;
using sdk_core::Json;

using qev_test::Probe;

const Json body = {{"comp", "6460"}, {"sett", "26"}, {"symb", "2330"}, {"_json", 1}};

struct Stats {
    double p50, p99;
};

Stats stats(std::vector<double> us) {
    std::sort(us.begin(), us.end());
    return {us[us.size() / 2], us[us.size() * 99 / 100]};
}

// The service under test: started here, or already running (--url/--ca).
struct Target {
    std::string url;
    unsigned short port = 0;
    std::string ca_file;
};

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "transport_bench: %s\n", what.c_str());
    std::exit(1);
}

// The C++ echo service as a child process, ended by closing its standard input.
class EchoService {
public:
    EchoService(const std::string& program, const std::string& pki_dir) {
        int to_child[2], from_child[2];
        if (pipe(to_child) != 0 || pipe(from_child) != 0) die("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, to_child[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, from_child[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, to_child[1]);
        posix_spawn_file_actions_addclose(&actions, from_child[0]);
        const std::string cert = pki_dir + "/server.pem", key = pki_dir + "/server.key";
        char* args[] = {const_cast<char*>(program.c_str()), const_cast<char*>(cert.c_str()),
                        const_cast<char*>(key.c_str()), nullptr};
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, args, environ) != 0) die("cannot start " + program);
        posix_spawn_file_actions_destroy(&actions);
        close(to_child[0]);
        close(from_child[1]);
        stdin_ = to_child[1];
        FILE* out = fdopen(from_child[0], "r");
        unsigned port = 0;
        if (!out || std::fscanf(out, "port %u", &port) != 1) die(program + " did not start");
        std::fclose(out);
        target_ = {"wss://localhost:" + std::to_string(port) + "/TASP/XCPXWS", static_cast<unsigned short>(port),
                   pki_dir + "/ca.pem"};
    }
    ~EchoService() {
        close(stdin_);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    EchoService(const EchoService&) = delete;
    EchoService& operator=(const EchoService&) = delete;

    const Target& target() const { return target_; }

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    Target target_;
};

using Socket = websocket::stream<beast::ssl_stream<net::ip::tcp::socket>>;

struct RawConnection {
    net::io_context ioc;
    ssl::context ctx{ssl::context::tls_client};
    std::optional<Socket> ws;

    explicit RawConnection(const Target& target) {
        ctx.load_verify_file(target.ca_file);
        ctx.set_verify_mode(ssl::verify_peer);
        ws.emplace(ioc, ctx);
        net::ip::tcp::resolver resolver(ioc);
        net::connect(beast::get_lowest_layer(*ws), resolver.resolve("127.0.0.1", std::to_string(target.port)));
        beast::get_lowest_layer(*ws).set_option(net::ip::tcp::no_delay(true));
        SSL_set_tlsext_host_name(ws->next_layer().native_handle(), "localhost");
        ws->next_layer().handshake(ssl::stream_base::client);
        ws->handshake("localhost", "/TASP/XCPXWS");
        ws->text(true);
    }
};

std::vector<double> raw_client(const Target& target, int n) {
    RawConnection conn(target);
    auto& ws = *conn.ws;
    std::vector<double> us;
    beast::flat_buffer buffer;
    for (int i = 0; i < n; ++i) {
        const std::string frame =
            R"({"_intf":"ICPXBF","_oprn":"BenchEcho","_requestID":")" + std::to_string(i) + "\"}" + body.dump();
        const auto start = Clock::now();
        ws.write(net::buffer(frame));
        buffer.clear();
        ws.read(buffer);
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    ws.close(websocket::close_code::normal);
    return us;
}

// ---- replay of recorded frames (login, then a query or a signed order)

struct Signer {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key{nullptr, EVP_PKEY_free};

    explicit Signer(const std::string& pem_file) {
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_file(pem_file.c_str(), "r"), BIO_free);
        if (!bio) die("cannot open " + pem_file);
        key.reset(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
        if (!key) die("no private key in " + pem_file);
    }

    // Base64 of the RSASSA-PKCS1-v1_5 SHA-1 signature of text.
    std::string sign(const std::string& text) const {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        std::size_t size = 0;
        if (EVP_DigestSignInit(md.get(), nullptr, EVP_sha1(), nullptr, key.get()) != 1 ||
            EVP_DigestSign(md.get(), nullptr, &size, reinterpret_cast<const unsigned char*>(text.data()),
                           text.size()) != 1)
            die("sign");
        std::string sig(size, '\0');
        if (EVP_DigestSign(md.get(), reinterpret_cast<unsigned char*>(sig.data()), &size,
                           reinterpret_cast<const unsigned char*>(text.data()), text.size()) != 1)
            die("sign");
        std::string out(4 * ((size + 2) / 3), '\0');
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(sig.data()), static_cast<int>(size));
        return out;
    }
};

// Sends header+body with the given request ID and reads frames until that call's reply (pushed reports
// in between are skipped); returns the reply body after checking its status.
Json round_trip(Socket& ws, beast::flat_buffer& buffer, Json header, const Json& body, const std::string& id) {
    header["_requestID"] = id;
    const std::string frame = header.dump() + body.dump();
    ws.write(net::buffer(frame));
    for (;;) {
        buffer.clear();
        ws.read(buffer);
        std::istringstream in(beast::buffers_to_string(buffer.data()));
        Json reply_header, reply_body;
        in >> reply_header >> reply_body;
        if (reply_header.value("_requestID", std::string()) != id) continue;
        const auto& status = reply_body["TAStatus"];
        if (!status.is_object() || status.value("code", -1) != 0) die("refused: " + reply_body.dump());
        return reply_body;
    }
}

std::vector<double> replay(const Target& target, const Json& script, int n) {
    RawConnection conn(target);
    auto& ws = *conn.ws;
    beast::flat_buffer buffer;
    int id = 1;
    for (const auto& frame : script.at("login"))
        round_trip(ws, buffer, frame.at("header"), frame.at("body"), std::to_string(id++));
    const Json& header = script.at("request").at("header");
    const Json& templ = script.at("request").at("body");
    std::optional<Signer> signer;
    if (script.value("sign", false)) signer.emplace(script.at("key_pem").get<std::string>());
    std::vector<double> us;
    for (int i = 0; i < n; ++i) {
        const auto start = Clock::now();
        Json body = templ;
        if (signer) {
            // Body keys in ascending order (nlohmann's object order), values joined by ",".
            std::string fields, values;
            for (auto it = body.begin(); it != body.end(); ++it) {
                if (it != body.begin()) {
                    fields += ',';
                    values += ',';
                }
                fields += it.key();
                values += it->is_string() ? it->get_ref<const std::string&>() : it->dump();
            }
            body["_sigs"] = script.at("serial");
            body["_sigf"] = std::move(fields);
            body["_sign"] = signer->sign(values);
        }
        round_trip(ws, buffer, header, body, std::to_string(id++));
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    ws.close(websocket::close_code::normal);
    return us;
}

std::vector<double> sdk_calls(const Target& target, int n) {
    auto [cb_tx, cb_rx] = sdk_core::channel::make_channel<sdk_core::session::CallbackEvent>();
    auto [ev_tx, ev_rx] = sdk_core::channel::make_channel<sdk_core::session::SdkEvent>();
    auto url = sdk_core::transport::parse_service_url(target.url);
    sdk_core::session::WsConnector connector(*url, std::nullopt, sdk_core::session::incoming_idle_wait, cb_tx, ev_tx);
    if (auto c = connector.connect(); !c) {
        std::fprintf(stderr, "connect: %s\n", c.error().display().c_str());
        std::exit(1);
    }
    std::vector<double> us;
    for (int i = 0; i < n; ++i) {
        const auto start = Clock::now();
        auto reply = connector.call_method(Probe{body}, "BenchEcho", "ICPXBF", false);
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        if (!reply) {
            std::fprintf(stderr, "call: %s\n", reply.error().display().c_str());
            std::exit(1);
        }
    }
    return us;
}

void print_samples(const char* name, const std::vector<double>& us, bool last) {
    std::printf("\"%s\":[", name);
    for (std::size_t i = 0; i < us.size(); ++i) std::printf(i ? ",%.1f" : "%.1f", us[i]);
    std::printf(last ? "]}\n" : "],");
}

// CPU time (user + system, microseconds) and context switches of the whole process so far.
struct Usage {
    double cpu_us = 0, switches = 0;
    static Usage now() {
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        return {
            static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e6 + u.ru_utime.tv_usec + u.ru_stime.tv_usec,
            static_cast<double>(u.ru_nvcsw + u.ru_nivcsw)};
    }
    Usage& operator+=(const Usage& since_start) {
        const Usage end = now();
        cpu_us += end.cpu_us - since_start.cpu_us;
        switches += end.switches - since_start.switches;
        return *this;
    }
};

struct Pair {
    std::vector<double> raw, sdk;
    Usage raw_usage, sdk_usage;  // of this process (the service's are not counted)
};

// Warm both paths, then interleave the measured runs so that drift hits both alike.
Pair raw_against_sdk(const Target& target, int n) {
    setenv("SSL_CERT_FILE", target.ca_file.c_str(), 1);
    raw_client(target, 200);
    sdk_calls(target, 200);
    Pair pair;
    for (int round = 0; round < 4; ++round) {
        Usage start = Usage::now();
        auto r = raw_client(target, n / 4);
        pair.raw_usage += start;
        start = Usage::now();
        auto s = sdk_calls(target, n / 4);
        pair.sdk_usage += start;
        pair.raw.insert(pair.raw.end(), r.begin(), r.end());
        pair.sdk.insert(pair.sdk.end(), s.begin(), s.end());
    }
    return pair;
}

void print_table(const char* service, const Pair& pair) {
    const Stats a = stats(pair.raw), b = stats(pair.sdk);
    std::printf("\n%s\n", service);
    std::printf("%-34s %10s %10s %8s %8s\n", "round trip (us)", "p50", "p99", "p50/raw", "p99/raw");
    std::printf("%-34s %10.1f %10.1f %8.2f %8.2f\n", "(a) raw Beast client", a.p50, a.p99, 1.0, 1.0);
    std::printf("%-34s %10.1f %10.1f %8.2f %8.2f\n", "(b) SDK blocking call (C++)", b.p50, b.p99, b.p50 / a.p50,
                b.p99 / a.p99);
    // Connecting is counted too (four connections per side): a small share of many calls.
    const double calls = static_cast<double>(pair.raw.size());
    std::printf(
        "per call, this process: raw %.1f us CPU, %.2f context switches; SDK %.1f us CPU, %.2f context switches\n",
        pair.raw_usage.cpu_us / calls, pair.raw_usage.switches / calls, pair.sdk_usage.cpu_us / calls,
        pair.sdk_usage.switches / calls);
}

std::string beside_this_program(const char* argv0, const std::string& name) {
    const std::string self = argv0;
    const auto slash = self.rfind('/');
    return slash == std::string::npos ? name : self.substr(0, slash + 1) + name;
}

}  // namespace

int main(int argc, char** argv) {
    int n = 2000;
    bool json = false;
    std::string url, ca, script_file, echo_pki;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--url" && has_value)
            url = argv[++i];
        else if (arg == "--ca" && has_value)
            ca = argv[++i];
        else if (arg == "--replay" && has_value)
            script_file = argv[++i];
        else if (arg == "--echo" && has_value)
            echo_pki = argv[++i];
        else if (arg == "--json")
            json = true;
        else if (!arg.empty() && arg[0] != '-')
            n = std::atoi(arg.c_str());
        else
            die("usage: transport_bench [round_trips] [--url URL --ca CA_FILE | --echo PKI_DIR] [--json] [--replay "
                "SCRIPT_FILE]");
    }
    if (url.empty() != ca.empty()) die("--url and --ca go together");
    if (!url.empty() && !echo_pki.empty()) die("--url and --echo exclude each other");
    const std::string echo_program = beside_this_program(argv[0], "echo_service");

    if (!echo_pki.empty()) {
        EchoService echo(echo_program, echo_pki);
        const Pair pair = raw_against_sdk(echo.target(), n);
        if (json) {
            std::printf("{");
            print_samples("raw", pair.raw, false);
            print_samples("sdk", pair.sdk, true);
        } else {
            print_table("C++ echo service", pair);
        }
        return 0;
    }

    std::unique_ptr<qev_test::FakeService> fake;
    Target target;
    if (url.empty()) {
        fake = std::make_unique<qev_test::FakeService>();
        target = {fake->url(), fake->port(), fake->ca_file()};
    } else {
        auto parsed = sdk_core::transport::parse_service_url(url);
        if (!parsed) die("bad --url " + url);
        target = {url, parsed->effective_port().value_or(443), ca};
    }
    setenv("SSL_CERT_FILE", target.ca_file.c_str(), 1);
    if (!script_file.empty()) {
        std::ifstream in(script_file);
        const Json script = Json::parse(in);
        replay(target, script, std::min(n, 100));  // warm-up
        const auto raw = replay(target, script, n);
        if (json) {
            std::printf("{");
            print_samples("raw", raw, true);
        } else {
            const Stats a = stats(raw);
            std::printf("raw replay (us): p50 %.1f p99 %.1f\n", a.p50, a.p99);
        }
        return 0;
    }
    if (json) {
        const Pair pair = raw_against_sdk(target, n);
        std::printf("{");
        print_samples("raw", pair.raw, false);
        print_samples("sdk", pair.sdk, true);
        return 0;
    }
    if (fake) {
        EchoService echo(echo_program, fake->workdir());
        print_table("C++ echo service", raw_against_sdk(echo.target(), n));
    }
    print_table("Python fake trading service", raw_against_sdk(target, n));
    return 0;
}
