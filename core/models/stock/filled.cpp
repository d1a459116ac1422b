#include "models/stock/filled.hpp"

#include <utility>

#include "domain/reply_at.hpp"

namespace sdk_core::models::stock {

using domain::SdkError;

schema::DecodeResult<FilledData> FilledData::from_value(const Json& value) { return schema::decode<FilledData>(value); }

boost::system::result<std::vector<FilledData>, SdkError> parse_filled_history(const Json& reply) {
    auto response = schema::decode<FilledResponse>(reply);
    // A reply that is not a fill list is a failure, not an empty history.
    if (!response) return SdkError::response_parse_error(std::move(response.error().message));
    if (!response->fills) return SdkError::empty_target_response_error();
    return domain::reply_at<std::vector<FilledData>>(*response->fills, "/XBFTXFILS");
}

}  // namespace sdk_core::models::stock
