#include "models/stock/filled.hpp"

#include <utility>

namespace sdk_core::models::stock {

using domain::SdkError;

schema::DecodeResult<FilledData> FilledData::from_value(const Json& value) { return schema::decode<FilledData>(value); }

boost::system::result<std::vector<FilledData>, SdkError> decode_filled_list(const Json& array) {
    auto list = schema::decode<std::vector<FilledData>>(array);
    if (!list) return SdkError::response_parse_error(std::move(list.error().message));
    return std::move(*list);
}

boost::system::result<std::vector<FilledData>, SdkError> parse_filled_history(const Json& reply) {
    auto response = schema::decode<FilledResponse>(reply);
    // A reply that is not a fill list is a failure, not an empty history.
    if (!response) return SdkError::response_parse_error(std::move(response.error().message));
    if (!response->fills) return SdkError::empty_target_response_error();
    static const Json::json_pointer inner("/XBFTXFILS");
    if (!response->fills->contains(inner)) return SdkError::empty_target_response_error();
    return decode_filled_list(response->fills->at(inner));
}

}  // namespace sdk_core::models::stock
