/*
 * Decodes the product list of a futures/options product-list reply into FutOptSymbolMeta records
 * through the shared reply lookup.
 */
#include "models/futopt/symbol_info.hpp"

#include "domain/reply_at.hpp"

namespace sdk_core::models::futopt {

boost::system::result<std::vector<FutOptSymbolMeta>, domain::SdkError> parse_symbol_meta_list(const Json& reply) {
    // The list sits under "NFOMACOMS" inside the reply's own "NFOMACOMS" member.
    return domain::reply_at<std::vector<FutOptSymbolMeta>>(reply, "/NFOMACOMS/NFOMACOMS", domain::WhenAbsent::Fails,
                                                           domain::WhenUndecodable::OtherError);
}

}  // namespace sdk_core::models::futopt
