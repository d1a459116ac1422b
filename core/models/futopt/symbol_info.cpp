#include "models/futopt/symbol_info.hpp"

#include <utility>

namespace sdk_core::models::futopt {

boost::system::result<std::vector<FutOptSymbolMeta>, domain::SdkError> parse_symbol_meta_list(const Json& reply) {
    static const Json::json_pointer list_at("/NFOMACOMS/NFOMACOMS");
    if (!reply.contains(list_at)) return domain::SdkError::empty_target_response_error();
    auto list = schema::decode<std::vector<FutOptSymbolMeta>>(reply.at(list_at));
    if (!list) return domain::SdkError::other_error(std::move(list.error().message));
    return std::move(*list);
}

}  // namespace sdk_core::models::futopt
