#include "models/recovery/recover.hpp"

#include <utility>

namespace sdk_core::models::recovery {

using domain::SdkError;

Recover Recover::from_inner(RecoverInner inner) {
    Recover r;
    r.branch_no = std::move(inner.comp);
    r.account = std::move(inner.ptid);
    r.account_type = inner.domn == 1 ? "stock" : inner.domn == 2 ? "futopt" : "";
    r.recover_type = inner.subj == "XBFTXORD" ? "order" : inner.subj == "XBFTXFIL" ? "filled" : "";
    r.recover_count = inner.count;
    return r;
}

boost::system::result<std::vector<Recover>, SdkError> parse_recover_list(const std::optional<Json>& recs) {
    if (!recs || !recs->is_object()) return SdkError::empty_target_response_error();
    const auto list = recs->find("RECs");
    if (list == recs->end()) return SdkError::empty_target_response_error();
    // Anything but an array there fails as a decode: "invalid type: ..., expected a sequence".
    auto entries = schema::decode<std::vector<RecoverInner>>(*list);
    if (!entries) return SdkError::response_parse_error(std::move(entries.error().message));
    std::vector<Recover> out;
    out.reserve(entries->size());
    for (auto& entry : *entries) out.push_back(Recover::from_inner(std::move(entry)));
    return out;
}

}  // namespace sdk_core::models::recovery
