#pragma once
// The futures/options symbol maps of the SDK core, filled from the service's product lists after
// every login. A key keeps the first value it was given, across logouts and later logins.
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/system/result.hpp>

#include "domain/errors.hpp"
#include "domain/trading_enums.hpp"
#include "models/futopt/symbol_info.hpp"
#include "session/sdk_core.hpp"

namespace sdk_core::operations::futopt {

using SymbolList = std::vector<models::futopt::FutOptSymbolMeta>;

// The products of one market, in the reply's order. Needs a login; takes the connector's lock for
// the query. The caller holds the core's lock.
boost::system::result<SymbolList, domain::ErrorBox> future_option_mapping(session::SdkCore& core,
                                                                          domain::FutOptMarketType market_type);

// Both queries of the day and night market first; a failure of either changes no map.
boost::system::result<void, domain::ErrorBox> load_future_symbol_map(session::SdkCore& core);
boost::system::result<void, domain::ErrorBox> load_option_symbol_map(session::SdkCore& core);

// A login of the SDK object: `login` (SdkCore& -> its result) under the core's lock, then, once it
// has succeeded, the option map and the future map, each under a hold of its own. Before each load
// the core goes first to a call that waits for it (an order write queued behind the login), so the
// product lists do not hold it up. A failed load is dropped: the login's result stands.
template <class Login>
auto login_then_load_symbol_maps(session::SharedCore& shared, Login&& login) {
    std::lock_guard lock(shared.mutex);
    auto accounts = std::forward<Login>(login)(*shared.core);
    if (accounts) {
        shared.mutex.hand_over();
        (void)load_option_symbol_map(*shared.core);
        shared.mutex.hand_over();
        (void)load_future_symbol_map(*shared.core);
    }
    return accounts;
}

// The map filling of the loaders, given the day list followed by the night list. Each takes the
// first map's lock, then the second's.
void add_future_symbols(session::GuardedMap<std::string>& txsy_map, session::GuardedMap<std::string>& symb_map,
                        const SymbolList& records);
void add_option_symbols(session::GuardedMap<session::OptionName>& txsy_map, session::GuardedMap<std::int32_t>& sptp_map,
                        const SymbolList& records);

}  // namespace sdk_core::operations::futopt
