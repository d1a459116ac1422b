#pragma once
// Reading a value out of a service reply: the value at a JSON pointer, decoded through the
// records machinery, with the failures the SDK reports for replies it cannot use.
//
//   reply_at<std::vector<FilledData>>(reply, "/XBFTXFILS/XBFTXFILS")
//
// gives the list, EmptyTargetResponseError ("查無資料") when the reply does not hold that value,
// or ResponseParseError with the decoder's text when the value does not decode.
#include <string_view>
#include <utility>

#include <boost/system/result.hpp>

#include "domain/errors.hpp"
#include "schema/json.hpp"
#include "schema/record.hpp"

namespace sdk_core::domain {

// What a reply that leaves the value out means.
enum class WhenAbsent : unsigned char {
    Fails,    // EmptyTargetResponseError
    IsEmpty,  // an empty list
};

// How a value that does not decode is reported.
enum class WhenUndecodable : unsigned char {
    ParseError,  // ResponseParseError with the decoder's text
    OtherError,  // OtherError with the decoder's text alone
};

// The value at `pointer` ("/A/B"), or nullptr when the reply does not hold one there.
const Json* value_at(const Json& reply, std::string_view pointer);

// The failure for a value that does not decode.
SdkError undecodable(WhenUndecodable how, std::string decoder_text);

template <class T, class Reader = schema::default_reader_t<T>>
boost::system::result<T, SdkError> reply_at(const Json& reply, std::string_view pointer,
                                            WhenAbsent absent = WhenAbsent::Fails,
                                            WhenUndecodable how = WhenUndecodable::ParseError) {
    const Json* value = value_at(reply, pointer);
    if (!value) {
        if constexpr (schema::is_vector_v<T>)
            if (absent == WhenAbsent::IsEmpty) return T{};
        return SdkError::empty_target_response_error();
    }
    auto decoded = schema::decode<T, Reader>(*value);
    if (!decoded) return undecodable(how, std::move(decoded.error().message));
    return std::move(*decoded);
}

}  // namespace sdk_core::domain
