#pragma once
// Built-in service endpoints. The trading endpoint can be replaced by the SDK object's url
// argument; the market-data ones are handed out to market-data software as they are.
#include <string_view>

namespace sdk_core::domain {

inline constexpr std::string_view version = "2.0.1";
inline constexpr std::string_view trading_service_url = "wss://trade.dorvi.example/TASP/XCPXWS";

// The REST host is also where the market-data token exchange posts.
inline constexpr std::string_view realtime_rest_url = "https://api.marketdata.dorvi.example/marketdata";
inline constexpr std::string_view realtime_ws_normal_url = "wss://ws.marketdata.dorvi.example/marketdata";
inline constexpr std::string_view realtime_ws_speed_url = "wss://ws-speed.marketdata.dorvi.example/marketdata";

}  // namespace sdk_core::domain
