#pragma once
// How the connector sends the login-side request records: bare bodies, with the password and
// signature values kept out of its frame log line.
#include <span>
#include <string>
#include <string_view>

#include <boost/system/result.hpp>

#include "models/auth/login_requests.hpp"
#include "schema/text_form.hpp"
#include "session/ws_connector.hpp"

namespace sdk_core::session {

template <models::auth::LoginRequest R>
struct RequestTraits<R> {
    static boost::system::result<Json, std::string> body(const R& r) {
        return {boost::system::in_place_value, models::auth::to_body(r)};
    }
    static std::string debug(const R& r) { return schema::debug(r); }
    static std::span<const std::string_view> secret_keys() { return models::auth::secret_keys<R>(); }
};

}  // namespace sdk_core::session
