"""A first look at _dorvi_qev: what the module offers without a trading connection."""

import _dorvi_qev
from _dorvi_qev import BSAction, GrelmRealtime, TimeInForce

print("version:", _dorvi_qev.version())

# Enumeration members: shown by name, int() is the member's position, equal to that integer.
side = BSAction.Sell
print("member:", side, "int:", int(side), "equals 1:", side == 1)
print("members of TimeInForce:", [name for name in vars(TimeInForce) if not name.startswith("_")])

# Endpoints of the market-data service, for market-data software.
print("market data REST:", GrelmRealtime.realtime_rest_url())
print("market data WebSocket:", GrelmRealtime.realtime_ws_normal_url())
