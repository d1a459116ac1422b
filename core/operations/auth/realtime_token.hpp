#pragma once
// The market-data token exchange: one HTTPS POST of the trading service's authorisation text to
// the market-data service, whose JSON reply carries the token.
#include <chrono>
#include <string>
#include <string_view>

#include <boost/system/result.hpp>

#include "domain/errors.hpp"

namespace sdk_core::operations::auth {

inline constexpr std::string_view sdk_token_path = "/v1.0/dorvi/auth/sdk-token";

struct TokenRequestLimits {
    std::chrono::milliseconds connect_timeout{10'000};
    std::chrono::milliseconds total_timeout{30'000};
};

// POSTs {"payload": authorisation} as JSON to base_url + sdk_token_path and returns the reply's
// "token". Proxies come from the environment (https_proxy / HTTPS_PROXY, all_proxy / ALL_PROXY,
// no_proxy), trusted roots from SSL_CERT_FILE when it is set. Failures:
//   SdkError::RealtimeError   no connection, TLS or transport failure, time-out, status >= 400
//   "Failed to read JSON: ..." the reply body is not JSON (a plain message)
//   SdkError::EmptyTargetResponseError  the reply has no JSON string under "token"
// Logs the URL and the token's length; never the token or the authorisation text.
boost::system::result<std::string, domain::ErrorBox> fetch_realtime_token(std::string_view base_url,
                                                                          std::string_view authorisation,
                                                                          const TokenRequestLimits& limits = {});

}  // namespace sdk_core::operations::auth
