#pragma once
// Parsing the service URL the way browsers do (the WHATWG URL Standard, without a base URL): hosts
// are read as browsers read them (IPv4 addresses in their short, octal and hexadecimal forms, IPv6
// addresses, international names through UTS #46 to their ASCII form), and what does not parse is
// reported with the texts users know from there ("relative URL without a base", "invalid port
// number", ...).
//
// The result is held as a boost::urls::url, which takes only RFC 3986 text: the few printable
// characters that browsers leave as they are but RFC 3986 does not allow in that part ("|", "^",
// "[", "]", a "%" that starts no escape, ...) are written percent-encoded in the normalised text.
// International names go through libidn2, whose IDNA2008 rules refuse some labels that UTS #46
// allows (symbols and emoji, say): those names fail with "invalid international domain name".
#include <string_view>

#include <boost/system/result.hpp>
#include <boost/url/url.hpp>

#include <string>

namespace sdk_core::session {

boost::system::result<boost::urls::url, std::string> parse_service_url(std::string_view text);

}  // namespace sdk_core::session
