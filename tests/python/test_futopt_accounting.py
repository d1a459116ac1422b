"""The futures/options account queries through CoreSDK.futopt_accounting, and the margin estimate of
an order through CoreSDK.futopt, against the fake trading service: rows, empty lists, refusals and
malformed replies, the checks before anything is sent, argument errors, and the classes the rows
come back as."""
import datetime

import pytest

import _dorvi_qev as q
from control import reply_body
from helpers_events import Recorder

PID = "F123456789"
INTF = "TAOBBInvMgmt"

pytestmark = pytest.mark.usefixtures("in_tmp")


def set_sheet(session, **lists):
    session.svc.call("futopt_sheet", personal_id=PID, **lists)


# (method, extra arguments, operation, sheet list, reply block, refusal kind)
QUERIES = [
    ("query_margin_equity", (), "GetCAFMAFun", "equity", "CAFMAFUNS", "equity"),
    ("query_single_position", (), "GetOBBPosit", "single", "OBBPOSITS", "single_position"),
    ("query_hybrid_position", (), "GetOBBPosit", "hybrid", "OBBPOSITS", "hybrid_position"),
    ("close_position_record", ("20240401", "20240430"), "GetOBBInvoi", "close", "OBBINVOIS", "close_records"),
]
CLASS_NAMES = {"query_margin_equity": "Equity", "query_single_position": "Position",
               "query_hybrid_position": "HybridPosition", "close_position_record": "CloseRecord"}


def call(session, method, extra, account=None):
    return getattr(session.futopt_accounting, method)(account or session.futopt_account, *extra)


@pytest.mark.parametrize("method,extra,oprn,sheet,block,kind", QUERIES)
def test_rows_come_back_as_records_of_their_class(session, method, extra, oprn, sheet, block, kind):
    result = call(session, method, extra)
    assert (result.is_success, result.message) == (True, None)
    assert len(result.data) == 2
    assert {type(r).__name__ for r in result.data} == {CLASS_NAMES[method]}
    [frame] = session.sent()
    assert (frame["header"]["_oprn"], frame["header"]["_intf"]) == (oprn, INTF)
    assert (frame["body"]["comp"], frame["body"]["sett"], frame["body"]["domn"]) == ("6460", "1234567", "2")


@pytest.mark.parametrize("method,extra,oprn,sheet,block,kind", QUERIES)
def test_empty_lists_refusals_and_malformed_replies(session, method, extra, oprn, sheet, block, kind):
    set_sheet(session, **{sheet: []})
    result = call(session, method, extra)
    assert (result.is_success, result.message, result.data) == (True, None, [])

    session.svc.refuse(PID, kind, cause="查詢失敗", times=1)
    result = call(session, method, extra)
    assert (result.is_success, result.message, result.data) == (False, "查詢失敗", None)

    set_sheet(session, **{sheet: {"rows": 1}})
    result = call(session, method, extra)
    assert result.is_success is False
    assert "invalid type: map, expected a sequence" in result.message

    set_sheet(session, **{sheet: [{"date": "2024/04/10"}]})
    result = call(session, method, extra)
    assert result.is_success is False
    assert "missing field `comp`" in result.message

    session.svc.script(oprn, reply=reply_body(oprn, **{block: {}}), times=1)
    result = call(session, method, extra)
    assert (result.is_success, result.message) == (False, "查無資料")


@pytest.mark.parametrize("method,extra,oprn,sheet,block,kind", QUERIES)
def test_stock_account_and_missing_login_send_nothing(session, method, extra, oprn, sheet, block, kind):
    result = call(session, method, extra, account=session.stock_account)
    assert (result.is_success, result.message, result.data) == (False, "帳號類別錯誤", None)
    session.sdk.logout()
    assert call(session, method, extra, account=session.stock_account).message == "帳號類別錯誤"
    result = call(session, method, extra)
    assert (result.is_success, result.message) == (False, "Not Login Error")
    assert session.sent() == []


def test_argument_errors_name_the_argument(session):
    with pytest.raises(TypeError, match="^argument 'account'"):
        session.futopt_accounting.query_margin_equity("1234567")
    with pytest.raises(TypeError, match="^argument 'start_date'"):
        session.futopt_accounting.close_position_record(session.futopt_account, 20240401)
    with pytest.raises(TypeError, match="^argument 'start_date'"):
        session.futopt_accounting.close_position_record(session.futopt_account, None)
    with pytest.raises(TypeError, match="^argument 'end_date'"):
        session.futopt_accounting.close_position_record(session.futopt_account, "20240401", 20240430)
    with pytest.raises(TypeError):
        session.futopt_accounting.query_single_position()
    assert session.sent() == []


def test_close_records_send_the_dates_unchanged(session):
    records = session.futopt_accounting.close_position_record
    first = records(session.futopt_account, "2024/04/08")
    second = records(session.futopt_account, "2024/04/08", None)
    assert [r.order_no for r in first.data] == [r.order_no for r in second.data] == ["F0003"]
    odd = records(session.futopt_account, start_date="no digits", end_date="20240409")
    assert odd.is_success and odd.data == []
    bodies = [f["body"] for f in session.sent()]
    assert [(b["date"], b.get("date1")) for b in bodies] == [
        ("2024/04/08", None), ("2024/04/08", None), ("no digits", "20240409")]
    assert all(b["qcategory"] == "9" and b["dwel"] == 3 and b["qlookup"] == "31" for b in bodies)


def test_close_record_fee_and_tax(session):
    both = session.futopt_accounting.close_position_record(session.futopt_account, "20240401", "20240430").data
    assert [(r.order_no, r.transaction_fee, r.tax) for r in both] == [("F0003", 60.0, 81.0), ("F0004", None, None)]
    record = both[1]
    assert (record.strike_price, record.call_put, record.buy_sell, record.order_type) == (
        20000.0, q.CallPut.Call, q.BSAction.Buy, q.FutOptOrderType.Close)
    assert str(record) == repr(record)
    assert str(record).startswith('CloseRecord {\n    date: "20240409",\n')
    assert "    transaction_fee: None,\n    tax: None,\n}" in str(record)


def test_equity_figures_and_json_text_forms(session):
    twd, usd = session.futopt_accounting.query_margin_equity(session.futopt_account).data
    assert (twd.currency, twd.branch_no, twd.account) == ("TWD", "6460", "1234567")
    assert (twd.yesterday_balance, twd.initial_margin, twd.today_equity, twd.excess_margin) == (
        1000000.0, 184000.0, 1012000.0, 828000.0)
    assert (twd.today_trading_fee, twd.opt_value, twd.buy_lot, twd.sell_lot) == (100.0, 1400.0, 3.0, 1.0)
    text = str(usd)
    assert text.startswith('{"date":"2024/04/10","branch_no":"6460","account":"1234567","currency":"USD",')
    assert text.endswith(',"buy_lot":0.0,"sell_lot":0.0}') and " " not in text
    shown = repr(twd)
    assert shown.startswith('Equity({\n  "date": "2024/04/10",\n  "branch_no": "6460",\n')
    assert shown.endswith('\n  "sell_lot": 1.0\n})')
    assert '\n  "yesterday_balance": 1000000.0,\n' in shown
    with pytest.raises(AttributeError):
        twd.buy_lot = 5.0
    with pytest.raises(TypeError, match="^No constructor defined$"):
        type(twd)()


def test_single_positions(session):
    future, option = session.futopt_accounting.query_single_position(session.futopt_account).data
    assert (future.symbol, future.expiry_date, future.buy_sell, future.strike_price, future.call_put) == (
        "FITX", "202404", q.BSAction.Buy, None, None)
    assert (future.profit_or_loss, future.market_price, future.initial_margin) == (14000.0, "20380", 368000.0)
    assert (option.strike_price, option.call_put, option.profit_or_loss, option.premium) == (
        20000.0, q.CallPut.Call, -1250.0, -5750.0)
    assert str(option) == repr(option)
    assert str(option).startswith('Position {\n    date: "2024/04/10",\n')
    assert "    strike_price: 20000,\n    call_put: Call,\n    buy_sell: Sell,\n    price: 115,\n" in str(option)
    [body] = [f["body"] for f in session.sent()]
    assert (body["qcategory"], body["lino"], body["polt"], body["polt1"], body["dwel"], body["qlookup"]) == (
        "100", 0, 1, 99999, 4, 31)


def test_hybrid_positions_with_their_legs(session):
    spread, single = session.futopt_accounting.query_hybrid_position(session.futopt_account).data
    assert (spread.is_spread, single.is_spread) == (True, False)
    assert single.spreads is None
    legs = spread.spreads
    assert [type(leg).__name__ for leg in legs] == ["SpreadPosition", "SpreadPosition"]
    assert [(leg.expiry_date, leg.buy_sell, leg.market_price) for leg in legs] == [
        ("202404", q.BSAction.Sell, "20320"), ("202405", q.BSAction.Buy, "20350")]
    again = spread.spreads
    assert again[0] is not legs[0] and again[0].price == legs[0].price
    assert repr(legs[0]).startswith("<builtins.SpreadPosition object at ")
    text = str(spread)
    assert text == repr(spread)
    assert text.startswith("HybridPosition {\n") and "    spreads: [\n        SpreadPosition {\n" in text
    assert (spread.initial_margin, spread.profit_or_loss, single.opt_value, single.premium) == (
        46000.0, 2000.0, 4600.0, 4900.0)
    [body] = [f["body"] for f in session.sent()]
    assert body["qcategory"] == "800"
    assert sorted(body) == ["_json", "clerk", "comp", "domn", "qcategory", "sbdm", "sett"]


def test_a_refused_call_leaves_the_connection_usable(session):
    set_sheet(session, hybrid=[{"date": "x", "comp": 1, "sett": 2, "lino": 20, "coli": 0, "symb": "S",
                                "exdt": 202404, "losh": 1, "lots": 1, "polt": 1, "capu": 0}])
    result = session.futopt_accounting.query_hybrid_position(session.futopt_account)
    assert (result.is_success, result.message) == (False, "0 parse CallPut to Enum error")
    assert session.futopt_accounting.query_single_position(session.futopt_account).is_success


# ---- the margin estimate of an order (Futopt.query_estimate_margin) ----

def year_digit():
    return str(datetime.date.today().year)[-1]


def futopt_order(market=q.FutOptMarketType.Future, symbol=None, lot=2, price="18000",
                 price_type=q.FutOptPriceType.Limit, **more):
    option = market in (q.FutOptMarketType.Option, q.FutOptMarketType.OptionNight)
    symbol = symbol or (f"TXO20000E{year_digit()}" if option else f"TXFD{year_digit()}")
    return q.FutOptOrder(market, price_type, q.TimeInForce.ROD, q.FutOptOrderType.New, q.BSAction.Buy, symbol,
                         lot=lot, price=price, **more)


def estimate(session, order, account=None):
    return session.sdk.futopt.query_estimate_margin(account or session.futopt_account, order)


FUTURE_KEYS = ["_json", "_oxtp", "clerk", "comp", "domn", "exdt", "lino", "losh", "mark", "sbdm", "sett", "symb",
               "txsh"]


def test_estimate_comes_back_with_its_figures(session):
    result = estimate(session, futopt_order(user_def="LONGER THAN TEN BYTES"))
    assert (result.is_success, result.message) == (True, None)
    figures = result.data
    assert type(figures).__name__ == "EstimateMargin"
    assert (figures.date, figures.currency, figures.estimate_margin) == ("2024/04/10", "TWD", 179000.0)
    assert str(figures) == repr(figures) == (
        'EstimateMargin {\n    date: "2024/04/10",\n    currency: "TWD",\n    estimate_margin: 179000.0,\n}')
    [frame] = session.sent()
    assert (frame["header"]["_oprn"], frame["header"]["_intf"]) == ("WktXBFTXAcc", "ICPXBF")
    body = frame["body"]
    # the legs only: no price, price type, time in force, order type or user field, and unsigned
    assert sorted(body) == FUTURE_KEYS
    assert (body["_oxtp"], body["symb"], body["lino"], body["losh"], body["txsh"]) == ("600", "FITX", "1", "1", 2)
    assert (body["comp"], body["sett"], body["domn"]) == ("6460", "1234567", "2")


# (market, more order terms, the market code sent, keys beyond a future's)
ESTIMATED_ORDERS = [
    (q.FutOptMarketType.Future, {}, "1", []),
    (q.FutOptMarketType.FutureNight, {}, "1", []),  # a night market is priced as its day one
    (q.FutOptMarketType.Option, {}, "2", ["capu", "stpr"]),
    (q.FutOptMarketType.OptionNight, {}, "2", ["capu", "stpr"]),
    (q.FutOptMarketType.Future, {"lot": None}, "1", []),
    (q.FutOptMarketType.Option, {"symbol2": "TXO20000Q{y}", "buy_sell2": q.BSAction.Sell}, "2",
     ["capu", "secp", "seed", "sels", "sesp", "sesy", "stpr"]),
    (q.FutOptMarketType.Future, {"price": None, "price_type": q.FutOptPriceType.Market}, "1", []),
]


@pytest.mark.parametrize("market,more,lino,extra_keys", ESTIMATED_ORDERS)
def test_estimate_request_carries_the_order_legs(session, market, more, lino, extra_keys):
    more = {k: v.format(y=year_digit()) if isinstance(v, str) else v for k, v in more.items()}
    result = estimate(session, futopt_order(market, **more))
    assert result.is_success, result.message
    [frame] = session.sent()
    body = frame["body"]
    assert body["lino"] == lino
    assert sorted(body) == sorted(FUTURE_KEYS + extra_keys)
    assert body["txsh"] == more.get("lot", 2)
    if "stpr" in body:
        assert (body["symb"], body["stpr"], body["capu"]) == ("TXO", "20000", "1")
    if "sesy" in body:
        assert (body["sesy"], body["sesp"], body["secp"], body["sels"]) == ("TXO", "20000", "2", "2")


def test_estimate_keeps_the_user_field_uncut_and_sends_no_cut_event(session):
    events = Recorder()
    session.sdk.set_on_event(events)
    assert estimate(session, futopt_order(user_def="ESTIMATE-ONLY")).is_success
    assert session.sdk.futopt.place_order(session.futopt_account, futopt_order(user_def="PLACED-ORDER")).is_success
    # events keep their order: a cut by the estimate would come first
    [(code, text)] = events.wait(1, code="400")[:1]
    assert "[PLACED-ORDER]" in text, text


# (sheet value of the estimate, margin, or the failure message)
ESTIMATE_REPLIES = [
    ({"date": "2024/04/10", "curr": "TWD", "jodo500": 100}, -100.0),
    ({"date": "2024/04/10", "curr": "USD", "joco500": None, "jodo500": None}, 0.0),
    (["2024/04/10", "TWD", 1000, 250], 750.0),
    ({"date": "2024/04/10"}, "missing field `curr`"),
    ({"date": "2024/04/10", "curr": "TWD", "joco500": "179000"}, 'invalid type: string "179000", expected f64'),
    (["2024/04/10", "TWD", 1000], "invalid length 3, expected struct EstimateMarginInner with 4 elements"),
    ([], "invalid length 0, expected struct EstimateMarginInner with 4 elements"),
    ("179000", 'invalid type: string "179000", expected struct EstimateMarginInner'),
]


@pytest.mark.parametrize("sheet,expected", ESTIMATE_REPLIES)
def test_estimate_replies_read_or_fail_plainly(session, sheet, expected):
    set_sheet(session, estimate=sheet)
    result = estimate(session, futopt_order())
    if isinstance(expected, float):
        assert (result.is_success, result.data.estimate_margin) == (True, expected)
    else:
        assert (result.is_success, result.message, result.data) == (False, expected, None)
    # the connection stays usable
    assert session.futopt_accounting.query_single_position(session.futopt_account).is_success


def test_estimate_refusal_and_missing_block(session):
    session.svc.refuse(PID, "estimate_margin", cause="保證金試算失敗", times=1)
    result = estimate(session, futopt_order())
    assert (result.is_success, result.message, result.data) == (False, "保證金試算失敗", None)
    session.svc.script("WktXBFTXAcc", reply=reply_body("WktXBFTXAcc"), times=1)
    result = estimate(session, futopt_order())
    assert (result.is_success, result.message) == (False, "查無資料")
    assert estimate(session, futopt_order()).data.estimate_margin == 179000.0


@pytest.mark.parametrize("order,message", [
    (lambda: futopt_order(symbol=f"NOPED{year_digit()}"), "Symbol Name error"),
    (lambda: futopt_order(q.FutOptMarketType.Option, symbol=f"ZRO20000E{year_digit()}"), "Symbol Name error"),
    (lambda: futopt_order(q.FutOptMarketType.Option, symbol="TXO20000E"), "Symbol length is not long enough"),
    (lambda: futopt_order(lot=0), "Quantity must >= 1, input is 0"),
    (lambda: futopt_order(price=None), "Must Provide Price"),
    (lambda: futopt_order(price_type=q.FutOptPriceType.Market), "Price should be empty"),
])
def test_refused_estimates_send_nothing(session, order, message):
    result = estimate(session, order())
    assert (result.is_success, result.message, result.data) == (False, message, None)
    assert session.sent() == []


def test_estimate_account_login_and_argument_checks(session):
    bad = futopt_order(lot=0)
    assert estimate(session, bad, account=session.stock_account).message == "帳號類別錯誤"
    with pytest.raises(TypeError, match="^argument 'order'"):
        session.sdk.futopt.query_estimate_margin(session.futopt_account, "TXFD4")
    with pytest.raises(TypeError, match="^argument 'account'"):
        session.sdk.futopt.query_estimate_margin("1234567", futopt_order())
    session.sdk.logout()
    assert estimate(session, bad, account=session.stock_account).message == "帳號類別錯誤"
    result = estimate(session, futopt_order())
    assert (result.is_success, result.message) == (False, "Not Login Error")
    assert session.sent() == []
