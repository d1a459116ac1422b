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

// How the value met is written in a failure text (its "found" part). Records keep the common
// form unless their table declares another: QEV_OPTIONS(.found_text = ...).
enum class FoundText : unsigned char {
    // Strings with every invisible character escaped ("a\u{3000}b"), floats as plain numbers
    // (12.0 as `12`).
    Common,
    // The stock account replies: strings escape only '"', '\\' and control characters, other
    // characters stand as they are; floats are the shortest text that reads back as the same
    // double, with a decimal point or an exponent (`12.0`, `1e16`).
    AccountReply,
};

// The form of the failure texts of the decode running on this thread: the innermost record
// being read sets it for as long as it is read (read_record), and code that reads loose values
// of such a record's reply opens a scope of its own.
class FoundTextScope {
public:
    explicit FoundTextScope(FoundText form) noexcept;
    ~FoundTextScope();
    FoundTextScope(const FoundTextScope&) = delete;
    FoundTextScope& operator=(const FoundTextScope&) = delete;

private:
    FoundText saved_;
};

// How a JSON value is named in "invalid type" messages, in the current form: "integer `5`",
// "floating point `1.5`", "string \"x\"", "boolean `true`", "sequence", "map", "null".
std::string describe_found(const Json& value);
std::string describe_found(const Json& value, FoundText form);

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
