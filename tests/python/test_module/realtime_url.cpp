// Test build only: QEV_TEST_REALTIME_REST_URL, when set, replaces the market-data REST base URL,
// so that the tests can run the token exchange against a local service. Linked ahead of sdk_core,
// this definition keeps the library's built-in one (core/operations/auth/realtime_url.cpp) out of the module.
#include <cstdlib>

#include "domain/endpoints.hpp"
#include "operations/auth/login.hpp"

namespace sdk_core::operations::auth {

std::string realtime_rest_base_url() {
    if (const char* url = std::getenv("QEV_TEST_REALTIME_REST_URL"); url && *url) return url;
    return std::string(domain::realtime_rest_url);
}

}  // namespace sdk_core::operations::auth
