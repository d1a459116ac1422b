/*
 * Writes condition-request fields into a JSON part under keys the caller chooses: the two
 * enumerations go in as their records::wire_code codes and the integers as they are.
 */
#include "domain/contract_constants.hpp"

namespace sdk_core::dorvi::models::contract::constants {

void time_slice_method_code(Json& part, std::string_view key, TimeSliceOrderType method) {
    part[std::string(key)] = records::wire_code(method);
}

void stop_sign_code(Json& part, std::string_view key, StopSign sign) { part[std::string(key)] = records::wire_code(sign); }

void put_int_field(Json& part, std::string_view key, std::int64_t value) { part[std::string(key)] = value; }

void put_opt_int_field(Json& part, std::string_view key, std::optional<std::int64_t> value) {
    // An absent value still writes the key, as JSON null.
    part[std::string(key)] = value ? Json(*value) : Json(nullptr);
}

}  // namespace sdk_core::dorvi::models::contract::constants
