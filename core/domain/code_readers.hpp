#pragma once
// Field readers for the service's numbers and codes. The code readers never fail on a code they
// do not know: it becomes UnSupported or UnDefined and one INFO line says so.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "domain/trading_enums.hpp"
#include "schema/readers.hpp"

namespace sdk_core::domain {

inline constexpr std::string_view code_reader_log_target = "sdk_core::dorvi::models::utils";

// Writes the "{code}, parse {Enum} UnSupported Enum" / "... Undefined Enum" line.
void log_unknown_code(std::int64_t code, std::string_view enum_name, bool unsupported);

// A table of the codes one enumeration is read from.
template <class E, std::size_t Known, std::size_t Unsupported>
struct CodeTable {
    std::string_view name;
    std::array<std::pair<std::int64_t, E>, Known> known;
    std::array<std::int64_t, Unsupported> unsupported;
};

template <const auto& Table>
struct LenientCodeReader {
    using value_type = std::remove_cvref_t<decltype(Table.known[0].second)>;
    static value_type map(std::int64_t code) {
        for (const auto& [c, member] : Table.known)
            if (c == code) return member;
        for (const auto c : Table.unsupported) {
            if (c == code) {
                if constexpr (requires { value_type::UnSupported; }) {
                    log_unknown_code(code, Table.name, true);
                    return value_type::UnSupported;
                }
            }
        }
        log_unknown_code(code, Table.name, false);
        return value_type::UnDefined;
    }
    static value_type read(const Json& v) { return map(schema::I64Reader::read(v)); }
};

namespace codes {
inline constexpr CodeTable<BSAction, 2, 5> bs_action{"BSAction", {{{1, BSAction::Buy}, {2, BSAction::Sell}}}, {3, 11, 12, 101, 102}};
inline constexpr CodeTable<PriceType, 5, 3> price_type{
    "PriceType",
    {{{0, PriceType::Limit}, {10, PriceType::Market}, {1, PriceType::LimitUp}, {2, PriceType::LimitDown}, {21, PriceType::Reference}}},
    {15, 40, 41}};
inline constexpr CodeTable<FutOptPriceType, 4, 4> futopt_price_type{
    "FutOptPriceType",
    {{{0, FutOptPriceType::Limit}, {10, FutOptPriceType::Market}, {15, FutOptPriceType::RangeMarket}, {21, FutOptPriceType::Reference}}},
    {1, 2, 40, 41}};
inline constexpr CodeTable<TimeInForce, 3, 1> time_in_force{
    "TimeInForce", {{{0, TimeInForce::ROD}, {10, TimeInForce::FOK}, {20, TimeInForce::IOC}}}, {100}};
inline constexpr CodeTable<OrderType, 5, 3> order_type{
    "OrderType",
    {{{0, OrderType::Stock}, {3, OrderType::Margin}, {4, OrderType::Short}, {6, OrderType::SBL}, {10, OrderType::DayTrade}}},
    {5, 13, 14}};
inline constexpr CodeTable<FutOptOrderType, 4, 2> futopt_order_type{
    "FutOptOrderType",
    {{{0, FutOptOrderType::New}, {1, FutOptOrderType::Close}, {2, FutOptOrderType::Auto}, {4, FutOptOrderType::FdayTrade}}},
    {3, 9}};
inline constexpr CodeTable<CallPut, 2, 0> call_put{"CallPut", {{{1, CallPut::Call}, {2, CallPut::Put}}}, {}};
}  // namespace codes

using BsActionCode = LenientCodeReader<codes::bs_action>;                      // deserialize_bs_action
using OptionalBsActionCode = schema::OptionalReader<BsActionCode>;            // deserialize_option_bs_action
using OptionalPriceTypeCode = schema::OptionalReader<LenientCodeReader<codes::price_type>>;
using OptionalFutOptPriceTypeCode = schema::OptionalReader<LenientCodeReader<codes::futopt_price_type>>;
using OptionalTimeInForceCode = schema::OptionalReader<LenientCodeReader<codes::time_in_force>>;
using OrderTypeCode = LenientCodeReader<codes::order_type>;
using OptionalOrderTypeCode = schema::OptionalReader<OrderTypeCode>;
using FutOptOrderTypeCode = LenientCodeReader<codes::futopt_order_type>;
using OptionalFutOptOrderTypeCode = schema::OptionalReader<FutOptOrderTypeCode>;
// Tolerant CallPut: an unknown code becomes UnDefined (deserialize_call_put_or_undefined).
using OptionalCallPutOrUndefined = schema::OptionalReader<LenientCodeReader<codes::call_put>>;

// Strict CallPut (deserialize_option_call_put): an unknown code is logged and fails the record
// with "{code} parse CallPut to Enum error".
struct StrictCallPutCode {
    using value_type = CallPut;
    static value_type read(const Json& v);
};
using OptionalStrictCallPut = schema::OptionalReader<StrictCallPutCode>;

// Any JSON number as its shortest plain decimal text: 100 and 100.0 -> "100", 1.5 -> "1.5".
struct NumberAsString {
    using value_type = std::string;
    static std::string read(const Json& v);
};

// null -> absent; a 64-bit integer -> its text, through a double as the service's numbers are.
struct OptionalIntegerAsString {
    using value_type = std::optional<std::string>;
    static value_type read(const Json& v);
};

// null -> absent; any number -> the number divided by ten (strike prices come in tenths).
struct OptionalStrikePrice {
    using value_type = std::optional<double>;
    static value_type read(const Json& v);
};

}  // namespace sdk_core::domain
