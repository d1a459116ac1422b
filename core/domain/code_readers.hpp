#pragma once
// Field readers for the service's numbers and codes, and names for the enumerations' code readers.
#include <optional>
#include <string>

#include "domain/code_table.hpp"
#include "domain/trading_enums.hpp"
#include "schema/readers.hpp"
#include "schema/record.hpp"

namespace sdk_core::domain {

// The enumerations' own readers (each enumeration's fields read through its reader by default).
using BsActionCode = schema::default_reader_t<BSAction>;
using OptionalBsActionCode = schema::default_reader_t<std::optional<BSAction>>;
using OptionalPriceTypeCode = schema::default_reader_t<std::optional<PriceType>>;
using OptionalFutOptPriceTypeCode = schema::default_reader_t<std::optional<FutOptPriceType>>;
using OptionalTimeInForceCode = schema::default_reader_t<std::optional<TimeInForce>>;
using OrderTypeCode = schema::default_reader_t<OrderType>;
using OptionalOrderTypeCode = schema::default_reader_t<std::optional<OrderType>>;
using FutOptOrderTypeCode = schema::default_reader_t<FutOptOrderType>;
using OptionalFutOptOrderTypeCode = schema::default_reader_t<std::optional<FutOptOrderType>>;
using OptionalStrictCallPut = schema::default_reader_t<std::optional<CallPut>>;

// Tolerant CallPut: an unknown code becomes UnDefined.
inline constexpr auto call_put_lenient_codes = code_table<CallPut>({{1, CallPut::Call}, {2, CallPut::Put}});
using OptionalCallPutOrUndefined = schema::OptionalReader<LenientCodeReader<call_put_lenient_codes>>;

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
