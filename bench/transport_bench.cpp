// Round-trip latency of one request/reply against the fake trading service, measured in one run:
// (a) a raw client (Beast, synchronous, no SDK) sending the very frames the SDK sends;
// (b) the SDK's blocking method call from C++.
// Prints p50/p99 of each and the ratio to (a).
//
// Usage: transport_bench [round_trips] [--url URL --ca CA_FILE] [--json] [--replay SCRIPT_FILE]
//   --url/--ca  use a running fake service instead of starting one;
//   --json      print the samples (microseconds) as one JSON object instead of the table;
//   --replay    raw client only: log in with the recorded frames of SCRIPT_FILE, then time round trips of
//               its recorded request, each with a fresh request ID and, when the script says so, signed
//               afresh (RSA-SHA1 over the body values, as the SDK signs). bench/roundtrip_bench.py
//               writes the script; the reply is parsed and its status checked as the SDK does.
#include <openssl/evp.h>
#include <openssl/pem.h>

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
#include "session/config_url.hpp"
#include "session/ws_connector.hpp"
#include "support/fake_service.hpp"
#include "support/probe_request.hpp"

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

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "transport_bench: %s\n", what.c_str());
    std::exit(1);
}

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
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), reinterpret_cast<const unsigned char*>(sig.data()),
                        static_cast<int>(size));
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
    for (const auto& frame : script.at("login")) round_trip(ws, buffer, frame.at("header"), frame.at("body"), std::to_string(id++));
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
    auto url = sdk_core::session::parse_service_url(target.url);
    sdk_core::session::WsConnector connector(*url, std::nullopt, sdk_core::session::default_call_timeout, cb_tx, ev_tx);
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

}  // namespace

int main(int argc, char** argv) {
    int n = 2000;
    bool json = false;
    std::string url, ca, script_file;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--url" && has_value) url = argv[++i];
        else if (arg == "--ca" && has_value) ca = argv[++i];
        else if (arg == "--replay" && has_value) script_file = argv[++i];
        else if (arg == "--json") json = true;
        else if (!arg.empty() && arg[0] != '-') n = std::atoi(arg.c_str());
        else die("usage: transport_bench [round_trips] [--url URL --ca CA_FILE] [--json] [--replay SCRIPT_FILE]");
    }
    if (url.empty() != ca.empty()) die("--url and --ca go together");
    std::unique_ptr<qev_test::FakeService> fake;
    Target target;
    if (url.empty()) {
        fake = std::make_unique<qev_test::FakeService>();
        fake->trust_ca();
        target = {fake->url(), fake->port(), fake->ca_file()};
    } else {
        auto parsed = sdk_core::session::parse_service_url(url);
        if (!parsed) die("bad --url " + url);
        const auto colon = url.rfind(':');
        target = {url, static_cast<unsigned short>(std::atoi(url.c_str() + colon + 1)), ca};
        setenv("SSL_CERT_FILE", ca.c_str(), 1);
    }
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
    // Warm both paths, then interleave the measured runs so that drift hits both alike.
    raw_client(target, 200);
    sdk_calls(target, 200);
    std::vector<double> raw, sdk;
    for (int round = 0; round < 4; ++round) {
        auto r = raw_client(target, n / 4);
        auto s = sdk_calls(target, n / 4);
        raw.insert(raw.end(), r.begin(), r.end());
        sdk.insert(sdk.end(), s.begin(), s.end());
    }
    if (json) {
        std::printf("{");
        print_samples("raw", raw, false);
        print_samples("sdk", sdk, true);
        return 0;
    }
    const Stats a = stats(raw), b = stats(sdk);
    std::printf("%-34s %10s %10s %8s\n", "round trip (us)", "p50", "p99", "p50/raw");
    std::printf("%-34s %10.1f %10.1f %8.2f\n", "(a) raw Beast client", a.p50, a.p99, 1.0);
    std::printf("%-34s %10.1f %10.1f %8.2f\n", "(b) SDK blocking call (C++)", b.p50, b.p99, b.p50 / a.p50);
    return 0;
}
