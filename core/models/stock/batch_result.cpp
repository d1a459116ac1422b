/*
 * Reads batch-list and batch-detail replies. Both use the same list pointer: batches decode as
 * BatchResult, orders through OrderResultListReader, and an absent list gives an empty vector.
 */
#include "models/stock/batch_result.hpp"

#include <string_view>

#include "domain/reply_at.hpp"

namespace sdk_core::models::stock {

using domain::SdkError;

namespace {
// Shared by both parsers, so the two replies must keep their lists at the same place.
constexpr std::string_view list_pointer = "/XBFTXORDS/XBFTXORDS";
}

schema::DecodeResult<BatchResult> BatchResult::from_value(const Json& value) {
    return schema::decode<BatchResult>(value);
}

boost::system::result<std::vector<BatchResult>, SdkError> parse_batch_results(const Json& reply) {
    return domain::reply_at<std::vector<BatchResult>>(reply, list_pointer, domain::WhenAbsent::IsEmpty);
}

boost::system::result<std::vector<OrderResult>, SdkError> parse_batch_order_results(const Json& reply) {
    return domain::reply_at<std::vector<OrderResult>, OrderResultListReader>(reply, list_pointer,
                                                                             domain::WhenAbsent::IsEmpty);
}

}  // namespace sdk_core::models::stock
