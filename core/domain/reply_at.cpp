/*
 * Pointer lookup and the choice of error for an undecodable value, both behind reply_at.
 */
#include "domain/reply_at.hpp"

#include <string>

namespace sdk_core::domain {

const Json* value_at(const Json& reply, std::string_view pointer) {
    const Json::json_pointer at{std::string(pointer)};
    // contains() is checked first, so a missing path gives nullptr instead of an exception from
    // at().
    return reply.contains(at) ? &reply.at(at) : nullptr;
}

SdkError undecodable(WhenUndecodable how, std::string decoder_text) {
    if (how == WhenUndecodable::OtherError) return SdkError::other_error(std::move(decoder_text));
    return SdkError::response_parse_error(std::move(decoder_text));
}

}  // namespace sdk_core::domain
