#pragma once
// The trading vocabulary shared by requests, replies and the Python classes. A member's position
// is what Python's int() gives; the wire code is the text a request carries and never derives from
// it; the read codes are the numbers replies and reports carry.
#include "domain/code_table.hpp"
#include "schema/enums.hpp"
#include "schema/json.hpp"

namespace sdk_core::domain {

QEV_ENUM(BSAction, Buy, Sell, UnSupported, UnDefined)
QEV_WIRE_CODES(BSAction, "1", "2", "UnSupported", "UnDefined")
QEV_READ_CODES(BSAction, {{1, BSAction::Buy}, {2, BSAction::Sell}}, {3, 11, 12, 101, 102})

QEV_ENUM(TimeInForce, ROD, FOK, IOC, UnSupported, UnDefined)
QEV_WIRE_CODES(TimeInForce, "0", "10", "20", "UnSupported", "UnDefined")
QEV_READ_CODES(TimeInForce, {{0, TimeInForce::ROD}, {10, TimeInForce::FOK}, {20, TimeInForce::IOC}}, {100})

QEV_ENUM(OrderType, Stock, Margin, Short, SBL, DayTrade, UnSupported, UnDefined)
QEV_WIRE_CODES(OrderType, "0", "3", "4", "6", "10", "UnSupported", "UnDefined")
QEV_READ_CODES(OrderType,
               {{0, OrderType::Stock},
                {3, OrderType::Margin},
                {4, OrderType::Short},
                {6, OrderType::SBL},
                {10, OrderType::DayTrade}},
               {5, 13, 14})

QEV_ENUM(FutOptOrderType, New, Close, Auto, FdayTrade, UnSupported, UnDefined)
QEV_WIRE_CODES(FutOptOrderType, "0", "1", "2", "4", "UnSupported", "UnDefined")
QEV_READ_CODES(FutOptOrderType,
               {{0, FutOptOrderType::New},
                {1, FutOptOrderType::Close},
                {2, FutOptOrderType::Auto},
                {4, FutOptOrderType::FdayTrade}},
               {3, 9})

// Market is "10" although it sits before LimitUp ("1") and LimitDown ("2").
QEV_ENUM(PriceType, Limit, Market, LimitUp, LimitDown, Reference, UnSupported, UnDefined)
QEV_WIRE_CODES(PriceType, "0", "10", "1", "2", "21", "UnSupported", "UnDefined")
QEV_READ_CODES(PriceType,
               {{0, PriceType::Limit},
                {10, PriceType::Market},
                {1, PriceType::LimitUp},
                {2, PriceType::LimitDown},
                {21, PriceType::Reference}},
               {15, 40, 41})

QEV_ENUM(FutOptPriceType, Limit, Market, RangeMarket, Reference, UnSupported, UnDefined)
QEV_WIRE_CODES(FutOptPriceType, "0", "10", "15", "21", "UnSupported", "UnDefined")
QEV_READ_CODES(FutOptPriceType,
               {{0, FutOptPriceType::Limit},
                {10, FutOptPriceType::Market},
                {15, FutOptPriceType::RangeMarket},
                {21, FutOptPriceType::Reference}},
               {1, 2, 40, 41})

// Several members share a code; a stock order carries a further key of its own to tell them apart.
QEV_ENUM(MarketType, Common, Fixing, Odd, IntradayOdd, Emg, EmgOdd, UnSupported, UnDefined)
QEV_WIRE_CODES(MarketType, "0", "30", "20", "20", "0", "20", "UnSupported", "UnDefined")

QEV_ENUM(FutOptMarketType, Future, Option, FutureNight, OptionNight, UnSupported, UnDefined)
QEV_WIRE_CODES(FutOptMarketType, "1", "2", "31", "32", "UnSupported", "UnDefined")

QEV_ENUM(Oxtp, NewOrder, ModifyPrice, ModifyQuantity, CancelOrder, BatchOrderList, BatchOrderDetail, EstimateMargin,
         UnSupported, UnDefined)
QEV_WIRE_CODES(Oxtp, "0", "15", "20", "30", "120", "100", "600", "UnSupported", "UnDefined")

QEV_ENUM(CallPut, Call, Put, UnDefined)
QEV_WIRE_CODES(CallPut, "1", "2", "UnDefined")
// Read strictly: an unknown code is logged and fails the record with "{code} parse CallPut to Enum error".
struct StrictCallPutCode {
    using value_type = CallPut;
    static value_type read(const Json& v);
};
StrictCallPutCode code_reader(CallPut);

// True for the two members that stand for codes read from the service, never sent.
template <class E>
constexpr bool is_unsupported_or_undefined(E value) {
    if constexpr (requires { E::UnSupported; }) {
        if (value == E::UnSupported) return true;
    }
    return value == E::UnDefined;
}

}  // namespace sdk_core::domain
