/*
 * Writes condition-request fields into a JSON part under keys the caller chooses, and maps a
 * time-in-force to its one-character order condition, refusing the two placeholder members.
 */
#include "domain/condition_enums.hpp"

namespace sdk_core::domain {

void time_slice_method_code(Json& part, std::string_view key, TimeSliceOrderType method) {
    part[std::string(key)] = schema::wire_code(method);
}

void stop_sign_code(Json& part, std::string_view key, StopSign sign) {
    part[std::string(key)] = schema::wire_code(sign);
}

void put_int_field(Json& part, std::string_view key, std::int64_t value) { part[std::string(key)] = value; }

void put_opt_int_field(Json& part, std::string_view key, std::optional<std::int64_t> value) {
    // An absent value still writes the key, as JSON null, rather than leaving it out.
    part[std::string(key)] = value ? Json(*value) : Json(nullptr);
}

boost::system::result<std::string, ContractError> tri_state_code(TimeInForce time_in_force) {
    switch (time_in_force) {
        case TimeInForce::ROD:
            return std::string(" ");
        case TimeInForce::FOK:
            return std::string("1");
        case TimeInForce::IOC:
            return std::string("2");
        case TimeInForce::UnSupported:
        case TimeInForce::UnDefined:
            break;
    }
    // UnSupported and UnDefined fall out of the switch to here.
    return ContractError::unsupported_undefined_error();
}

}  // namespace sdk_core::domain
