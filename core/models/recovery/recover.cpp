/*
 * Turns a recovery reply into Recover records. parse_recover_reply decodes the wrapper,
 * parse_recover_list reads the inner list, and from_inner maps each service entry field by field.
 */
#include "models/recovery/recover.hpp"

#include <utility>

#include "domain/reply_at.hpp"

namespace sdk_core::models::recovery {

using domain::SdkError;

Recover Recover::from_inner(RecoverInner inner) {
    Recover r;
    r.branch_no = std::move(inner.comp);
    r.account = std::move(inner.ptid);
    // Codes other than 1 and 2 leave account_type empty rather than failing; an unknown subject
    // does the same for recover_type below.
    r.account_type = inner.domn == 1 ? "stock" : inner.domn == 2 ? "futopt" : "";
    r.recover_type = inner.subj == "XBFTXORD" ? "order" : inner.subj == "XBFTXFIL" ? "filled" : "";
    r.recover_count = inner.count;
    return r;
}

boost::system::result<std::vector<Recover>, SdkError> parse_recover_list(const std::optional<Json>& recs) {
    if (!recs) return SdkError::empty_target_response_error();
    // Anything but an array there fails as a decode: "invalid type: ..., expected a sequence".
    auto entries = domain::reply_at<std::vector<RecoverInner>>(*recs, "/RECs");
    if (!entries) return entries.error();
    std::vector<Recover> out;
    out.reserve(entries->size());
    // Each entry is moved, since the decoded list is not used afterwards.
    for (auto& entry : *entries) out.push_back(Recover::from_inner(std::move(entry)));
    return out;
}

boost::system::result<std::vector<Recover>, SdkError> parse_recover_reply(const Json& reply) {
    auto decoded = schema::decode<RecoverResponse>(reply);
    // The decoder's message is kept as the error text.
    if (!decoded) return SdkError::response_parse_error(std::move(decoded.error().message));
    return parse_recover_list(decoded->recs);
}

}  // namespace sdk_core::models::recovery
