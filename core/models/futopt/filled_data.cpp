#include "models/futopt/filled_data.hpp"

#include <utility>

#include "domain/reply_at.hpp"

namespace sdk_core::models::futopt {

using domain::SdkError;

schema::DecodeResult<FutOptFilledData> FutOptFilledData::from_value(const Json& value) {
    return schema::decode<FutOptFilledData>(value);
}

boost::system::result<std::vector<FutOptFilledData>, SdkError> parse_futopt_filled_history(const Json& reply) {
    auto response = schema::decode<FilledDataResponse>(reply);
    // A reply that is not a fill list is a failure, not an empty history.
    if (!response) return SdkError::response_parse_error(std::move(response.error().message));
    if (!response->fills) return SdkError::empty_target_response_error();
    return domain::reply_at<std::vector<FutOptFilledData>>(*response->fills, "/XBFTXFILS");
}

}  // namespace sdk_core::models::futopt
