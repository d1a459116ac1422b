"""Tables shared by the module-surface and enumeration tests."""

import os
import subprocess
import sys

from control import LONG_WAIT

# Every class the module registers, in registration order.
REGISTERED_CLASSES = [
    "CoreSDK", "Order", "TimeInForce", "OrderType", "PriceType", "MarketType", "BSAction", "CallPut",
    "GrelmRealtime", "Condition", "TriggerContent", "TradingType", "Operator", "TimeSliceOrderType",
    "StopSign", "TPSLOrder", "TPSLWrapper", "ConditionOrder", "ConditionMarketType", "ConditionOrderType",
    "ConditionPriceType", "ConditionDayTrade", "ConditionStatus", "SplitDescription", "TrailOrder",
    "Direction", "HistoryStatus", "FutOptOrder", "FutOptOrderType", "TrailFutOptOrder", "FutOptPriceType",
    "FutOptMarketType",
]

# The registered enumeration classes and their members; a member's int() is its position here.
REGISTERED_ENUMS = {
    "TimeInForce": ["ROD", "FOK", "IOC", "UnSupported", "UnDefined"],
    "OrderType": ["Stock", "Margin", "Short", "SBL", "DayTrade", "UnSupported", "UnDefined"],
    "PriceType": ["Limit", "Market", "LimitUp", "LimitDown", "Reference", "UnSupported", "UnDefined"],
    "MarketType": ["Common", "Fixing", "Odd", "IntradayOdd", "Emg", "EmgOdd", "UnSupported", "UnDefined"],
    "BSAction": ["Buy", "Sell", "UnSupported", "UnDefined"],
    "CallPut": ["Call", "Put", "UnDefined"],
    "TriggerContent": ["BidPrice", "AskPrice", "MatchedPrice", "TotalQuantity", "TotalValue", "Time"],
    "TradingType": ["Reference", "Index", "Scheduled"],
    "Operator": ["GreaterThanOrEqual", "LessThanOrEqual", "GreaterThan", "LessThan"],
    "TimeSliceOrderType": ["Type1", "Type2", "Type3", "Type4", "Type5", "Type6", "Type7"],
    "StopSign": ["Full", "Partial", "UntilEnd"],
    "ConditionMarketType": ["Common", "Fixing", "Odd", "IntradayOdd"],
    "ConditionOrderType": ["Stock", "Margin", "Short", "DayTrade"],
    "ConditionPriceType": ["Limit", "Market", "BidPrice", "AskPrice", "MatchedPrice", "LimitUp", "LimitDown",
                           "Reference"],
    "ConditionStatus": ["Type%d" % i for i in range(1, 12)],
    "Direction": ["Up", "Down"],
    "HistoryStatus": ["Type%d" % i for i in range(1, 7)],
    "FutOptOrderType": ["New", "Close", "Auto", "FdayTrade", "UnSupported", "UnDefined"],
    "FutOptPriceType": ["Limit", "Market", "RangeMarket", "Reference", "UnSupported", "UnDefined"],
    "FutOptMarketType": ["Future", "Option", "FutureNight", "OptionNight", "UnSupported", "UnDefined"],
}

# Enumeration classes that are not registered; Python meets them only as attribute values.
UNREGISTERED_ENUMS = {
    "Oxtp": ["NewOrder", "ModifyPrice", "ModifyQuantity", "CancelOrder", "BatchOrderList", "BatchOrderDetail",
             "EstimateMargin", "UnSupported", "UnDefined"],
    "FutOptConditionOrderType": ["New", "Close"],
    "FutOptConditionPriceType": ["Limit", "Market", "BidPrice", "AskPrice", "MatchedPrice", "LimitUp", "LimitDown",
                                 "Reference", "RangeMarket"],
}

# Classes of the module that exist only behind objects the system returns, never as module names.
UNREGISTERED_CLASSES = [
    "Stock", "Futopt", "Accounting", "FutoptAccounting", "CustomReturnType", "Account", "AccountRes",
    "Oxtp", "FutOptConditionOrderType", "FutOptConditionPriceType", "OrderResult", "FilledData", "Recover",
]


def run_python(code, cwd):
    """Runs code in a fresh interpreter (same PYTHONPATH) in cwd; returns the completed process."""
    return subprocess.run([sys.executable, "-c", code], cwd=cwd, env=dict(os.environ), capture_output=True,
                          text=True, timeout=3 * LONG_WAIT)
