// Alone in its file on purpose: the test build of the Python module links its own definition, so
// this object is never taken from the library there. Add nothing else here.
#include "domain/endpoints.hpp"
#include "operations/auth/login.hpp"

namespace sdk_core::operations::auth {

std::string realtime_rest_base_url() { return std::string(domain::realtime_rest_url); }

}  // namespace sdk_core::operations::auth
