#pragma once
// Failures of reading a reply record out of the JSON value tree. Every failure carries exactly
// one message from a fixed set; the first failure ends the decode.
#include <cstdint>
#include <string>
#include <string_view>

#include "schema/json.hpp"

namespace sdk_core::schema {

// The public outcome of a failed decode.
struct DecodeError {
    std::string message;
    const std::string& display() const { return message; }
};

// Thrown by field readers and caught by decode(); never escapes the records machinery.
struct DecodeFailure {
    std::string message;
};

// How a JSON value is named in "invalid type" messages: "integer `5`", "floating point `1.5`" (`12` for 12.0),
// "string \"x\"", "boolean `true`", "sequence", "map", "null".
std::string describe_found(const Json& value);

[[noreturn]] void fail(std::string message);
// "invalid type: {found}, expected {expected}"
[[noreturn]] void fail_invalid_type(const Json& found, std::string_view expected);
// "invalid value: integer `{n}`, expected {expected}"
[[noreturn]] void fail_integer_out_of_range(const Json& integer, std::string_view expected);
// "missing field `{key}`"
[[noreturn]] void fail_missing_field(std::string_view key);
[[noreturn]] void fail_duplicate_field(std::string_view key);

}  // namespace sdk_core::schema

namespace boost {
struct source_location;
}

namespace sdk_core::schema {
// Lets boost::system::result<T, DecodeError>::value() throw.
[[noreturn]] void throw_exception_from_error(const DecodeError& e, const boost::source_location& loc);

}  // namespace sdk_core::schema
