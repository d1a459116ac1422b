#pragma once
// A request of no operation in particular: its body goes out as given, unsigned, with nothing to
// hide from the log. Lets a test or benchmark drive the connector with any frame.
#include <span>
#include <string>
#include <string_view>

#include <boost/system/result.hpp>

#include "session/ws_connector.hpp"

namespace qev_test {

struct Probe {
    sdk_core::Json body;
};

}  // namespace qev_test

template <>
struct sdk_core::session::RequestTraits<qev_test::Probe> {
    static boost::system::result<Json, std::string> body(const qev_test::Probe& p) {
        return boost::system::result<Json, std::string>(boost::system::in_place_value, p.body);
    }
    static std::string debug(const qev_test::Probe&) { return "Probe"; }
    static std::span<const std::string_view> secret_keys() { return {}; }
};
