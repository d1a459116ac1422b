"""Futures/options trading end to end: the module against the fake trading service."""

import datetime
import queue
import threading

import pytest

import _dorvi_qev as q
from control import LONG_WAIT, reply_body

PID = "F123456789"


def bodies(session, oprn):
    """The bodies of the requests of `oprn` since the last look."""
    return [frame["body"] for frame in session.sent(oprn)]


def trading_date():
    return datetime.datetime.now(datetime.timezone(datetime.timedelta(hours=8))).strftime("%Y%m%d")


def year_digit():
    return str(datetime.date.today().year)[-1]


def option_order(symbol=None, price="530", lot=1, user_def=None, symbol2=None):
    symbol = symbol or f"TXO20000E{year_digit()}"
    return q.FutOptOrder(q.FutOptMarketType.Option, q.FutOptPriceType.Limit, q.TimeInForce.ROD,
                         q.FutOptOrderType.Auto, q.BSAction.Buy, symbol, lot=lot, price=price, user_def=user_def,
                         symbol2=symbol2, buy_sell2=q.BSAction.Sell if symbol2 else None)


def future_order(symbol=None, price="18000", lot=2):
    return q.FutOptOrder(q.FutOptMarketType.Future, q.FutOptPriceType.Limit, q.TimeInForce.ROD,
                         q.FutOptOrderType.New, q.BSAction.Buy, symbol or f"TXFD{year_digit()}", lot=lot, price=price)


def test_convert_symbol_and_place_both_kinds(session):
    y = datetime.datetime.now(datetime.timezone(datetime.timedelta(hours=8))).year
    assert session.futopt.convert_symbol("FITX", f"{y}04") == f"TXFD{y % 10}"
    assert session.futopt.convert_symbol("TXO", f"{y}05", 2000.0, q.CallPut.Put) == f"TXO20000Q{y % 10}"
    for args, text in [(("FITX", f"{y}/04"), "expiry_date format error, should be YYYYMM"),
                       (("FITX", f"{y + 2}04"), "expiry_date"),
                       (("NOPE", f"{y}04"), "Symbol Name error"),
                       (("TXO", f"{y}05", 100000.0, q.CallPut.Call), "Symbol Name error"),
                       (("TXO", f"{y}05", float("nan"), q.CallPut.Call), "Symbol Name error")]:
        with pytest.raises(ValueError, match=f"^{text}$"):
            session.futopt.convert_symbol(*args)
    with pytest.raises(TypeError, match="call_put"):
        session.futopt.convert_symbol("TXO", f"{y}05", 2000.0, 1)

    placed = session.futopt.place_order(session.futopt_account, future_order())
    assert (placed.is_success, placed.message) == (True, None)
    body, = bodies(session, "SetXBFTXOrd")
    assert (body["symb"], body["lino"], body["_oxtp"], body["domn"]) == ("FITX", "1", "0", "2")
    assert "_sigs" in body and "_asyn" not in body and "capu" not in body
    record = placed.data
    assert type(record).__name__ == "FutOptOrderResult"
    assert (record.symbol, record.lot, record.price, record.market_type) == ("FITX", 2, 18000.0, q.FutOptMarketType.Future)

    option = session.futopt.place_order(session.futopt_account, option_order(), True)
    assert option.is_success, option.message
    body, = bodies(session, "SetXBFTXOrd")
    assert (body["symb"], body["stpr"], body["capu"], body["_asyn"]) == ("TXO", "20000", "1", 2)
    assert (option.data.strike_price, option.data.call_put) == (2000.0, q.CallPut.Call)


@pytest.mark.parametrize("order, text", [
    (lambda: option_order(price="1,5"), "Price should be numbers, input is 1,5"),
    (lambda: option_order(lot=0), "Quantity must >= 1, input is 0"),
    (lambda: option_order(symbol="TXO20000E"), "Symbol length is not long enough"),
    (lambda: option_order(symbol=f"TXO2O000E{year_digit()}"), "invalid digit found in string"),
    (lambda: option_order(symbol=f"ZRO20000E{year_digit()}"), "Symbol Name error"),  # strike scale 0
    (lambda: option_order(symbol2=f"TGO20000E{year_digit()}"), "Symbol Name error"),  # not in the list
])
def test_refused_orders_send_nothing(session, order, text):
    result = session.futopt.place_order(session.futopt_account, order())
    assert (result.is_success, result.message, result.data) == (False, text, None)
    assert bodies(session, "SetXBFTXOrd") == []


def test_account_and_argument_checks(session):
    assert session.futopt.place_order(session.stock_account, future_order()).message == "帳號類別錯誤"
    assert session.futopt.get_order_results(session.stock_account).message == "帳號類別錯誤"
    with pytest.raises(TypeError, match="unblock"):
        session.futopt.place_order(session.futopt_account, future_order(), 1)
    with pytest.raises(TypeError, match="market_type"):
        session.futopt.filled_history(session.futopt_account, None, "20240101")
    with pytest.raises(TypeError, match="orders"):
        session.futopt.batch_cancel_order(session.futopt_account, "abc")
    assert session.svc.received() == []


def test_changes_cancel_and_the_builders(session):
    order = session.futopt.place_order(session.futopt_account, future_order(lot=3)).data
    price = session.futopt.make_modify_price_obj(order, "18100")
    assert (price.new_price, price.new_price_type, price.stock_no) == ("18100", q.FutOptPriceType.Limit, "FITX")
    changed = session.futopt.modify_price(session.futopt_account, price)
    assert changed.is_success, changed.message
    assert changed.data.after_price == 18100.0
    lot = session.futopt.make_modify_lot_obj(order, 1)
    assert session.futopt.modify_lot(session.futopt_account, lot).data.after_lot == 1
    session.svc.received(clear=True)
    cancelled = session.futopt.cancel_order(session.futopt_account, order)
    assert cancelled.is_success and cancelled.data.status == 30
    body, = bodies(session, "SetXBFTXOrd")
    assert (body["_oxtp"], body["symb"], body["comm"]) == ("30", "FITX", order.order_no)
    # refusals of the service come back as failures with its cause
    again = session.futopt.cancel_order(session.futopt_account, order)
    assert (again.is_success, again.message) == (False, "the order is no longer open")
    order.symbol = None
    with pytest.raises(ValueError, match="^此單無法進行刪改，請使用委託查詢此單狀態$"):
        session.futopt.make_modify_lot_obj(order, 1)
    bare = session.futopt.make_modify_price_obj(session.futopt.get_order_results(session.futopt_account).data[0])
    assert (bare.new_price, bare.new_price_type) == (None, None)
    assert session.futopt.modify_price(session.futopt_account, bare).message == "Not enough parameter to modify price"


def test_queries_and_batches(session):
    for o in (future_order(), option_order()):
        assert session.futopt.place_order(session.futopt_account, o).is_success
    session.svc.received(clear=True)
    everything = session.futopt.get_order_results(session.futopt_account)
    assert [r.market_type for r in everything.data] == [q.FutOptMarketType.Future, q.FutOptMarketType.Option]
    body, = bodies(session, "GetXBFTXOrd")
    assert body["lino"] == [1, 2, 31, 32] and "_verb" not in body
    only = session.futopt.get_order_results_detail(session.futopt_account, q.FutOptMarketType.Option)
    assert [r.symbol for r in only.data] == ["TXO"] and only.data[0].details is not None
    night = session.futopt.get_order_results(session.futopt_account, q.FutOptMarketType.FutureNight)
    assert night.message == "查無資料"
    today = trading_date()
    assert len(session.futopt.order_history(session.futopt_account, today, today).data) == 2
    assert session.futopt.order_history(session.futopt_account, "20240101", "20240201").message == \
        "Maximum query period is 30 days. Please adjust the parameters."

    placed = session.futopt.batch_place_order(session.futopt_account, [future_order(), option_order()])
    assert placed.is_success, placed.message
    assert [r.symbol for r in placed.data] == ["FITX", "TXO"]
    body, = bodies(session, "BatXBFTXOrd")
    assert (body["_oxtp"], body["symb1"], body["stpr2"], body["txpr2"]) == ("10", "FITX", "20000", "530")
    too_many = session.futopt.batch_place_order(session.futopt_account, [future_order()] * 101)
    assert too_many.message.endswith("Max of 100 orders.")
    lists = session.futopt.batch_order_lists(session.futopt_account)
    assert len(lists.data) == 1
    detail = session.futopt.batch_order_detail(session.futopt_account, lists.data[0])
    assert [r.symbol for r in detail.data] == ["FITX", "TXO"]
    cancelled = session.futopt.batch_cancel_order(session.futopt_account, [placed.data[0]])
    assert cancelled.data[0].status == 30
    lots = session.futopt.batch_modify_lot(session.futopt_account,
                                           [session.futopt.make_modify_lot_obj(everything.data[0], 1)])
    assert lots.data[0].after_lot == 1


@pytest.mark.parametrize("make, market, price, strike", [
    (lambda: future_order(lot=2), q.FutOptMarketType.Future, "18001", None),
    (lambda: option_order(lot=2), q.FutOptMarketType.Option, "531", 2000.0),
], ids=["future", "option"])
def test_fill_reaches_the_callables(session, make, market, price, strike):
    orders, changes, fills = queue.Queue(), queue.Queue(), queue.Queue()
    session.sdk.set_on_futopt_order(lambda m, r: orders.put((m, r)))
    session.sdk.set_on_order_futopt_changed(lambda m, r: changes.put((m, r)))
    session.sdk.set_on_futopt_filled(lambda m, r: fills.put((m, r)))
    placed = session.futopt.place_order(session.futopt_account, make()).data
    _, reported = orders.get(timeout=LONG_WAIT)
    assert type(reported).__name__ == "FutOptOrderResult" and reported.seq_no == placed.seq_no
    assert (reported.market_type, reported.symbol, reported.lot) == (market, placed.symbol, 2)
    session.svc.futopt_fill(seq_no=placed.seq_no, lots=2, price=price)
    _, fill = fills.get(timeout=LONG_WAIT)
    assert type(fill).__name__ == "FutOptFilledData"
    assert (fill.seq_no, fill.order_no, fill.symbol, fill.filled_lot, fill.filled_price, fill.strike_price) == (
        placed.seq_no, placed.order_no, placed.symbol, 2, float(price), strike)
    _, changed = changes.get(timeout=LONG_WAIT)
    assert (changed.seq_no, changed.filled_lot, changed.after_lot, changed.status) == (placed.seq_no, 2, 0, 50)
    assert orders.empty() and fills.empty() and changes.empty()
    history = session.futopt.filled_history(session.futopt_account, market, trading_date())
    assert [f.filled_no for f in history.data] == [fill.filled_no]
    other = q.FutOptMarketType.Option if market == q.FutOptMarketType.Future else q.FutOptMarketType.Future
    assert session.futopt.filled_history(session.futopt_account, other, "20240101").message == "查無資料"


CLOSED = "Unable to make method calls because underlying connection is closed"


def parse_failed(reason):
    return f"回傳格式解析失敗, 原因 {reason} 請洽所屬營業員"


@pytest.mark.parametrize("script, text", [
    (dict(reply={"XBFTXORD": {"domn": 2}}), parse_failed("missing field `date`")),  # no status: the record is read
    # a failing status is the failure, whatever the rest of the reply holds
    (dict(reply=reply_body("SetXBFTXOrd", code=5, cause="委託失敗", XBFTXORD={"domn": 2})), "委託失敗"),
    (dict(reply=reply_body("SetXBFTXOrd", code=1, XBFTXORD="x")), ""),
    (dict(reply=reply_body("SetXBFTXOrd", XBFTXORD="x")),
     parse_failed('invalid type: string "x", expected struct FutOptOrderResultHidden')),
    (dict(reply=reply_body("SetXBFTXOrd")), "查無資料"),
    (dict(reply=reply_body("SetXBFTXOrd"), html=True), "查無資料"),
    (dict(close=True), CLOSED),
], ids=["no status", "failing status", "failing status without cause", "garbled record", "no record", "html",
        "closed"])
def test_bad_replies_fail_the_order(session, script, text):
    session.svc.script("SetXBFTXOrd", times=1, **script)
    result = session.futopt.place_order(session.futopt_account, future_order())
    assert (result.is_success, result.message, result.data) == (False, text, None)
    if not script.get("close"):
        assert session.futopt.place_order(session.futopt_account, future_order()).is_success  # nothing left behind


def test_a_status_block_missing_its_fields_is_unreadable(session):
    """A status block must carry date, time, code and count; one without them fails to decode even
    when its code says the order failed."""
    session.svc.script("SetXBFTXOrd", times=1, reply={"TAStatus": {"code": 5, "cause": "委託失敗"}, "XBFTXORD": {}})
    result = session.futopt.place_order(session.futopt_account, future_order())
    assert (result.is_success, result.message) == (False, parse_failed("missing field `date`"))


@pytest.mark.parametrize("batch", [False, True])
def test_an_order_waiting_when_the_connection_drops_fails(session, batch):
    oprn = "BatXBFTXOrd" if batch else "SetXBFTXOrd"
    session.svc.script(oprn, no_reply=True, times=1)
    results = []
    call = (lambda: session.futopt.batch_place_order(session.futopt_account, [future_order()])) if batch else \
        (lambda: session.futopt.place_order(session.futopt_account, future_order()))
    waiter = threading.Thread(target=lambda: results.append(call()))
    waiter.start()
    assert session.svc.wait_for(lambda: len(session.svc.received(oprn=oprn)) == 1)
    session.svc.fault("drop")
    waiter.join(LONG_WAIT)
    assert not waiter.is_alive()
    result, = results
    assert (result.is_success, result.message, result.data) == (False, CLOSED, None)


def test_fill_reply_that_is_not_a_fill_list_fails(session):
    session.svc.script("GetXBFTXFIL", times=1, reply=[1, 2, 3])
    result = session.futopt.filled_history(session.futopt_account, q.FutOptMarketType.Future, "20240101")
    assert not result.is_success and result.message.startswith("回傳格式解析失敗")
