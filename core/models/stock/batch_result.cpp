#include "models/stock/batch_result.hpp"

#include <utility>

namespace sdk_core::models::stock {

using domain::SdkError;

namespace {
const Json::json_pointer list_pointer("/XBFTXORDS/XBFTXORDS");
}

schema::DecodeResult<BatchResult> BatchResult::from_value(const Json& value) {
    return schema::decode<BatchResult>(value);
}

boost::system::result<std::vector<BatchResult>, SdkError> parse_batch_results(const Json& reply) {
    if (!reply.contains(list_pointer)) return std::vector<BatchResult>{};
    auto list = schema::decode<std::vector<BatchResult>>(reply.at(list_pointer));
    if (!list) return SdkError::response_parse_error(std::move(list.error().message));
    return std::move(*list);
}

boost::system::result<std::vector<OrderResult>, SdkError> parse_batch_order_results(const Json& reply) {
    if (!reply.contains(list_pointer)) return std::vector<OrderResult>{};
    return decode_order_result_list(reply.at(list_pointer));
}

}  // namespace sdk_core::models::stock
