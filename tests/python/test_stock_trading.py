"""Stock trading through CoreSDK.stock against the fake trading service: order writes and their
refusals, batches, queries, pushed reports, concurrency, and the frame shared by every method."""
import glob
import os
import subprocess
import sys
import textwrap
import threading

import pytest

import _dorvi_qev as q
from _dorvi_qev import CoreSDK
from control import LONG_WAIT, reply_body
from helpers_events import Recorder

HERE = os.path.dirname(os.path.abspath(__file__))
PID = "A123456789"
CLOSED = "Unable to make method calls because underlying connection is closed"
BATCH_MAX = ("Exceeded the maximum limit for batch orders per order. Please reduce the number of orders in the "
             "batch order. Max of 100 orders.")


pytestmark = pytest.mark.usefixtures("in_tmp")


def cut_notice(user_def):
    """The event that tells of a user-defined text cut to 10 bytes."""
    return ("400", f"[委託單資訊] 自訂欄位長度超過10位元，您的文字[{user_def}]，系統將進行自動截取；請檢視自訂欄位的長度。")


def cut_notices_so_far(session, events):
    """The cut notices that `events` (set on the SDK) got from the calls made so far. A last order
    with a text that is cut goes after them: its notice comes after theirs, the same way."""
    mark = cut_notice("LAST-CALL-MARK")
    booked(session, user_def="LAST-CALL-MARK")
    calls = events.wait_for(mark)
    return [call for call in calls[:calls.index(mark)] if call[0] == "400"]


def booked(session, **terms):
    """A booked order of the terms of order(); its request is forgotten."""
    result = session.stock.place_order(session.stock_account, order(**terms))
    assert result.is_success, result.message
    session.svc.received(clear=True)
    return result.data


class bool_:
    """Stands for numpy's bool scalar, which a flag argument takes through its __bool__."""

    def __init__(self, value):
        self.value = value

    def __bool__(self):
        return self.value


bool_.__module__ = "numpy"


def order(symbol="2330", quantity=1000, market=q.MarketType.Common, price_type=q.PriceType.Limit, price="580",
          user_def=None, side=q.BSAction.Buy, tif=q.TimeInForce.ROD, order_type=q.OrderType.Stock):
    return q.Order(side, symbol, quantity, market, price_type, tif, order_type, price, user_def)


# ---- single writes ----

def test_place_order_is_signed_and_returns_the_order(session):
    result = session.stock.place_order(session.stock_account, order(user_def="mine"))
    assert (result.is_success, result.message) == (True, None)
    placed = result.data
    assert type(placed).__name__ == "OrderResult"
    assert (placed.stock_no, placed.quantity, placed.price, placed.user_def) == ("2330", 1000, 580.0, "mine")
    assert placed.market_type == q.MarketType.Common and placed.status == 10
    frame, = session.sent("SetXBFTXOrd")
    assert frame["header"]["_intf"] == "ICPXBF"
    assert frame["signature_ok"] is True
    body = frame["body"]
    assert body["_sigs"] == session.cert["serial_text"]
    assert (body["_oxtp"], body["clerk"], body["txpr"], body["txsh"], body["clor"]) == ("0", "32800", "580", 1000,
                                                                                         "mine")
    assert "_asyn" not in body and "sess" not in body


@pytest.mark.parametrize("args, kwargs, asyn", [
    ((), {}, None), ((None,), {}, None), ((False,), {}, None), ((True,), {}, 2), ((), {"unblock": True}, 2),
    ((bool_(True),), {}, 2), ((bool_(False),), {}, None),
])
def test_unblock_only_marks_the_request(session, args, kwargs, asyn):
    result = session.stock.place_order(session.stock_account, order(), *args, **kwargs)
    assert result.is_success and result.data.stock_no == "2330"
    frame, = session.sent("SetXBFTXOrd")
    assert frame["body"].get("_asyn") == asyn


@pytest.mark.parametrize("terms, message", [
    (dict(symbol=""), "Symbol should not be null and empty. Please recheck the symbol input."),
    (dict(quantity=0), "Quantity must >= 1, input is 0"),
    (dict(quantity=999), "Quantity must be multiply of 1000, input is 999"),
    (dict(quantity=500000), "Quantity must small or equal to 499000, input is 500000"),
    (dict(market=q.MarketType.Odd, quantity=1000), "Quantity must < 1000, input is 1000"),
    (dict(price=None), "Must Provide Price"),
    (dict(price="1.2.3"), "Price should be numbers, input is 1.2.3"),
    (dict(price_type=q.PriceType.Market), "Price should be empty"),
    (dict(side=q.BSAction.UnDefined), "No UnSupported or UnDefined type"),
    (dict(market=q.MarketType.UnSupported), "No UnSupported or UnDefined type"),
])
def test_refused_orders_send_nothing(session, terms, message):
    events = Recorder()
    session.sdk.set_on_event(events)
    result = session.stock.place_order(session.stock_account, order(user_def="0123456789ABC", **terms))
    assert (result.is_success, result.message, result.data) == (False, message, None)
    assert session.sent("SetXBFTXOrd") == []
    assert cut_notices_so_far(session, events) == []  # a refused order is never cut


def test_account_type_is_refused_first_and_login_second(session):
    bad = order(quantity=0)
    assert session.stock.place_order(session.futopt_account, bad).message == "帳號類別錯誤"
    session.sdk.logout()
    for call in (lambda: session.stock.place_order(session.futopt_account, bad),
                 lambda: session.stock.get_order_results(session.futopt_account)):
        assert call().message == "帳號類別錯誤"
    for call in (lambda: session.stock.place_order(session.stock_account, bad),
                 lambda: session.stock.batch_cancel_order(session.stock_account, []),
                 lambda: session.stock.filled_history(session.stock_account, "bad date"),
                 lambda: session.stock.margin_quota(session.stock_account, "2330")):
        assert (call().is_success, call().message) == (False, "Not Login Error")


def test_service_refusal_text_is_the_message(session):
    session.svc.refuse(PID, "place", cause="委託失敗：餘額不足", times=1)
    result = session.stock.place_order(session.stock_account, order())
    assert (result.is_success, result.message, result.data) == (False, "委託失敗：餘額不足", None)
    assert session.stock.place_order(session.stock_account, order()).is_success


def test_user_def_is_cut_to_ten_bytes_with_an_event(session):
    events = Recorder()
    session.sdk.set_on_event(events)
    placed = booked(session, user_def="一二三四")  # four three-byte characters
    assert placed.user_def == "一二三\ufffd"
    assert booked(session, user_def="0123456789").user_def == "0123456789"
    assert cut_notices_so_far(session, events) == [cut_notice("一二三四")]


def test_price_and_quantity_changes_and_cancellation(session):
    placed = booked(session, quantity=2000)
    change = session.stock.make_modify_price_obj(placed, "581")
    assert (change.new_price, change.new_price_type, change.asty) == ("581", q.PriceType.Limit, "1")
    moved = session.stock.modify_price(session.stock_account, change)
    assert moved.is_success, moved.message
    assert moved.data.after_price == 581.0
    smaller = session.stock.modify_quantity(session.stock_account, session.stock.make_modify_quantity_obj(placed, 1000))
    assert smaller.is_success and smaller.data.after_qty == 1000
    cancelled = session.stock.cancel_order(session.stock_account, placed, True)
    assert cancelled.is_success and cancelled.data.status == 30
    frames = session.sent("SetXBFTXOrd")
    assert all(f["signature_ok"] for f in frames)
    bodies = [f["body"] for f in frames]
    assert [b["_oxtp"] for b in bodies] == ["15", "20", "30"]
    assert (bodies[0]["ttra"], bodies[0]["ttpt"], bodies[1]["ttva"]) == ("581", "0", 1000)
    assert bodies[2]["_asyn"] == 2 and "_asyn" not in bodies[0]


def test_change_refusals_send_nothing(session):
    placed = booked(session)
    neither = session.stock.make_modify_price_obj(placed)
    assert (neither.new_price, neither.new_price_type) == (None, None)
    assert session.stock.modify_price(session.stock_account, neither).message == "Not enough parameter to modify price"
    to_market = session.stock.make_modify_price_obj(placed, price_type=q.PriceType.Market)
    assert (session.stock.modify_price(session.stock_account, to_market).message ==
            "MarketPrice cannot change from others")
    odd_lots = session.stock.make_modify_quantity_obj(placed, 1500)
    assert session.stock.modify_quantity(session.stock_account, odd_lots).message == (
        "Quantity must be multiply of 1000, input is 1500")
    placed.stock_no = None
    assert (session.stock.cancel_order(session.stock_account, placed).message ==
            "此單無法進行刪改，請使用委託查詢此單狀態")
    for build in (lambda: session.stock.make_modify_price_obj(placed, "1"),
                  lambda: session.stock.make_modify_quantity_obj(placed, 1000)):
        with pytest.raises(ValueError, match="^此單無法進行刪改，請使用委託查詢此單狀態$"):
            build()
    assert session.sent("SetXBFTXOrd") == []


def test_a_reply_without_its_record_is_a_failure(session):
    session.svc.script("SetXBFTXOrd", reply={"TASystem": {"oprn": "SetXBFTXOrd"}}, times=1)
    result = session.stock.place_order(session.stock_account, order())
    assert (result.is_success, result.message) == (False, "查無資料")


# ---- the method frame ----

def test_argument_errors_raise_and_send_nothing(session):
    stock, acc = session.stock, session.stock_account
    placed = booked(session)
    change = stock.make_modify_price_obj(placed, "1")
    cases = [
        (lambda: stock.place_order(acc), "Stock.place_order() missing 1 required positional argument: 'py_order'"),
        (lambda: stock.place_order(),
         "Stock.place_order() missing 2 required positional arguments: 'account' and 'py_order'"),
        (lambda: stock.place_order(acc, order(), False, 1),
         "Stock.place_order() takes from 2 to 3 positional arguments but 4 were given"),
        (lambda: stock.batch_place_order(acc, [], 1),
         "Stock.batch_place_order() takes 2 positional arguments but 3 were given"),
        (lambda: stock.place_order(acc, order(), block=True),
         "Stock.place_order() got an unexpected keyword argument 'block'"),
        (lambda: stock.place_order(acc, order(), account=acc),
         "Stock.place_order() got multiple values for argument 'account'"),
        (lambda: stock.place_order(None, order()),
         "argument 'account': 'NoneType' object cannot be converted to 'Account'"),
        (lambda: stock.place_order(acc, order(), 1), "argument 'unblock': 'int' object cannot be converted to 'bool'"),
        (lambda: stock.cancel_order(acc, change),
         "argument 'order_res': 'ModifyPrice' object cannot be converted to 'OrderResult'"),
        (lambda: stock.modify_price(acc, placed),
         "argument 'order_res': 'OrderResult' object cannot be converted to 'ModifyPrice'"),
        (lambda: stock.batch_place_order(acc, [order(), placed]),
         "argument 'orders': 'OrderResult' object cannot be converted to 'Order'"),
        (lambda: stock.batch_place_order(acc, {}),
         "argument 'orders': 'dict' object cannot be converted to 'Sequence'"),
        (lambda: stock.batch_cancel_order(acc, "x"), "argument 'orders': Can't extract `str` to a list"),
        (lambda: stock.order_history(acc, None),
         "argument 'start_date': 'NoneType' object cannot be converted to 'str'"),
        (lambda: stock.make_modify_price_obj(placed, 65),
         "argument 'price': 'int' object cannot be converted to 'str'"),
        (lambda: stock.make_modify_quantity_obj(order(), 1),
         "argument 'order': 'Order' object cannot be converted to 'OrderResult'"),
    ]
    for call, message in cases:
        with pytest.raises(TypeError) as info:
            call()
        assert str(info.value) == message
    assert session.svc.received() == []
    # keywords in any order equal positions
    assert stock.place_order(py_order=order(), account=acc).data.stock_no == "2330"


def test_method_descriptions(fake_service):
    sdk = CoreSDK(fake_service.url)
    stock = type(sdk.stock)
    cases = {
        "place_order": ("($self, account, py_order, unblock=None)", "Send in a new order"),
        "batch_cancel_order": ("($self, account, orders)", "Batch cancel  active order"),
        "filled_history": ("($self, account, start_date=None, end_date=None)", "Retrieve filled data in the record"),
        "get_order_results": ("($self, account)", "Get today\u2019s all orders; active, canceled, or filled."),
        "single_condition": ("($self, account, start_date, end_date, stop_sign, condition, order, child_info=None)",
                             ""),
    }
    for name, (signature, first_line) in cases.items():
        method = getattr(stock, name)
        assert method.__text_signature__ == signature
        assert (method.__doc__ or "").split("\n")[0] == first_line
    assert type(sdk.futopt_accounting).close_position_record.__doc__.startswith(
        "Check account closing position record\n\nArgs:\n  account (Account): Ordering account\n"
        "  start_date (str): Query record start date\n")
    with pytest.raises(TypeError, match="^No constructor defined$"):
        stock()


# Methods documented with arguments, result and an example; the condition-service methods carry
# their signature line alone, and the futures/options queries and builders their description.
DOCUMENTED_WITH_EXAMPLE = {
    "stock": ("place_order", "cancel_order", "modify_price", "modify_quantity", "batch_place_order",
              "batch_modify_quantity", "batch_modify_price", "batch_cancel_order", "get_order_results",
              "get_order_results_detail", "order_history", "filled_history", "make_modify_price_obj",
              "make_modify_quantity_obj", "batch_order_lists", "batch_order_detail", "margin_quota",
              "daytrade_and_stock_info"),
    "accounting": ("inventories", "unrealized_gains_and_loses", "realized_gains_and_loses",
                   "realized_gains_and_loses_summary", "query_settlement", "maintenance", "bank_remain"),
    "futopt": ("place_order", "cancel_order", "modify_price", "modify_lot", "batch_place_order",
               "batch_modify_lot", "batch_modify_price", "batch_cancel_order"),
    "futopt_accounting": ("query_margin_equity", "close_position_record", "query_hybrid_position",
                          "query_single_position"),
}


def test_method_descriptions_end_in_an_example(fake_service):
    sdk = CoreSDK(fake_service.url)
    lacking = [f"{attribute}.{name}" for attribute, names in DOCUMENTED_WITH_EXAMPLE.items()
               for name in names
               if "\nExample:\n" not in (getattr(type(getattr(sdk, attribute)), name).__doc__ or "")]
    assert lacking == []


# ---- waiting without the interpreter lock ----

def test_concurrent_orders_each_get_their_own_result(session):
    results = {}

    def place(i):
        results[i] = session.sdk.stock.place_order(session.stock_account,
                                                   order(user_def=f"T{i}", quantity=1000 * (i + 1)))

    threads = [threading.Thread(target=place, args=(i,)) for i in range(16)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(LONG_WAIT)
    assert sorted(results) == list(range(16))
    for i, result in results.items():
        assert result.is_success, result.message
        assert (result.data.user_def, result.data.quantity) == (f"T{i}", 1000 * (i + 1))
    assert len({r.data.seq_no for r in results.values()}) == 16


@pytest.mark.parametrize("batch", [False, True])
def test_a_waiting_order_lets_python_run_and_fails_when_the_connection_closes(session, batch):
    placed = booked(session)
    oprn = "BatXBFTXOrd" if batch else "SetXBFTXOrd"
    # A late reply: a call that kept the interpreter lock would get it before the close. It comes
    # long after the close even on a busy machine, and within the order's 60 s wait.
    session.svc.script(oprn, reply={"TASystem": {"oprn": oprn}}, delay_ms=30000)
    ran = []

    def close_later():
        assert session.svc.wait_for(lambda: session.svc.received(oprn=oprn))  # the call waits for its reply
        ran.append(session.stock.make_modify_quantity_obj(placed, 0))  # needs the interpreter lock only
        session.svc.fault("close")

    closer = threading.Thread(target=close_later)
    closer.start()
    if batch:
        result = session.stock.batch_cancel_order(session.stock_account, [placed])
    else:
        result = session.stock.cancel_order(session.stock_account, placed)
    closer.join(LONG_WAIT)
    assert len(ran) == 1
    assert (result.is_success, result.message, result.data) == (False, CLOSED, None)


def test_every_waiting_order_fails_when_the_service_closes(session):
    events = Recorder()
    session.sdk.set_on_event(events)
    placed = booked(session, quantity=5000)
    calls = [
        lambda: session.stock.place_order(session.stock_account, order()),
        lambda: session.stock.modify_quantity(session.stock_account,
                                              session.stock.make_modify_quantity_obj(placed, 1000)),
        lambda: session.stock.cancel_order(session.stock_account, placed),
        lambda: session.stock.batch_place_order(session.stock_account, [order(), order()]),
        lambda: session.stock.batch_cancel_order(session.stock_account, [placed]),
    ] * 2
    session.svc.script("SetXBFTXOrd", no_reply=True, times=6)
    session.svc.script("BatXBFTXOrd", no_reply=True, times=4)
    results = {}

    def run(i):
        results[i] = calls[i]()

    threads = [threading.Thread(target=run, args=(i,)) for i in range(len(calls))]
    for t in threads:
        t.start()
    assert session.svc.wait_for(lambda: len(session.svc.received()) == len(calls))
    session.svc.fault("close")
    for t in threads:
        t.join(LONG_WAIT)
        assert not t.is_alive()
    assert {i: (r.is_success, r.message, r.data) for i, r in results.items()} == {
        i: (False, CLOSED, None) for i in range(len(calls))}
    events.wait(1, code="300")
    # a new login connects again, and orders go through it
    again = session.sdk.login(PID, "pw", session.cert["p12_path"])
    assert again.is_success, again.message
    placed_again = session.stock.place_order(again.data[0], order())
    assert placed_again.is_success, placed_again.message


# ---- batches ----

def test_batch_limit_comes_after_the_cuts(session):
    events = Recorder()
    session.sdk.set_on_event(events)
    many = [order(user_def="ABCDEFGHIJK" if i in (3, 50) else None) for i in range(101)]
    result = session.stock.batch_place_order(session.stock_account, many)
    assert (result.is_success, result.message) == (False, BATCH_MAX)
    assert events.wait(2, code="400") == [cut_notice("ABCDEFGHIJK")] * 2
    placed = booked(session)
    for call in (session.stock.batch_cancel_order, session.stock.batch_modify_quantity,
                 session.stock.batch_modify_price):
        item = {session.stock.batch_cancel_order: placed,
                session.stock.batch_modify_quantity: session.stock.make_modify_quantity_obj(placed, 0),
                session.stock.batch_modify_price: session.stock.make_modify_price_obj(placed, "1")}[call]
        assert call(session.stock_account, [item] * 101).message == BATCH_MAX
    assert session.sent("BatXBFTXOrd") == []
    hundred = session.stock.batch_place_order(session.stock_account, tuple(order() for _ in range(100)))
    assert hundred.is_success, hundred.message
    assert len(hundred.data) == 100 and all(type(r).__name__ == "OrderResult" for r in hundred.data)


def test_batch_writes_each_item_with_its_own_outcome(session):
    first, second = session.stock.batch_place_order(session.stock_account,
                                                    [order(quantity=2000), order(symbol="2317")]).data
    assert (first.stock_no, second.stock_no) == ("2330", "2317")
    assert session.stock.batch_place_order(session.stock_account, [order(quantity=999)]).message == (
        "Quantity must be multiply of 1000, input is 999")
    lower = session.stock.batch_modify_quantity(session.stock_account,
                                                [session.stock.make_modify_quantity_obj(first, 1000)])
    assert lower.is_success and lower.data[0].after_qty == 1000
    moved = session.stock.batch_modify_price(session.stock_account, [session.stock.make_modify_price_obj(first, "590"),
                                                               session.stock.make_modify_price_obj(second, "12.5")])
    assert [r.after_price for r in moved.data] == [590.0, 12.5]
    session.svc.refuse(PID, "cancel", cause="不可刪單", times=1)
    cancelled = session.stock.batch_cancel_order(session.stock_account, [first, second])
    assert cancelled.is_success, cancelled.message
    assert [(r.status, r.error_message) for r in cancelled.data] == [(4, "不可刪單"), (30, None)]
    bodies = [f["body"] for f in session.sent("BatXBFTXOrd")]
    assert [b["_oxtp"] for b in bodies] == ["10", "20", "15", "30"]
    assert bodies[2]["ttra2"] == "12.5" and bodies[3]["txse2"] == second.seq_no


def test_empty_batch_is_sent_and_answered_by_the_reply(session):
    result = session.stock.batch_cancel_order(session.stock_account, [])
    assert (result.is_success, result.message) == (False, "查無資料")  # the service had no list for it
    frame, = session.sent("BatXBFTXOrd")
    assert frame["body"]["_oxtp"] == "30" and "txse1" not in frame["body"]


# ---- queries ----

def test_order_queries(session):
    assert session.stock.get_order_results(session.stock_account).message == "查無資料"  # nothing booked today
    placed = booked(session)
    session.stock.modify_price(session.stock_account, session.stock.make_modify_price_obj(placed, "585"))
    today = session.stock.get_order_results(session.stock_account)
    assert today.is_success and [r.seq_no for r in today.data] == [placed.seq_no]
    assert today.data[0].details is None
    detailed = session.stock.get_order_results_detail(session.stock_account).data[0]
    assert [d.function_type for d in detailed.details] == [15]
    date = placed.date
    history = session.stock.order_history(session.stock_account, f"{date[:4]}/{date[4:6]}/{date[6:]}")
    assert [r.seq_no for r in history.data] == [placed.seq_no]
    bodies = [f["body"] for f in session.sent("GetXBFTXOrd")]
    assert [b.get("_verb") for b in bodies] == [None, "1", 1]
    assert bodies[2]["date"] == date and "date1" not in bodies[2]


@pytest.mark.parametrize("start, end, message", [
    ("2024/01/01", "2024/02/01", "Maximum query period is 30 days. Please adjust the parameters."),
    ("2024-01-01", None, "日期格式錯誤"),
    ("20240101", "", "日期格式錯誤"),
    ("20240431", None, "日期格式錯誤"),
])
def test_history_date_rules(session, start, end, message):
    assert session.stock.order_history(session.stock_account, start, end).message == message
    assert session.stock.filled_history(session.stock_account, start, end).message == message
    assert session.sent("GetXBFTXOrd") == [] and session.sent("GetXBFTXFIL") == []


def test_fills(session):
    assert session.stock.filled_history(session.stock_account).message == "查無資料"
    placed = booked(session, user_def="f1")
    session.svc.fill(seq_no=placed.seq_no, qty=400, price="580.5")
    fills = session.stock.filled_history(session.stock_account)
    assert fills.is_success, fills.message
    fill, = fills.data
    assert type(fill).__name__ == "FilledData"
    assert (fill.seq_no, fill.filled_qty, fill.filled_price, fill.user_def) == (placed.seq_no, 400, 580.5, "f1")
    assert fill.buy_sell == q.BSAction.Buy and fill.branch_no == "6460"
    frames = session.sent("GetXBFTXFIL")
    assert frames[-1]["body"]["date"] == placed.date and "date1" not in frames[-1]["body"]
    # an end date alone: the start is today and the span is not checked
    session.stock.filled_history(session.stock_account, end_date="2099/12/31")
    body = session.sent("GetXBFTXFIL")[0]["body"]
    assert (body["date"], body["date1"]) == (placed.date, "20991231")


def test_batch_lists_and_details(session):
    assert session.stock.batch_order_lists(session.stock_account).data == []
    placed = session.stock.batch_place_order(session.stock_account, [order(), order(symbol="2317")]).data
    batches = session.stock.batch_order_lists(session.stock_account)
    assert batches.is_success, batches.message
    batch, = batches.data
    assert type(batch).__name__ == "BatchResult" and batch.function_type == 10
    detail = session.stock.batch_order_detail(session.stock_account, batch)
    assert [r.seq_no for r in detail.data] == [r.seq_no for r in placed]
    frames = session.sent("BatXBFTXOrd")
    assert frames[-1]["body"]["txse"] == batch.batch_seq_no and "_sigs" not in frames[-1]["body"]


def test_quotas(session):
    margin = session.stock.margin_quota(session.stock_account, "2330")
    assert margin.is_success, margin.message
    assert (margin.data.stock_no, margin.data.margin_ratio, margin.data.short_ratio) == ("2330", 60, 90)
    info = session.stock.daytrade_and_stock_info(session.stock_account, "2330").data
    assert (info.daytrade_orig_quota, info.precollect_single, info.status) == (500000, 0, 0)
    session.svc.refuse(PID, "quota", cause="查詢失敗", times=1)
    assert session.stock.margin_quota(session.stock_account, "2330").message == "查詢失敗"


# ---- every operation against a refusal, a reply that does not decode, an HTML reply ----

REFUSED = "the cause"  # a failure whose message is the service's cause
NO_RECORD = (False, "查無資料", None)
EMPTY_LIST = (True, None, [])  # batch lists and details do not judge the status either


def parse_failed(expected):
    return (False, f'回傳格式解析失敗, 原因 invalid type: string "x", expected {expected} 請洽所屬營業員', None)


RECORD_FAILS, LIST_FAILS = parse_failed("struct OrderResultHidden"), parse_failed("a sequence")
GAUGES_FAIL = (False, 'invalid type: string "x", expected a sequence', None)  # the decoder's text alone
# Every block an operation reads, each of the wrong shape.
GARBLED = {"XBFTXORD": "x", "XBFTXORDS": {"XBFTXORDS": "x"}, "XBFTXFILS": {"XBFTXFILS": "x"},
           "XBIFSINSS": {"XBIFSINSS": [{"XPIGAUGES": {"XPIGAUGES": "x"}}]}}
# method, refusal kind, operation code, arguments (given the session, an open order and a batch),
# then the outcome when refused, when garbled, when answered with HTML
OPERATIONS = [
    ("place_order", "place", "SetXBFTXOrd", lambda s, o, b: (order(),), REFUSED, RECORD_FAILS, NO_RECORD),
    ("modify_price", "modify_price", "SetXBFTXOrd", lambda s, o, b: (s.stock.make_modify_price_obj(o, "581"),),
     REFUSED, RECORD_FAILS, NO_RECORD),
    ("modify_quantity", "modify_quantity", "SetXBFTXOrd",
     lambda s, o, b: (s.stock.make_modify_quantity_obj(o, 1000),), REFUSED, RECORD_FAILS, NO_RECORD),
    ("cancel_order", "cancel", "SetXBFTXOrd", lambda s, o, b: (o,), REFUSED, RECORD_FAILS, NO_RECORD),
    # batch replies are never judged by their status: a refusal is a reply without its list
    ("batch_place_order", "batch_place", "BatXBFTXOrd", lambda s, o, b: ([order()],),
     NO_RECORD, LIST_FAILS, NO_RECORD),
    ("batch_modify_price", "batch_modify_price", "BatXBFTXOrd",
     lambda s, o, b: ([s.stock.make_modify_price_obj(o, "581")],), NO_RECORD, LIST_FAILS, NO_RECORD),
    ("batch_modify_quantity", "batch_modify_quantity", "BatXBFTXOrd",
     lambda s, o, b: ([s.stock.make_modify_quantity_obj(o, 1000)],), NO_RECORD, LIST_FAILS, NO_RECORD),
    ("batch_cancel_order", "batch_cancel", "BatXBFTXOrd", lambda s, o, b: ([o],), NO_RECORD, LIST_FAILS, NO_RECORD),
    ("batch_order_lists", "batch_lists", "BatXBFTXOrd", lambda s, o, b: (), EMPTY_LIST, LIST_FAILS, EMPTY_LIST),
    ("batch_order_detail", "batch_detail", "BatXBFTXOrd", lambda s, o, b: (b,), EMPTY_LIST, LIST_FAILS, EMPTY_LIST),
    ("get_order_results", "order_results", "GetXBFTXOrd", lambda s, o, b: (), REFUSED, LIST_FAILS, NO_RECORD),
    ("get_order_results_detail", "order_results", "GetXBFTXOrd", lambda s, o, b: (),
     REFUSED, LIST_FAILS, NO_RECORD),
    ("order_history", "order_history", "GetXBFTXOrd", lambda s, o, b: (f"{o.date[:4]}/{o.date[4:6]}/{o.date[6:]}",),
     REFUSED, LIST_FAILS, NO_RECORD),
    ("filled_history", "filled_history", "GetXBFTXFIL", lambda s, o, b: (), REFUSED, LIST_FAILS, NO_RECORD),
    ("margin_quota", "quota", "RepXBIFSINS", lambda s, o, b: ("2330",), REFUSED, GAUGES_FAIL, NO_RECORD),
    ("daytrade_and_stock_info", "quota", "RepXBIFSINS", lambda s, o, b: ("2330",),
     REFUSED, GAUGES_FAIL, NO_RECORD),
]


@pytest.mark.parametrize("reply", ["refused", "garbled", "html"])
def test_each_operation_against_a_bad_reply(session, reply):
    placed = booked(session, quantity=2000)
    session.stock.batch_place_order(session.stock_account, [order()])
    batch, = session.stock.batch_order_lists(session.stock_account).data
    seen, expected = {}, {}
    for name, kind, oprn, args, refused, garbled, html in OPERATIONS:
        if reply == "refused":
            session.svc.refuse(PID, kind, cause=f"拒絕 {name}", times=1)
        else:
            session.svc.script(oprn, reply=reply_body(oprn, **GARBLED), html=reply == "html", times=1)
        result = getattr(session.stock, name)(session.stock_account, *args(session, placed, batch))
        seen[name] = (result.is_success, result.message, result.data)
        outcome = {"refused": refused, "garbled": garbled, "html": html}[reply]
        expected[name] = (False, f"拒絕 {name}", None) if outcome is REFUSED else outcome
    assert seen == expected
    # nothing was left over: the order is still open and the next call is answered as usual
    assert session.stock.cancel_order(session.stock_account, placed).data.status == 30


# ---- reports pushed by the service ----

def test_reports_reach_their_callables(session):
    orders, changes, fills = Recorder(), Recorder(), Recorder()
    session.sdk.set_on_order(orders)
    session.sdk.set_on_order_changed(changes)
    session.sdk.set_on_filled(fills)
    placed = booked(session)
    session.stock.cancel_order(session.stock_account, placed)
    (message, record), = orders.wait(1)
    assert message == "[新單]委託成功" and record.seq_no == placed.seq_no
    (message, record), = changes.wait(1)
    assert message == "[刪單]刪單成功"
    assert type(record).__name__ == "OrderResult" and record.status == 30
    other = booked(session)
    session.svc.fill(seq_no=other.seq_no, qty=1000, price="580")
    (message, record), = fills.wait(1)
    assert message is None
    assert type(record).__name__ == "FilledData" and record.seq_no == other.seq_no and record.filled_qty == 1000
    assert changes.wait(2)[1][0] == "[成交]成交"  # the fill also changes the order


# ---- the other trading classes ----

def test_condition_arguments_are_taken_by_their_classes(session):
    acc = session.stock_account
    with pytest.raises(TypeError, match="^argument 'condition': 'int' object cannot be converted to 'Condition'$"):
        session.stock.single_condition(acc, "20240101", "20240102", q.StopSign.Full, 1, None)
    with pytest.raises(TypeError, match="^argument 'history_type'"):
        session.stock.get_condition_history(acc, "20240101", "20240102", 1)
    assert session.svc.received() == []


# ---- the client log ----

def test_order_calls_log_their_elapsed_time_only_when_they_succeed(fake_service, tmp_path):
    cert = fake_service.issue_cert(PID)
    fake_service.add_user(PID, "pw", cert_pem=cert["cert_pem"])
    program = f"""
        import _dorvi_qev as q
        sdk = q.CoreSDK({fake_service.url!r})
        acc = sdk.login({PID!r}, "pw", {cert["p12_path"]!r}).data[0]
        def order(quantity):
            return q.Order(q.BSAction.Buy, "2330", quantity, q.MarketType.Common, q.PriceType.Limit,
                           q.TimeInForce.ROD, q.OrderType.Stock, "580")
        assert sdk.stock.place_order(acc, order(1000)).is_success
        assert not sdk.stock.place_order(acc, order(999)).is_success
        assert sdk.stock.batch_place_order(acc, [order(1000)]).is_success
        assert sdk.stock.filled_history(acc).message == "查無資料"
    """
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(filter(None, [os.environ.get("PYTHONPATH", ""), HERE])))
    done = subprocess.run([sys.executable, "-c", textwrap.dedent(program)], cwd=tmp_path, env=env,
                          capture_output=True, text=True, timeout=3 * LONG_WAIT)
    assert done.returncode == 0, done.stderr
    log, = glob.glob(str(tmp_path / "log" / "client.log.*"))
    lines = [line.split("] ", 1)[1] for line in open(log, encoding="utf-8").read().splitlines()]
    assert len([l for l in lines if l.startswith("[place_order] account=Account { branch_no: \"6460\"")]) == 2
    timings = [l for l in lines if l.startswith(("[place_order]: ", "[batch_place_order]: "))]
    assert [t.split(": ")[0] for t in timings] == ["[place_order]", "[batch_place_order]"]
    assert all(t.endswith(("ms", "µs", "s")) and t.split(": ")[1][0].isdigit() for t in timings)
    assert any(l.startswith("[filled] account=") and l.endswith(", date=None, date1=None") for l in lines)
    assert not any("[dealt history]" in l for l in lines)  # a module-path line stays out of the client log


# ---- the interpreter ends while orders wait ----

# How the main thread ends, the exit status and the last line of standard error that follow.
ENDINGS = {
    "returns": ("pass", 0, None),
    "exits": ("sys.exit(3)", 3, None),
    "raises": ("raise RuntimeError('the main thread ends')", 1, "RuntimeError: the main thread ends"),
}
EXIT_RUNS = 10


def waiting_orders_program(svc, cert, threads, ending):
    """A child that logs in, leaves `threads` daemon threads waiting in order writes (single and batch
    in turn), tells the parent, and ends its main thread as `ending` says once the parent answers."""
    return textwrap.dedent(f"""
        import sys, threading
        import _dorvi_qev as q
        sdk = q.CoreSDK({svc.url!r})
        account = sdk.login({PID!r}, "pw", {cert["p12_path"]!r}).data[0]
        order = q.Order(q.BSAction.Buy, "2330", 1000, q.MarketType.Common, q.PriceType.Limit, q.TimeInForce.ROD,
                        q.OrderType.Stock, "580")
        def wait_in_order_write(i):
            if i % 2:
                sdk.stock.batch_place_order(account, [order])
            else:
                sdk.stock.place_order(account, order)
        for i in range({threads}):
            threading.Thread(target=wait_in_order_write, args=(i,), daemon=True).start()
        print("started", flush=True)
        sys.stdin.readline()
        {ENDINGS[ending][0]}
    """)


def only_a_traceback(stderr, last_line):
    """True when standard error holds Python's traceback of the ending exception and nothing else."""
    lines = stderr.splitlines()
    return (lines[:1] == ["Traceback (most recent call last):"] and lines[-1:] == [last_line]
            and all(line.startswith("  ") for line in lines[1:-1]))


@pytest.mark.lifecycle
@pytest.mark.parametrize("reply", ["delayed", "never"])
@pytest.mark.parametrize("threads", [1, 8])
@pytest.mark.parametrize("ending", list(ENDINGS))
def test_the_interpreter_ends_cleanly_while_threads_wait_in_order_writes(fake_service, reply, threads, ending):
    cert = fake_service.issue_cert(PID)
    fake_service.add_user(PID, "pw", cert_pem=cert["cert_pem"])
    for oprn in ("SetXBFTXOrd", "BatXBFTXOrd"):
        if reply == "delayed":
            fake_service.script(oprn, reply=reply_body(oprn), delay_ms=500)
        else:
            fake_service.script(oprn, no_reply=True)
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(filter(None, [os.environ.get("PYTHONPATH", ""), HERE])))
    program = waiting_orders_program(fake_service, cert, threads, ending)
    # The runs go side by side; each ends once every order of every run has reached the service.
    children = [subprocess.Popen([sys.executable, "-c", program], env=env, stdin=subprocess.PIPE,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
                for _ in range(EXIT_RUNS)]
    try:
        for child in children:
            assert child.stdout.readline() == "started\n"
        assert fake_service.wait_for(lambda: len(fake_service.received(oprn="SetXBFTXOrd"))
                                     + len(fake_service.received(oprn="BatXBFTXOrd")) == EXIT_RUNS * threads)
        outcomes = [child.communicate("\n", timeout=LONG_WAIT)[1:] + (child.returncode,) for child in children]
    finally:
        for child in children:
            if child.poll() is None:
                child.kill()
                child.wait()
    _, status, last_line = ENDINGS[ending]
    for stderr, returncode in outcomes:
        assert returncode == status, stderr
        assert (stderr == "") if last_line is None else only_a_traceback(stderr, last_line), stderr
