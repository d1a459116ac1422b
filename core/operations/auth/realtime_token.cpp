/*
 * Fetches a market-data token with one blocking libcurl POST. fetch_realtime_token turns the
 * authorisation text into a JSON body and sets up an easy handle whose sockets open and close
 * through the transport helpers. collect streams the reply into a Reply and stops the transfer
 * once the body would pass 1 MiB. After the transfer the size flag is checked first, then the
 * libcurl result, then the body is parsed and its "token" string taken. curl_ready runs libcurl's
 * process-wide initialisation once, before the first handle is made.
 */
#include "operations/auth/realtime_token.hpp"

#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <string>

#include <curl/curl.h>

#include "logging/logging.hpp"
#include "schema/json.hpp"
#include "transport/owned_sockets.hpp"

namespace sdk_core::operations::auth {

namespace {

using domain::ErrorBox;
using domain::SdkError;

constexpr std::string_view log_target = "sdk_core::dorvi::dorvi_sdk::auth::auth";

// A token reply is a few hundred bytes.
constexpr std::size_t max_reply_size = 1u << 20;

// call_once runs the global initialisation on the first call only. Every later call, from any
// thread, returns the stored result, so a failed initialisation is never retried.
bool curl_ready() {
    static std::once_flag once;
    static CURLcode init = CURLE_FAILED_INIT;
    std::call_once(once, [] { init = curl_global_init(CURL_GLOBAL_DEFAULT); });
    return init == CURLE_OK;
}

struct Reply {
    std::string body;
    bool too_large = false;
};

// libcurl may call this many times for one reply, with size * count bytes each time. Returning any
// count other than n makes libcurl abort the transfer with a write error.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
    auto* reply = static_cast<Reply*>(user);
    const std::size_t n = size * count;
    if (reply->body.size() + n > max_reply_size) {
        reply->too_large = true;
        return 0;  // ends the transfer
    }
    reply->body.append(data, n);
    return n;
}

// libcurl's own sockets would be inherited by the programs the process starts: these are
// close-on-exec, and a forked child closes them (transport/owned_sockets.hpp).
curl_socket_t open_curl_socket(void*, curlsocktype, curl_sockaddr* address) {
    const int fd = transport::open_socket(address->family, address->socktype, address->protocol);
    return fd < 0 ? CURL_SOCKET_BAD : fd;
}
int close_curl_socket(void*, curl_socket_t fd) { return transport::close_socket(fd); }

struct CurlFree {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct SlistFree {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

boost::system::result<std::string, ErrorBox> fetch_realtime_token(std::string_view base_url,
                                                                  std::string_view authorisation,
                                                                  const TokenRequestLimits& limits) {
    const std::string url = std::string(base_url) + std::string(sdk_token_path);
    logging::info(log_target, "[realtime] url= {}", base_url);

    std::string body;
    try {
        // Dumping throws when the text cannot be encoded, and that exception becomes a realtime
        // error instead of escaping.
        body = Json{{"payload", std::string(authorisation)}}.dump();
    } catch (const std::exception&) {
        return ErrorBox(SdkError::realtime_error("the authorisation text is not valid UTF-8"));
    }

    if (!curl_ready()) return ErrorBox(SdkError::realtime_error("the HTTP client could not be initialised"));
    std::unique_ptr<CURL, CurlFree> handle(curl_easy_init());
    if (!handle) return ErrorBox(SdkError::realtime_error("the HTTP client could not be initialised"));
    CURL* h = handle.get();
    std::unique_ptr<curl_slist, SlistFree> headers(curl_slist_append(nullptr, "Content-Type: application/json"));
    Reply reply;
    char error_text[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, &open_curl_socket);
    curl_easy_setopt(h, CURLOPT_CLOSESOCKETFUNCTION, &close_curl_socket);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    // libcurl does not copy POSTFIELDS data, so body must stay alive and unchanged until
    // curl_easy_perform returns. The explicit size means no terminating zero is searched for.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");  // every encoding libcurl decodes, gzip included
    curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);      // a status of 400 or more is a failure
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect_timeout.count()));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total_timeout.count()));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
    // libcurl keeps its own roots; the trading connection's SSL_CERT_FILE applies here too.
    if (const char* roots = std::getenv("SSL_CERT_FILE"); roots && *roots) curl_easy_setopt(h, CURLOPT_CAINFO, roots);

    const CURLcode rc = curl_easy_perform(h);
    // This is tested before rc because an oversized reply also leaves rc as a write error, and
    // this message says why.
    if (reply.too_large) return ErrorBox(SdkError::realtime_error("reply body larger than 1 MiB"));
    if (rc != CURLE_OK) {
        std::string description = error_text[0] ? error_text : curl_easy_strerror(rc);
        return ErrorBox(SdkError::realtime_error(std::move(description)));
    }

    Json parsed;
    try {
        parsed = Json::parse(reply.body);
    } catch (const std::exception& e) {
        // A body that is not JSON comes back as a plain message, not an SdkError.
        return ErrorBox("Failed to read JSON: " + std::string(e.what()));
    }
    // find is only valid on an object, so a non-object reply gets end() as its not-found value and
    // fails the same test below.
    const auto token = parsed.is_object() ? parsed.find("token") : parsed.end();
    if (!parsed.is_object() || token == parsed.end() || !token->is_string())
        return ErrorBox(SdkError::empty_target_response_error());
    std::string text = token->get<std::string>();
    // The token is a credential: the log says that it came and how long it is, never what it is.
    logging::info(log_target, "realtime token received, {} bytes", text.size());
    return boost::system::result<std::string, ErrorBox>(boost::system::in_place_value, std::move(text));
}

}  // namespace sdk_core::operations::auth
