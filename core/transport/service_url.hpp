#pragma once
// Parsing a URL the way browsers do (the WHATWG URL Standard, without a base URL): hosts are read
// as browsers read them (IPv4 addresses in their short, octal and hexadecimal forms, IPv6
// addresses, international names through UTS #46 to their ASCII form), and what does not parse is
// reported with the texts users know from there ("relative URL without a base", "invalid port
// number", ...).
//
// The parse gives the parts a connection uses (host and its kind, port, request target) as well as
// the normalised text; a connection takes them from here and never reads the text again. (An RFC
// 3986 parser may read that text otherwise: Boost.URL 1.81 takes the host "127.0.0.1.example" for
// the address 127.0.0.1 followed by a path, losing the port.)
//
// The normalised text is RFC 3986 text: the few printable characters that browsers leave as they
// are but RFC 3986 does not allow in that part ("|", "^", "[", "]", a "%" that starts no escape,
// ...) are written percent-encoded, in the request target as well. International names go through
// libidn2, whose IDNA2008 rules refuse some labels that UTS #46 allows (symbols and emoji, say):
// those names fail with "invalid international domain name".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <boost/system/result.hpp>

namespace sdk_core::transport {

enum class HostKind {
    None,    // no host ("mailto:x", "file:///x")
    Domain,  // a name in its ASCII form, to be resolved
    Ipv4,
    Ipv6,
    Opaque,  // the host of a scheme that is not one of the special ones (never connected to)
};

struct ServiceUrl {
    std::string href;    // the normalised text: what log lines show
    std::string scheme;  // lower case, without its colon
    HostKind host_kind = HostKind::None;
    std::string host;                   // what a connection resolves: an address without brackets, a name as it is
    std::string host_text;              // as the normalised text writes it (an IPv6 address in brackets)
    std::optional<std::uint16_t> port;  // as written, unless it is the scheme's default
    std::string target;                 // path and query: what the WebSocket handshake asks for

    // The port to connect to: the one written, else the scheme's default (none for some schemes).
    std::optional<std::uint16_t> effective_port() const;
    // The Host header: the host and the port as the normalised text writes them.
    std::string host_and_port() const;
};

boost::system::result<ServiceUrl, std::string> parse_service_url(std::string_view text);

}  // namespace sdk_core::transport
