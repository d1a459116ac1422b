"""A tour of _dorvi_qev against the bundled fake trading service on 127.0.0.1.

The fake service makes its own test CA, server certificate and a client certificate for the demo
user; the module trusts the CA through SSL_CERT_FILE. Nothing leaves this machine.
"""

import datetime
import os
import sys
import tempfile
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "fake_service"))

from control import FakeService  # noqa: E402

import _dorvi_qev  # noqa: E402
import _dorvi_qev as q  # noqa: E402
from _dorvi_qev import BSAction, CoreSDK, MarketType, Order, OrderType, PriceType, TimeInForce  # noqa: E402

PERSONAL_ID = "A123456789"
OUTPUT = threading.Lock()


def say(*parts):
    """Prints one line whole: the SDK's callback thread prints while the main thread does."""
    with OUTPUT:
        print(*parts, flush=True)


class Inbox:
    """Collects what the SDK's callback thread hands to one callable."""

    def __init__(self, label):
        self.label = label
        self.items = []
        self.cond = threading.Condition()

    def __call__(self, first, second):
        with self.cond:
            say(f"  <- {self.label}: {first!r} {summary(second)}")
            self.items.append((first, second))
            self.cond.notify_all()

    def wait(self, count, timeout=5.0):
        with self.cond:
            self.cond.wait_for(lambda: len(self.items) >= count, timeout)

    def wait_for(self, first, timeout=5.0):
        """Until an item whose first value is `first` has come."""
        with self.cond:
            self.cond.wait_for(lambda: any(item[0] == first for item in self.items), timeout)


def summary(value):
    """Events carry a text; reports carry a record, shown here by its main fields."""
    if isinstance(value, str) or value is None:
        return repr(value)
    fields = ("seq_no", "order_no", "symbol", "status", "after_price", "after_qty", "after_lot", "filled_qty",
              "filled_lot", "filled_price")
    shown = ", ".join(f"{name}={getattr(value, name)!r}" for name in fields if hasattr(value, name))
    return f"{type(value).__name__}({shown})"


def check(result):
    if not result.is_success:
        raise SystemExit(f"failed: {result.message}")
    return result.data


def main():
    say("module version:", _dorvi_qev.version())
    side = BSAction.Sell
    say("an enumeration member:", side, "int:", int(side), "equals 1:", side == 1)

    workdir = tempfile.mkdtemp(prefix="dorvi_qev_demo_")
    os.chdir(workdir)  # the SDK writes its log files under ./log
    with FakeService() as svc:
        os.environ["SSL_CERT_FILE"] = svc.ca_file
        cert = svc.issue_cert(PERSONAL_ID, password="demo-pass")
        svc.add_user(PERSONAL_ID, "password", cert_pem=cert["cert_pem"])
        say("fake trading service:", svc.url)

        sdk = CoreSDK(svc.url)
        events, orders, changes, fills = Inbox("event"), Inbox("order"), Inbox("order changed"), Inbox("filled")
        sdk.set_on_event(events)
        sdk.set_on_order(orders)
        sdk.set_on_order_changed(changes)
        sdk.set_on_filled(fills)
        futopt_orders, futopt_fills = Inbox("futures/options order"), Inbox("futures/options filled")
        sdk.set_on_futopt_order(futopt_orders)
        sdk.set_on_futopt_filled(futopt_fills)

        say("\nlogin")
        accounts = check(sdk.login(PERSONAL_ID, "password", cert["p12_path"], "demo-pass"))
        events.wait_for("200")  # "logged in": its line comes before the accounts
        for account in accounts:
            say("  account:", account)
        stock_account = next(a for a in accounts if a.account_type == "stock")

        say("\nplace a stock order")
        order = Order(BSAction.Buy, "2330", 2000, MarketType.Common, PriceType.Limit, TimeInForce.ROD,
                      OrderType.Stock, "580", "demo")
        placed = check(sdk.stock.place_order(stock_account, order))
        say("  placed:", placed)
        orders.wait(1)

        say("\nchange its price, then its quantity")
        moved = check(sdk.stock.modify_price(stock_account, sdk.stock.make_modify_price_obj(placed, "581")))
        say("  new price:", moved.after_price)
        smaller = check(sdk.stock.modify_quantity(stock_account,
                                                  sdk.stock.make_modify_quantity_obj(placed, 1000)))
        say("  new quantity:", smaller.after_qty)
        changes.wait(2)

        say("\na second order, filled by the service")
        other = check(sdk.stock.place_order(stock_account, order))
        svc.fill(seq_no=other.seq_no, qty=2000, price="580")
        fills.wait(1)
        changes.wait(3)  # the fill changes the order too

        say("\ncancel the first order")
        cancelled = check(sdk.stock.cancel_order(stock_account, placed))
        say("  status:", cancelled.status)
        changes.wait(4)

        say("\ntoday's orders")
        for result in check(sdk.stock.get_order_results(stock_account)):
            say(f"  {result.seq_no} {result.stock_no} {result.buy_sell} price {result.price} "
                f"quantity {result.quantity} filled {result.filled_qty} status {result.status}")

        say("\nthe account's inventories and bank balance")
        for held in check(sdk.accounting.inventories(stock_account)):
            say(f"  {held.stock_no} {held.order_type} today {held.today_qty} tradable {held.tradable_qty} "
                f"odd lots {held.odd.today_qty}")
        say(" ", check(sdk.accounting.bank_remain(stock_account)))

        futopt_account = next(a for a in accounts if a.account_type == "futopt")
        say("\nconvert a futures symbol and place a futures order, filled by the service")
        year = datetime.datetime.now(datetime.timezone(datetime.timedelta(hours=8))).year
        symbol = sdk.futopt.convert_symbol("FITX", f"{year}12")  # the December contract
        say(f"  FITX {year}12 is {symbol}")
        future = q.FutOptOrder(q.FutOptMarketType.Future, q.FutOptPriceType.Limit, q.TimeInForce.ROD,
                               q.FutOptOrderType.New, q.BSAction.Buy, symbol, lot=2, price="18000")
        booked = check(sdk.futopt.place_order(futopt_account, future))
        say(f"  placed: {booked.seq_no} {booked.symbol} {booked.market_type} lot {booked.lot} "
            f"price {booked.price} status {booked.status}")
        futopt_orders.wait(1)
        svc.futopt_fill(seq_no=booked.seq_no, lots=2, price="18000")
        futopt_fills.wait(1)

        say("\nmargin equity and open positions of the futures/options account")
        for equity in check(sdk.futopt_accounting.query_margin_equity(futopt_account)):
            say(f"  {equity.currency}: equity {equity.today_equity} initial margin {equity.initial_margin} "
                f"available {equity.available_margin}")
        for position in check(sdk.futopt_accounting.query_single_position(futopt_account)):
            say(f"  {position.symbol} {position.expiry_date} {position.buy_sell} lots {position.tradable_lot} "
                f"price {position.price} profit {position.profit_or_loss}")
        future = q.FutOptOrder(q.FutOptMarketType.Future, q.FutOptPriceType.Limit, q.TimeInForce.ROD,
                               q.FutOptOrderType.New, BSAction.Buy, f"TXFD{datetime.date.today().year % 10}",
                               lot=1, price="18000")
        say("  margin a new futures lot needs:",
            check(sdk.futopt.query_estimate_margin(futopt_account, future)).estimate_margin)

        say("\na condition order with take-profit and stop-loss legs")
        today = datetime.datetime.now(datetime.timezone.utc).date()
        trigger = q.Condition(q.TradingType.Reference, "2330", q.TriggerContent.MatchedPrice, "575",
                              q.Operator.LessThanOrEqual)
        buy = q.ConditionOrder(q.BSAction.Buy, "2330", q.ConditionMarketType.Common, q.ConditionPriceType.Limit,
                               q.TimeInForce.ROD, q.ConditionOrderType.Stock, 1000, "575")
        legs = q.TPSLWrapper(q.StopSign.Full,
                             tp=q.TPSLOrder("600", q.TimeInForce.ROD, q.ConditionPriceType.Limit,
                                            q.ConditionOrderType.Stock, "600"),
                             sl=q.TPSLOrder("550", q.TimeInForce.ROD, q.ConditionPriceType.Market,
                                            q.ConditionOrderType.Stock))
        guid = check(sdk.stock.single_condition(stock_account, today.strftime("%Y%m%d"),
                                                (today + datetime.timedelta(days=30)).strftime("%Y%m%d"),
                                                q.StopSign.Full, trigger, buy, legs)).guid
        say("  guid:", guid)
        for detail in check(sdk.stock.get_condition_order_by_id(stock_account, guid)):
            say(f"  {detail.guid} {detail.symbol} {detail.condition_content} status {detail.status} "
                f"legs {len(detail.TPSLRecord)}")
        say("  cancelled:", check(sdk.stock.cancel_condition_orders(stock_account, guid)))

        say("\nlogout")
        sdk.logout()
        events.wait(len(events.items) + 1)

        say("\na query after logout fails; failures come back as values, not exceptions")
        refused = sdk.stock.get_order_results(stock_account)
        say(refused)
    say(f"\nlog files: {os.path.join(workdir, 'log')}")


if __name__ == "__main__":
    main()
