/*
 * Fetches the futures and options product lists from the service and fills the core's symbol maps
 * from them. day_and_night runs the product_list query for the day market and then for the night
 * market and appends the night records after the day ones. The loaders pass the joined list to
 * add_future_symbols or add_option_symbols. Because the maps are filled with try_emplace, an
 * existing key keeps its value, so a day record wins over a night record with the same key.
 */
#include "operations/futopt/symbol_maps.hpp"

#include <mutex>
#include <utility>

#include "domain/command.hpp"
#include "session/operation.hpp"

namespace sdk_core::operations::futopt {

namespace {

using domain::ErrorBox;
using domain::FutOptMarketType;

constexpr std::string_view symbol_log_target = "sdk_core::dorvi::dorvi_sdk::stock::stock_info";
constexpr std::string_view exchange_mark = "TAIMEX";
// This scale is used for any record that comes without an sptp value.
constexpr std::int32_t default_strike_scale = 10;

boost::system::result<SymbolList, ErrorBox> day_and_night(session::SdkCore& core, FutOptMarketType day,
                                                          FutOptMarketType night) {
    // If either query fails, its error is returned and no records from either market are kept.
    auto records = future_option_mapping(core, day);
    if (!records) return records.error();
    auto night_records = future_option_mapping(core, night);
    if (!night_records) return night_records.error();
    for (auto& r : *night_records) records->push_back(std::move(r));
    return records;
}

// The products of one market.
const session::Query product_list{
    .name = "future_option_mapping",
    .oprn = "GetNFOMacomExt",
    .intf = "TAOBOConMgmt",
    .refusal = session::Refusal::NotLoggedIn,
    .entry = {session::debug_line(symbol_log_target, "[future_option_mapping] {0}").once_admitted()},
    .timed = true,
    .request = [](session::SdkCore&, FutOptMarketType market) -> session::Built<models::futopt::FutOptItems> {
        return domain::Command<models::futopt::FutOptItems>{
            std::nullopt, std::nullopt, models::futopt::FutOptItems{market, std::string(exchange_mark)}, 1};
    },
    .reply = models::futopt::parse_symbol_meta_list,
};

// An unnamed futures product of type 1 is found by its service code without the "FI" prefix.
std::string future_key(const models::futopt::FutOptSymbolMeta& r) {
    // A record with a non-empty txsy, or of any type other than "1", is keyed by its txsy.
    // Otherwise the key is symb without a leading "FI": symb "FIAB" becomes "AB".
    if (!r.txsy.empty() || r.type != "1") return r.txsy;
    if (r.symb.size() >= 2 && r.symb.starts_with("FI")) return r.symb.substr(2);
    return r.symb;
}

}  // namespace

boost::system::result<SymbolList, ErrorBox> future_option_mapping(session::SdkCore& core,
                                                                  FutOptMarketType market_type) {
    return session::run(core, product_list, market_type);
}

void add_future_symbols(session::GuardedMap<std::string>& txsy_map, session::GuardedMap<std::string>& symb_map,
                        const SymbolList& records) {
    std::lock_guard txsy_lock(txsy_map.mutex);
    // The two maps point in opposite directions: txsy_map goes from symb to txsy for
    // convert_symbol, and symb_map goes from future_key to symb for build_futopt_order_params.
    for (const auto& r : records) txsy_map.map.try_emplace(r.symb, r.txsy);
    // The first lock is still held when this one is taken, so both maps are locked together until
    // the function returns.
    std::lock_guard symb_lock(symb_map.mutex);
    for (const auto& r : records) symb_map.map.try_emplace(future_key(r), r.symb);
}

void add_option_symbols(session::GuardedMap<session::OptionName>& txsy_map, session::GuardedMap<std::int32_t>& sptp_map,
                        const SymbolList& records) {
    std::lock_guard txsy_lock(txsy_map.mutex);
    for (const auto& r : records)
        txsy_map.map.try_emplace(r.symb, session::OptionName{r.txsy, r.sptp.value_or(default_strike_scale)});
    std::lock_guard sptp_lock(sptp_map.mutex);
    for (const auto& r : records)
        if (r.orsy && r.orsy->empty()) sptp_map.map.try_emplace(r.symb, r.sptp.value_or(default_strike_scale));
}

boost::system::result<void, ErrorBox> load_future_symbol_map(session::SdkCore& core) {
    auto records = day_and_night(core, FutOptMarketType::Future, FutOptMarketType::FutureNight);
    if (!records) return records.error();
    // The maps are filled only after both the day and the night query have succeeded.
    add_future_symbols(*core.future_txsy_map, *core.future_symb_map, *records);
    return {};
}

boost::system::result<void, ErrorBox> load_option_symbol_map(session::SdkCore& core) {
    auto records = day_and_night(core, FutOptMarketType::Option, FutOptMarketType::OptionNight);
    if (!records) return records.error();
    add_option_symbols(*core.option_txsy_map, *core.option_sptp_map, *records);
    return {};
}

}  // namespace sdk_core::operations::futopt
