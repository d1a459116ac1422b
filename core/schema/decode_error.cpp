/*
 * Builds the failure messages of a decode and throws them as DecodeFailure. A thread-local form,
 * set by FoundTextScope, picks how the value met is written in "invalid type" texts.
 * describe_found names each JSON kind, and writes floats and strings in either the common or the
 * account-reply shape. throw_exception_from_error turns a DecodeError into a std::runtime_error so
 * that boost::system::result can throw it.
 */
#include "schema/decode_error.hpp"

#include <fmt/format.h>

#include <cmath>
#include <stdexcept>

#include <boost/assert/source_location.hpp>

#include "schema/float_text.hpp"
#include "schema/quoted_text.hpp"

namespace sdk_core::schema {

namespace {

// Per thread, so decodes on different threads keep their own form; it is Common while no scope is
// open.
thread_local FoundText current_found_text = FoundText::Common;

std::string describe_float(double value, FoundText form) {
    std::string text = "floating point `";
    if (form == FoundText::Common) {
        append_plain_float(text, value);  // as numbers are written as texts: 12.0 shows as 12
    } else if (std::isfinite(value)) {
        append_json_float(text, value);  // as the number would be written back: 12.0, 1e16
    } else {
        // Non-finite floats in the reply form are written as NaN, inf or -inf here, where
        // append_json_float would write null.
        append_general_float(text, value);  // never from a parsed reply
    }
    text += '`';
    return text;
}

}  // namespace

// Saves the outer form and restores it on destruction, so nested scopes unwind in order: a Common
// scope opened inside an AccountReply scope returns to AccountReply when it ends.
FoundTextScope::FoundTextScope(FoundText form) noexcept : saved_(current_found_text) { current_found_text = form; }
FoundTextScope::~FoundTextScope() { current_found_text = saved_; }

std::string describe_found(const Json& value) { return describe_found(value, current_found_text); }

std::string describe_found(const Json& value, FoundText form) {
    switch (value.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return fmt::format("boolean `{}`", value.get<bool>());
        case Json::value_t::number_integer:
            return fmt::format("integer `{}`", value.get<std::int64_t>());
        case Json::value_t::number_unsigned:
            return fmt::format("integer `{}`", value.get<std::uint64_t>());
        case Json::value_t::number_float:
            return describe_float(value.get<double>(), form);
        case Json::value_t::string: {
            const auto& text = value.get_ref<const std::string&>();
            return "string " + (form == FoundText::Common ? quoted(text) : minimally_quoted(text));
        }
        case Json::value_t::array:
            return "sequence";
        case Json::value_t::object:
            return "map";
        case Json::value_t::binary:
            return "byte array";
        // A discarded value leaves the switch and is named "unit value" below.
        case Json::value_t::discarded:
            break;
    }
    return "unit value";
}

void fail(std::string message) { throw DecodeFailure{std::move(message)}; }

void fail_invalid_type(const Json& found, std::string_view expected) {
    fail(fmt::format("invalid type: {}, expected {}", describe_found(found), expected));
}

void fail_integer_out_of_range(const Json& integer, std::string_view expected) {
    // The text is chosen by the stored kind, so an unsigned 18446744073709551615 prints whole
    // rather than as a negative signed number.
    const std::string digits = integer.is_number_unsigned() ? std::to_string(integer.get<std::uint64_t>())
                                                            : std::to_string(integer.get<std::int64_t>());
    fail(fmt::format("invalid value: integer `{}`, expected {}", digits, expected));
}

void fail_missing_field(std::string_view key) { fail(fmt::format("missing field `{}`", key)); }
void fail_duplicate_field(std::string_view key) { fail(fmt::format("duplicate field `{}`", key)); }

struct DecodeException : std::runtime_error {
    using std::runtime_error::runtime_error;
};

void throw_exception_from_error(const DecodeError& e, const boost::source_location&) {
    throw DecodeException(e.message);
}

}  // namespace sdk_core::schema
