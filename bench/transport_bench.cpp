// Round-trip latency of one request/reply against the fake trading service, measured in one run:
// (a) a raw client (Beast, synchronous, no SDK) sending the very frames the SDK sends;
// (b) the SDK's blocking method call from C++.
// Prints p50/p99 of each and the ratio to (a). Usage: transport_bench [round_trips]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "dorvi/config_url.hpp"
#include "dorvi/ws_connector.hpp"
#include "support/fake_service.hpp"

namespace {

namespace net = boost::asio;
namespace ssl = net::ssl;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using Clock = std::chrono::steady_clock;
using sdk_core::Json;

struct Probe {
    Json body;
};

const Json body = {{"comp", "6460"}, {"sett", "26"}, {"symb", "2330"}, {"_json", 1}};

struct Stats {
    double p50, p99;
};

Stats stats(std::vector<double> us) {
    std::sort(us.begin(), us.end());
    return {us[us.size() / 2], us[us.size() * 99 / 100]};
}

std::vector<double> raw_client(qev_test::FakeService& fake, int n) {
    net::io_context ioc;
    ssl::context ctx(ssl::context::tls_client);
    ctx.load_verify_file(fake.ca_file());
    ctx.set_verify_mode(ssl::verify_peer);
    websocket::stream<beast::ssl_stream<net::ip::tcp::socket>> ws(ioc, ctx);
    net::ip::tcp::resolver resolver(ioc);
    net::connect(beast::get_lowest_layer(ws), resolver.resolve("127.0.0.1", std::to_string(fake.port())));
    beast::get_lowest_layer(ws).set_option(net::ip::tcp::no_delay(true));
    SSL_set_tlsext_host_name(ws.next_layer().native_handle(), "localhost");
    ws.next_layer().handshake(ssl::stream_base::client);
    ws.handshake("localhost", "/TASP/XCPXWS");
    ws.text(true);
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

std::vector<double> sdk_calls(qev_test::FakeService& fake, int n) {
    auto [cb_tx, cb_rx] = sdk_core::channel::make_channel<sdk_core::dorvi::types::CallbackEvent>();
    auto [ev_tx, ev_rx] = sdk_core::channel::make_channel<sdk_core::dorvi::types::SdkEvent>();
    auto url = sdk_core::dorvi::config_url::parse_service_url(fake.url());
    sdk_core::dorvi::ws_connector::WsConnector connector(*url, std::nullopt,
                                                         sdk_core::dorvi::ws_connector::default_call_timeout, cb_tx,
                                                         ev_tx);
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

}  // namespace

template <>
struct sdk_core::dorvi::ws_connector::RequestTraits<Probe> {
    static boost::system::result<Json, std::string> body(const Probe& p) {
        return boost::system::result<Json, std::string>(boost::system::in_place_value, p.body);
    }
    static std::string debug(const Probe&) { return "Probe"; }
    static std::span<const std::string_view> secret_keys() { return {}; }
};

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 2000;
    qev_test::FakeService fake;
    fake.trust_ca();
    // Warm both paths, then interleave the measured runs so that drift hits both alike.
    raw_client(fake, 200);
    sdk_calls(fake, 200);
    std::vector<double> raw, sdk;
    for (int round = 0; round < 4; ++round) {
        auto r = raw_client(fake, n / 4);
        auto s = sdk_calls(fake, n / 4);
        raw.insert(raw.end(), r.begin(), r.end());
        sdk.insert(sdk.end(), s.begin(), s.end());
    }
    const Stats a = stats(raw), b = stats(sdk);
    std::printf("%-34s %10s %10s %8s\n", "round trip (us)", "p50", "p99", "p50/raw");
    std::printf("%-34s %10.1f %10.1f %8.2f\n", "(a) raw Beast client", a.p50, a.p99, 1.0);
    std::printf("%-34s %10.1f %10.1f %8.2f\n", "(b) SDK blocking call (C++)", b.p50, b.p99, b.p50 / a.p50);
    return 0;
}
