#pragma once
// The header of a request frame: operation, interface (when there is one) and call ID.
#include <string>
#include <string_view>

#include "schema/json.hpp"

namespace sdk_core::session {

// {"_intf":..,"_oprn":..,"_requestID":".."}, compact, keys in ascending order.
inline std::string header_json(std::string_view call_id, std::string_view oprn, std::string_view intf) {
    Json header = Json::object();
    header["_oprn"] = oprn;
    header["_requestID"] = call_id;
    if (!intf.empty()) header["_intf"] = intf;
    return header.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace sdk_core::session
