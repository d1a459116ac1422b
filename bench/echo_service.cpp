// A minimal trading-service stand-in for the transport bench: TLS WebSocket on 127.0.0.1, every
// request answered at once with a success reply that echoes its body, in the service's framing
// (header object then body object). It is a floor that hides nothing of the client: no Python, no
// scripting, one thread per connection with blocking reads and writes.
//
// Usage: echo_service CERT_PEM KEY_PEM
//   prints "port N" once listening, serves until its standard input closes.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>
#include <thread>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <nlohmann/json.hpp>

namespace {

namespace net = boost::asio;
namespace ssl = net::ssl;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using Json = nlohmann::json;

// Where the first JSON value of the frame (an object) ends; npos when it never does.
std::size_t end_of_first_object(std::string_view text) {
    int depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '{') {
            ++depth;
        } else if (c == '}' && --depth == 0) {
            return i + 1;
        }
    }
    return std::string_view::npos;
}

std::string clock_text(const char* format) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, format, &local);
    return text;
}

// The reply frame of one request frame, or "" for a frame that is no request.
std::string reply_to(std::string_view frame) {
    const std::size_t split = end_of_first_object(frame);
    if (split == std::string_view::npos) return {};
    const Json header = Json::parse(frame.substr(0, split), nullptr, false);
    if (!header.is_object() || !header.contains("_requestID")) return {};
    const std::string oprn = header.value("_oprn", std::string());
    const Json reply_header = {{"_requestID", header["_requestID"]},
                               {"Z", 0},
                               {"_code", 0},
                               {"_oprn", oprn},
                               {"_time", clock_text("%H%M%S000")}};
    const Json reply_body = {
        {"TASystem", {{"oprn", oprn}}},
        {"TAStatus", {{"date", clock_text("%Y%m%d")}, {"time", clock_text("%H%M%S000")}, {"code", 0}, {"count", 0}}},
        {"Echo", Json::parse(frame.substr(split), nullptr, false)}};
    return reply_header.dump() + reply_body.dump();
}

void serve(tcp::socket socket, ssl::context& tls) {
    try {
        socket.set_option(tcp::no_delay(true));
        websocket::stream<beast::ssl_stream<tcp::socket>> ws(std::move(socket), tls);
        ws.next_layer().handshake(ssl::stream_base::server);
        ws.accept();
        beast::flat_buffer buffer;
        for (;;) {
            buffer.clear();
            ws.read(buffer);
            const std::string reply = reply_to(beast::buffers_to_string(buffer.data()));
            if (reply.empty()) continue;
            ws.text(true);
            ws.write(net::buffer(reply));
        }
    } catch (const std::exception&) {
        // The client closed or broke the connection: this connection is over, the service is not.
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: echo_service CERT_PEM KEY_PEM\n");
        return 2;
    }
    ssl::context tls(ssl::context::tls_server);
    tls.use_certificate_chain_file(argv[1]);
    tls.use_private_key_file(argv[2], ssl::context::pem);

    net::io_context ioc;
    tcp::acceptor acceptor(ioc, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0));
    std::printf("port %u\n", static_cast<unsigned>(acceptor.local_endpoint().port()));
    std::fflush(stdout);

    // The parent ends the service by closing our standard input.
    std::thread([] {
        char ignored[64];
        while (read(STDIN_FILENO, ignored, sizeof ignored) > 0) {
        }
        std::_Exit(0);
    }).detach();

    for (;;) {
        tcp::socket socket(ioc);
        boost::system::error_code ec;
        acceptor.accept(socket, ec);
        if (!ec) std::thread(serve, std::move(socket), std::ref(tls)).detach();
    }
}
