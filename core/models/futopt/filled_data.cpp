#include "models/futopt/filled_data.hpp"

#include <utility>

namespace sdk_core::models::futopt {

using domain::SdkError;

schema::DecodeResult<FutOptFilledData> FutOptFilledData::from_value(const Json& value) {
    return schema::decode<FutOptFilledData>(value);
}

boost::system::result<std::vector<FutOptFilledData>, SdkError> decode_futopt_filled_list(const Json& array) {
    auto list = schema::decode<std::vector<FutOptFilledData>>(array);
    if (!list) return SdkError::response_parse_error(std::move(list.error().message));
    return std::move(*list);
}

boost::system::result<std::vector<FutOptFilledData>, SdkError> parse_futopt_filled_history(const Json& reply) {
    auto response = schema::decode<FilledDataResponse>(reply);
    if (!response) return std::vector<FutOptFilledData>{};
    if (!response->fills) return SdkError::empty_target_response_error();
    static const Json::json_pointer inner("/XBFTXFILS");
    if (!response->fills->contains(inner)) return SdkError::empty_target_response_error();
    return decode_futopt_filled_list(response->fills->at(inner));
}

}  // namespace sdk_core::models::futopt
