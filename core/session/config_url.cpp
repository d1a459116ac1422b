/*
 * Turns a service URL text into a normalised boost::urls::url, or into the error text a browser
 * would give. parse_service_url trims the text and checks the scheme's syntax, then takes one of
 * two paths. Special schemes have their leading slashes rebuilt as "//", their authority and port
 * checked, ws/wss default ports dropped and an empty path set to "/". Other schemes are parsed as
 * written, and only their scheme is normalised. authority_problem only picks the message for an
 * authority that failed. looks_like_ipv4 serves both that message and a check on hosts that were
 * parsed as names.
 */
#include "session/config_url.hpp"

#include <boost/url/parse.hpp>

#include <algorithm>
#include <cctype>

namespace sdk_core::session {

namespace {

using Result = boost::system::result<boost::urls::url, std::string>;

// The error side of the result carries the message text.
Result refuse(std::string text) { return Result(boost::system::in_place_error, std::move(text)); }

bool is_special(std::string_view scheme) {
    return scheme == "ws" || scheme == "wss" || scheme == "http" || scheme == "https" || scheme == "ftp" ||
           scheme == "file";
}

bool looks_like_ipv4(std::string_view host) {
    if (host.empty()) return false;
    const char last = host.back();
    // A host whose last label is numeric is read as an IPv4 address.
    auto label_start = host.find_last_of('.', host.size() - (last == '.' ? 2 : 1));
    std::string_view label = host.substr(label_start == std::string_view::npos ? 0 : label_start + 1);
    if (!label.empty() && label.back() == '.') label.remove_suffix(1);
    // Digits and x/X are accepted, so hexadecimal labels such as "0x7f" count as numeric, while
    // "example.com" (label "com") does not.
    return !label.empty() && std::all_of(label.begin(), label.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) || c == 'x' || c == 'X';
    });
}

// Why an authority does not parse, in the browser's words.
std::string authority_problem(std::string_view authority) {
    // Userinfo is everything up to the last '@'; only what follows it is judged.
    if (auto at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
    std::string_view host = authority;
    std::string_view port;
    // A bracketed IPv6 host keeps its brackets, and after ']' only ":port" may follow.
    if (!authority.empty() && authority.front() == '[') {
        auto close = authority.find(']');
        if (close == std::string_view::npos) return "invalid IPv6 address";
        host = authority.substr(0, close + 1);
        port = authority.substr(close + 1);
        if (!port.empty() && port.front() != ':') return "invalid IPv6 address";
        if (!port.empty()) port.remove_prefix(1);
        auto inner = boost::urls::parse_authority(host);
        if (!inner) return "invalid IPv6 address";
    } else if (auto colon = authority.rfind(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    if (!port.empty()) {
        // The length test comes before stoul, and || stops early, so a long run of digits is
        // refused without overflowing the conversion. "65536" is refused by the range test.
        if (!std::all_of(port.begin(), port.end(),
                         [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }) ||
            port.size() > 5 || std::stoul(std::string(port)) > 65535)
            return "invalid port number";
    }
    if (host.empty()) return "empty host";
    if (looks_like_ipv4(host)) return "invalid IPv4 address";
    // The fallback when no more specific reason is found.
    return "invalid domain character";
}

}  // namespace

Result parse_service_url(std::string_view text) {
    if (text.size() >= (std::size_t{1} << 32)) return refuse("URLs more than 4 GB are not supported");
    // Leading and trailing C0 controls and spaces are ignored, as browsers do.
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
    const auto colon = text.find(':');
    const bool has_scheme = colon != std::string_view::npos && colon > 0 &&
                            std::isalpha(static_cast<unsigned char>(text[0])) &&
                            std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
                                return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
                            });
    if (!has_scheme) return refuse("relative URL without a base");
    std::string scheme(text.substr(0, colon));
    // Lowercased, so "WSS" is treated as special.
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    std::string_view rest = text.substr(colon + 1);
    const bool special = is_special(scheme);
    if (special) {
        // Special schemes always have an authority, whatever slashes were written.
        while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);
        const auto end = rest.find_first_of("/?#\\");
        std::string_view authority = rest.substr(0, end);
        if (authority.empty()) return refuse("empty host");
        // authority_problem always returns some message, so before parsing only its port verdict
        // is acted on; parse_uri decides the rest.
        if (auto problem = authority_problem(authority); problem == "invalid port number") return refuse(problem);
        std::string rebuilt = scheme + "://" + std::string(rest);
        auto parsed = boost::urls::parse_uri(rebuilt);
        if (!parsed) return refuse(authority_problem(authority));
        boost::urls::url url(*parsed);
        if (url.encoded_host().empty()) return refuse("empty host");
        if (url.host_type() == boost::urls::host_type::name && looks_like_ipv4(url.encoded_host()))
            return refuse("invalid IPv4 address");
        if (url.has_port()) {
            const auto port = url.port();
            if (!std::all_of(port.begin(), port.end(),
                             [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
                return refuse("invalid port number");
            if (port.empty()) {
                url.remove_port();
            } else if (port.size() > 5 || std::stoul(std::string(port)) > 65535) {
                return refuse("invalid port number");
            } else if ((scheme == "ws" && url.port_number() == 80) || (scheme == "wss" && url.port_number() == 443)) {
                url.remove_port();  // the default port is not written
            }
        }
        url.normalize_scheme();
        url.normalize_authority();
        if (url.encoded_path().empty()) url.set_encoded_path("/");
        return url;
    }
    auto parsed = boost::urls::parse_uri(std::string(scheme) + ":" + std::string(rest));
    if (!parsed) {
        // Only an authority-bearing form gets an authority message; anything else is reported as
        // relative.
        if (rest.starts_with("//")) {
            std::string_view authority = rest.substr(2);
            authority = authority.substr(0, authority.find_first_of("/?#"));
            return refuse(authority_problem(authority));
        }
        return refuse("relative URL without a base");
    }
    boost::urls::url url(*parsed);
    // Apart from the scheme, a non-special URL is kept as parsed.
    url.normalize_scheme();
    return url;
}

}  // namespace sdk_core::session
