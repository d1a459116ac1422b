#pragma once
// Parsing the service URL the way browsers do: what does not parse is reported with the texts
// users know from there ("relative URL without a base", "invalid port number", ...).
#include <string_view>

#include <boost/system/result.hpp>
#include <boost/url/url.hpp>

#include <string>

namespace sdk_core::session {

boost::system::result<boost::urls::url, std::string> parse_service_url(std::string_view text);

}  // namespace sdk_core::session
