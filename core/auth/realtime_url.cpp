// Alone in its file on purpose: the test build of the Python module links its own definition, so
// this object is never taken from the library there. Add nothing else here.
#include "auth/auth.hpp"
#include "domain/endpoints.hpp"

namespace sdk_core::dorvi::dorvi_sdk::auth {

std::string realtime_rest_base_url() { return std::string(constants::realtime_rest_url); }

}  // namespace sdk_core::dorvi::dorvi_sdk::auth
