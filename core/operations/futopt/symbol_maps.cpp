#include "operations/futopt/symbol_maps.hpp"

#include <mutex>
#include <utility>

#include "clock/clock.hpp"
#include "domain/command.hpp"
#include "logging/duration_text.hpp"
#include "logging/logging.hpp"
#include "schema/enums.hpp"

namespace sdk_core::operations::futopt {

namespace {

using domain::ErrorBox;
using domain::FutOptMarketType;

constexpr std::string_view symbol_log_target = "sdk_core::dorvi::dorvi_sdk::stock::stock_info";
constexpr std::string_view exchange_mark = "TAIMEX";
constexpr std::int32_t default_strike_scale = 10;

boost::system::result<SymbolList, ErrorBox> day_and_night(session::SdkCore& core, FutOptMarketType day,
                                                          FutOptMarketType night) {
    auto records = future_option_mapping(core, day);
    if (!records) return records.error();
    auto night_records = future_option_mapping(core, night);
    if (!night_records) return night_records.error();
    for (auto& r : *night_records) records->push_back(std::move(r));
    return records;
}

// An unnamed futures product of type 1 is found by its service code without the "FI" prefix.
std::string future_key(const models::futopt::FutOptSymbolMeta& r) {
    if (!r.txsy.empty() || r.type != "1") return r.txsy;
    if (r.symb.size() >= 2 && r.symb.starts_with("FI")) return r.symb.substr(2);
    return r.symb;
}

}  // namespace

boost::system::result<SymbolList, ErrorBox> future_option_mapping(session::SdkCore& core,
                                                                  FutOptMarketType market_type) {
    if (auto logged_in = core.check_logged_in(); !logged_in) return ErrorBox(logged_in.error());
    logging::debug(symbol_log_target, "[future_option_mapping] {}",
                   schema::member_names<FutOptMarketType>()[schema::position(market_type)]);
    const auto start = clock::monotonic_now();
    auto reply = [&] {
        std::lock_guard lock(core.connector->mutex);
        const domain::Command<models::futopt::FutOptItems> request{
            std::nullopt, std::nullopt, models::futopt::FutOptItems{market_type, std::string(exchange_mark)}, 1};
        return core.connector->connector.call_method(request, "GetNFOMacomExt", "TAOBOConMgmt", false);
    }();
    logging::info("client", "[future_option_mapping]: {}", logging::duration_text(clock::monotonic_now() - start));
    if (!reply) return reply.error();
    auto list = models::futopt::parse_symbol_meta_list(*reply);
    if (!list) return ErrorBox(std::move(list.error()));
    return std::move(*list);
}

void add_future_symbols(session::GuardedMap<std::string>& txsy_map, session::GuardedMap<std::string>& symb_map,
                        const SymbolList& records) {
    std::lock_guard txsy_lock(txsy_map.mutex);
    for (const auto& r : records) txsy_map.map.try_emplace(r.symb, r.txsy);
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
