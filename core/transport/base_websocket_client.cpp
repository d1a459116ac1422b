// Opening a connection: the attempts with redirects, TCP with a time limit per address, TLS with
// certificate and host-name verification, and the WebSocket client handshake.
#include <openssl/x509v3.h>

#include <boost/beast/http.hpp>
#include <boost/url/parse.hpp>

#include <chrono>
#include <string>

#include "clock/clock.hpp"
#include "logging/logging.hpp"
#include "transport/stream.hpp"
#include "transport/trust_store.hpp"

namespace sdk_core::transport {

namespace {

using domain::ErrorBox;
using Result = boost::system::result<std::shared_ptr<Stream>, ErrorBox>;
namespace http = boost::beast::http;

// The deadline is re-armed for each resolved address, so a name with three unreachable addresses
// can take up to 30 seconds before the attempt fails.
constexpr std::chrono::seconds tcp_connect_limit{10};
// The handshakes have no limit of their own in the protocol; a peer that accepts and then stays
// silent must not keep the constructor (and the interpreter lock) for ever.
constexpr std::chrono::seconds handshake_limit{30};
// Attempts are numbered 0 to 254, so at most 254 redirects are followed; a 3xx answer on attempt
// 254 ends the open with "HTTP error: " plus that answer's status text.
constexpr unsigned max_redirects = 254;

ErrorBox fail(std::string text) { return ErrorBox(domain::LibraryError{std::move(text), {}}); }

// Rejects any Location holding a control byte, DEL or a non-ASCII byte before it is parsed, so a
// Location with UTF-8 characters fails with "UTF-8 encoding error".
bool is_visible_ascii(std::string_view text) {
    for (const unsigned char c : text)
        if (c < 0x20 || c > 0x7e) return false;
    return true;
}

// Renders the code and its reason, e.g. 302 gives "302 Found"; a code that Beast does not know
// gets "<unknown status code>" after the number.
std::string status_text(const http::response<http::string_body>& res) {
    std::string text = std::to_string(res.result_int()) + " ";
    const auto reason = http::obsolete_reason(res.result());
    if (http::int_to_status(res.result_int()) == http::status::unknown || reason == "<unknown-status>")
        text += "<unknown status code>";
    else
        text.append(reason.data(), reason.size());
    return text;
}

// Runs the context until the step's handler has run (timers of the stream may stay armed).
void run_step(net::io_context& ioc, const bool& done) {
    // A context that ran out of work stays stopped and run_one would return 0 at once, so it is
    // restarted first; the loop ends as soon as the handler sets done, even while stream timers
    // remain armed.
    ioc.restart();
    while (!done && ioc.run_one() != 0) {
    }
}

// Sorts the error by its category; a resolver, socket or end-of-stream error falls through to "IO
// error".
std::string describe(const boost::system::error_code& ec) {
    if (ec.category() == net::error::get_ssl_category() || ec.category() == ssl::error::get_stream_category())
        return "TLS error: " + ec.message();
    if (ec.category() == websocket::make_error_code(websocket::error::closed).category())
        return "WebSocket protocol error: " + ec.message();
    if (ec.category() == http::make_error_code(http::error::bad_version).category())
        return "HTTP format error: " + ec.message();
    return "IO error: " + ec.message();
}

struct AttemptOutcome;
AttemptOutcome failed(std::string text);

// An error means give up, a redirect means follow its Location, and neither means the WebSocket
// handshake succeeded on the stream.
struct AttemptOutcome {
    std::optional<ErrorBox> error;
    std::optional<std::string> redirect;  // Location of a 3xx answer
    std::string status;                   // "302 Found": the error when no more redirects are followed
};

AttemptOutcome failed(std::string text) { return {fail(std::move(text)), std::nullopt, {}}; }

template <class Ws>
AttemptOutcome handshake(Ws& ws, net::io_context& ioc, const boost::urls::url& target) {
    ws.set_option(websocket::stream_base::decorator([](websocket::request_type& req) {
        // Only the headers that the protocol needs.
        req.erase(http::field::user_agent);
    }));
    // The handshake gets its own 30-second limit, while idle time-outs and keep-alive pings stay
    // off, so Beast never cuts a quiet connection itself.
    websocket::stream_base::timeout limits{};
    limits.handshake_timeout = handshake_limit;
    limits.idle_timeout = websocket::stream_base::none();
    limits.keep_alive_pings = false;
    ws.set_option(limits);
    ws.read_message_max(max_message_bytes);

    std::string path(target.encoded_path());
    if (path.empty()) path = "/";
    if (target.has_query()) path += "?" + std::string(target.encoded_query());
    const std::string host(target.encoded_host_and_port());

    websocket::response_type res;
    boost::system::error_code ec;
    bool done = false;
    ws.async_handshake(res, host, path, [&](boost::system::error_code e) { ec = e, done = true; });
    run_step(ioc, done);
    if (!ec) return {};
    // A declined upgrade with a status other than 101 is a plain HTTP answer; only its code is
    // copied into a fresh response for status_text, and a 3xx without Location counts as an error
    // like any other code.
    if (ec == websocket::error::upgrade_declined && res.result_int() != 101) {
        const unsigned code = res.result_int();
        http::response<http::string_body> copy;
        copy.result(code);
        if (code >= 300 && code <= 399) {
            const auto location = res.find(http::field::location);
            if (location == res.end()) {
                logging::warn(client_log_target, "No `Location` found in redirect");
                return failed("HTTP error: " + status_text(copy));
            }
            return {std::nullopt, std::string(location->value()), status_text(copy)};
        }
        return failed("HTTP error: " + status_text(copy));
    }
    return failed(describe(ec));
}

// Both stream slots are reset before a new socket is made, so a stream left by an earlier
// redirected attempt is released and the Stream holds at most the current one.
AttemptOutcome attempt(Stream& s, const boost::urls::url& target) {
    const std::string scheme(target.scheme());
    if (scheme != "ws" && scheme != "wss") return failed("URL error: URL scheme not supported");
    if (!target.has_authority() || target.encoded_host().empty())
        return failed("URL error: No host name in the URL");
    const bool secure = scheme == "wss";
    // With no explicit port, wss uses 443 and ws uses 80.
    const std::uint16_t port = target.has_port() ? target.port_number() : (secure ? 443 : 80);
    std::string host(target.host_address());

    tcp::resolver resolver(s.ioc);
    boost::system::error_code ec;
    const auto endpoints = resolver.resolve(host, std::to_string(port), ec);
    if (ec) return failed("IO error: " + ec.message());

    s.plain.reset();
    s.tls.reset();
    beast::tcp_stream tcp_stream(s.ioc);
    bool connected = false;
    // Tries each address in resolver order; a failed one is closed so the next async_connect opens
    // a fresh socket, and the first success ends the loop.
    for (const auto& entry : endpoints) {
        const auto endpoint = entry.endpoint();
        logging::debug(client_log_target, "Trying to contact {} at {}:{}...", target.buffer(),
                       endpoint.address().to_string(), endpoint.port());
        tcp_stream.expires_after(tcp_connect_limit);
        boost::system::error_code connect_ec;
        bool done = false;
        tcp_stream.async_connect(endpoint, [&](boost::system::error_code e) { connect_ec = e, done = true; });
        run_step(s.ioc, done);
        if (!connect_ec) {
            connected = true;
            break;
        }
        tcp_stream.close();
    }
    // Clears the connect deadline so it cannot fire later during the TLS or WebSocket handshake.
    tcp_stream.expires_never();
    if (!connected) return failed("URL error: Unable to connect to " + std::string(target.buffer()));
    // Turns off Nagle's algorithm so small frames go out at once instead of waiting to be merged.
    tcp_stream.socket().set_option(tcp::no_delay(true), ec);
    if (ec) return failed("IO error: " + ec.message());

    if (!secure) {
        s.plain = std::make_unique<PlainWs>(std::move(tcp_stream));
        return handshake(*s.plain, s.ioc, target);
    }

    // Each secure attempt builds a new TLS context, loads the trusted roots into it and requires
    // the peer's certificate to verify.
    s.tls_context.emplace(ssl::context::tls_client);
    if (auto problem = load_trusted_roots(s.tls_context->native_handle())) return failed("IO error: " + *problem);
    s.tls_context->set_verify_mode(ssl::verify_peer);
    s.tls = std::make_unique<TlsWs>(std::move(tcp_stream), *s.tls_context);
    SSL* native = s.tls->next_layer().native_handle();
    boost::system::error_code addr_ec;
    net::ip::make_address(host, addr_ec);
    // A host that parses as an IP address is matched against the certificate's IP entries and gets
    // no SNI; a name is sent as SNI and checked against the certificate's DNS names.
    if (!addr_ec) {
        // An address literal is checked against the certificate's IP entries.
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(native), host.c_str());
    } else {
        SSL_set_tlsext_host_name(native, host.c_str());
        if (SSL_set1_host(native, host.c_str()) != 1) return failed("TLS error: invalid DNS name " + host);
    }
    // The TLS handshake's deadline sits on the TCP layer and is cleared afterwards; its expiry
    // shows up as beast::error::timeout and gets its own message.
    auto& lowest = beast::get_lowest_layer(*s.tls);
    lowest.expires_after(handshake_limit);
    boost::system::error_code tls_ec;
    bool done = false;
    s.tls->next_layer().async_handshake(ssl::stream_base::client,
                                        [&](boost::system::error_code e) { tls_ec = e, done = true; });
    run_step(s.ioc, done);
    lowest.expires_never();
    if (tls_ec) {
        if (tls_ec == beast::error::timeout) return failed("TLS error: handshake timed out");
        return failed("TLS error: " + tls_ec.message());
    }
    return handshake(*s.tls, s.ioc, target);
}

}  // namespace

// One Stream is reused through every redirect; an absolute Location replaces the target, a
// relative one is resolved against the current target, and a hop from wss to ws is refused while
// ws to wss is allowed.
Result open_stream(const boost::urls::url& url) {
    auto stream = std::make_shared<Stream>();
    boost::urls::url target = url;
    for (unsigned attempt_no = 0;; ++attempt_no) {
        AttemptOutcome outcome = attempt(*stream, target);
        if (outcome.error) return Result(boost::system::in_place_error, std::move(*outcome.error));
        if (!outcome.redirect) break;
        if (attempt_no == max_redirects)
            return Result(boost::system::in_place_error, fail("HTTP error: " + outcome.status));
        const std::string& location = *outcome.redirect;
        if (!is_visible_ascii(location)) return Result(boost::system::in_place_error, fail("UTF-8 encoding error"));
        auto parsed = boost::urls::parse_uri_reference(location);
        if (!parsed) return Result(boost::system::in_place_error, fail("HTTP format error: " + parsed.error().message()));
        boost::urls::url next;
        if (parsed->has_scheme()) {
            next = *parsed;
        } else {
            next = target;
            if (auto r = boost::urls::resolve(target, *parsed, next); !r)
                return Result(boost::system::in_place_error, fail("HTTP format error: " + r.error().message()));
        }
        // A login sent in clear text after a redirect would leak the password.
        if (target.scheme() == "wss" && next.scheme() != "wss")
            return Result(boost::system::in_place_error, fail("URL error: redirect from wss to ws refused"));
        logging::debug(client_log_target, "Redirecting to {}", next.buffer());
        target = std::move(next);
    }
    // Logs the URL first asked for, not the target reached after redirects.
    logging::info(log_target, "Successfully connected to WebSocket: {}", url.buffer());
    return stream;
}

}  // namespace sdk_core::transport
