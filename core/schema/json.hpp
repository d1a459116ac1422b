#pragma once
// The JSON value tree of the whole core. nlohmann::json keeps object keys in a std::map, so
// every body we write lists its keys in ascending byte order, as the service expects.
#include <nlohmann/json.hpp>

namespace sdk_core {
using Json = nlohmann::json;
}
