/*
 * Decides whether a reply reports failure. Batch-order replies, non-object replies and replies
 * without TAStatus pass through unchanged; otherwise the decoded status block decides.
 */
#include "domain/reply_status.hpp"

namespace sdk_core::domain {

using Checked = boost::system::result<Json, SdkError>;

Checked check_response(Json reply) {
    if (reply.is_object()) {
        if (auto system = reply.find("TASystem"); system != reply.end() && system->is_object()) {
            // Only a TASystem object whose oprn is exactly the text "BatXBFTXOrd" skips the status
            // check.
            if (auto oprn = system->find("oprn"); oprn != system->end() && oprn->is_string() && *oprn == "BatXBFTXOrd")
                return reply;
        }
    }
    if (!reply.is_object() || !reply.contains("TAStatus")) return reply;
    auto status = schema::decode<TAStatus>(reply["TAStatus"]);
    if (!status) return Checked(boost::system::in_place_error, SdkError::response_parse_error(status.error().message));
    if (status->is_error())
        return Checked(boost::system::in_place_error, SdkError::response_error(status->cause.value_or(std::string{})));
    return reply;
}

}  // namespace sdk_core::domain
