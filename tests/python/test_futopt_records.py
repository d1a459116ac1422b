"""FutOptOrderResult, FutOptOrderDetail and FutOptFilledData as Python sees them (reached through
the test probe, as the module does not register these classes)."""
import json

import pytest

probe = pytest.importorskip("_qev_futopt_probe")

NOTICE = "交易所穩定價格機制啟動，剩餘口數已取消"

ORDER = {"domn": 2, "date": "2024/03/25", "lino": 1, "txse": "00230177010", "comp": 6460, "sett": "1234567",
         "symb": "FITX", "txpt": 0, "txpr": 18000, "txsh": 2, "txst": 0, "ttst": 14, "ttck": "9090"}
DETAIL = {"tttp": 50, "tttm": "09:30:01", "ttov": 2, "ttva": 2, "ttor": 200.0, "ttra": 300.0}
FILL = {"date": "2024/03/25", "comp": 6460, "sett": "1234567", "comm": "C0002", "symb": "TXO", "losh": 1,
        "txtr": 0, "fxse": "F001", "agpr": 20890, "agsh": 2, "fxpr": 20890.5, "fxtm": "09:30:01", "stpr": 18000}


def order(**changes):
    return probe.order_result(json.dumps({**ORDER, **changes}))


def fill(**changes):
    return probe.filled(json.dumps({**FILL, **changes}))


ORDER_DOCS = [
    ("function_type", ""), ("date", "日期 v"), ("seq_no", ""), ("branch_no", "帳號"), ("account", "帳號"),
    ("order_no", "委託書號 v"), ("asset_type", "資產類別"), ("market", "市場 v"), ("market_type", "市場"),
    ("symbol", "商品代碼 v"), ("unit", "交易單位"), ("currency", "幣別"), ("expiry_date", "到期日"),
    ("strike_price", "履約價"), ("call_put", ""), ("buy_sell", "買賣別  v"), ("symbol_leg2", "商品代碼2"),
    ("expiry_date_leg2", "到期月份2"), ("strike_price_leg2", "履約價2"), ("call_put_leg2", "買賣權2"),
    ("buy_sell_leg2", "買賣別2"), ("price_type", ""), ("price", "價格 v"), ("after_price", "有效價格"), ("lot", ""),
    ("after_lot", "有效股數"), ("time_in_force", "條件別 v"), ("order_type", "交易別"), ("status", "狀態"),
    ("is_pre_order", "是否預約單"), ("after_price_type", "異動後委託價格別"), ("filled_lot", "成交股/口數 v"),
    ("filled_money", "成交價金"), ("before_lot", "原始有效股數"), ("before_price", "原始有效價格"), ("user_def", ""),
    ("last_time", "異動時間"), ("details", ""), ("error_message", ""),
]
DETAIL_FIELDS = ["function_type", "modified_time", "before_lot", "after_lot", "before_price", "after_price",
                 "filled_money", "error_message"]
FILL_DOCS = [
    ("date", ""), ("branch_no", ""), ("account", ""), ("order_no", ""), ("symbol", ""), ("buy_sell", ""),
    ("order_type", ""), ("seq_no", ""), ("user_def", ""), ("filled_no", ""), ("filled_avg_price", ""),
    ("filled_lot", ""), ("filled_price", ""), ("filled_time", ""), ("expiry_date", "到期日"),
    ("strike_price", "履約價"), ("call_put", ""), ("symbol_leg2", "商品代碼2"), ("expiry_date_leg2", "到期月份2"),
    ("strike_price_leg2", "履約價2"), ("call_put_leg2", "買賣權2"), ("buy_sell_leg2", "買賣別2"),
]


def detail_class():
    (d,) = order(XBFTXSTTS={"XBFTXSTTS": [DETAIL]}).details
    return type(d)


@pytest.mark.parametrize("make, name, docs", [
    (lambda: type(order()), "FutOptOrderResult", ORDER_DOCS),
    (detail_class, "FutOptOrderDetail", [(f, "") for f in DETAIL_FIELDS]),
    (lambda: type(fill()), "FutOptFilledData", FILL_DOCS),
], ids=["result", "detail", "fill"])
def test_class_face(make, name, docs):
    cls = make()
    assert cls.__name__ == name and cls.__module__ == "builtins"
    assert cls.__doc__ is None
    with pytest.raises(TypeError, match="No constructor defined"):
        cls()
    attributes = [n for n, v in vars(cls).items() if type(v).__name__ == "getset_descriptor"]
    assert attributes == [n for n, _ in docs]
    assert [(n, getattr(cls, n).__doc__ or "") for n, _ in docs] == docs


def test_reads_give_fresh_values_of_the_right_types():
    r = order(XBFTXSTTS={"XBFTXSTTS": [DETAIL]})
    assert (r.status, r.is_pre_order, r.error_message, r.last_time) == (4, True, NOTICE, "")
    assert type(r.price) is float and r.price == 18000.0 and r.lot == 2 and r.order_no is None
    assert r.market_type == type(r.market_type).Future and r.market_type is not r.market_type
    assert r.price_type == type(r.price_type).Limit and int(r.price_type) == 0

    first, second = r.details, r.details
    assert first is not second and first[0] is not second[0]
    d = first[0]
    assert [getattr(d, f) for f in DETAIL_FIELDS] == ["09:30:01" if f == "modified_time" else v for f, v in
                                                      zip(DETAIL_FIELDS, [50, None, 2, 2, 100.0, 150.0, 300.0, None])]
    assert [getattr(second[0], f) for f in DETAIL_FIELDS] == [getattr(d, f) for f in DETAIL_FIELDS]
    assert repr(d).startswith("<builtins.FutOptOrderDetail object at ")

    assert order().details is None
    assert order(XBFTXSTTS={"XBFTXSTTS": []}).details == []


def test_setters_store_converted_copies():
    r = order()
    r.status = 14
    assert r.status == 14 and r.is_pre_order is True  # nothing is derived again
    r.price = 66
    assert type(r.price) is float and "\n    price: 66,\n" in str(r)
    r.lot = 2 ** 40
    assert r.lot == 2 ** 40
    limit = r.price_type
    r.after_price_type = limit
    assert r.after_price_type == limit and r.after_price_type is not limit
    r.is_pre_order = False
    assert r.is_pre_order is False
    r.market_type = type(r.market_type).OptionNight
    assert "\n    market_type: OptionNight,\n" in str(r)
    for name in ("symbol", "status", "price", "price_type", "details", "error_message", "function_type", "lot"):
        setattr(r, name, None)
        assert getattr(r, name) is None, name


@pytest.mark.parametrize("name, value, error, text", [
    ("date", None, TypeError, "argument 'date': "),
    ("seq_no", None, TypeError, "argument 'seq_no': "),
    ("branch_no", 6460, TypeError, "argument 'branch_no': "),
    ("account", None, TypeError, "argument 'account': "),
    ("last_time", None, TypeError, "argument 'last_time': "),
    ("market_type", None, TypeError, "argument 'market_type': "),
    ("is_pre_order", None, TypeError, "argument 'is_pre_order': "),
    ("is_pre_order", 1, TypeError, "argument 'is_pre_order': "),
    ("price_type", 0, TypeError, "argument 'price_type': "),
    ("symbol", 5, TypeError, "argument 'symbol': "),
    ("after_lot", 2 ** 40, OverflowError, ""),
    ("lot", 2 ** 63, OverflowError, ""),
    ("details", "abc", TypeError, "argument 'details': "),
    ("details", 5, TypeError, "argument 'details': "),
])
def test_refused_assignments_leave_the_object_unchanged(name, value, error, text):
    r = order(XBFTXSTTS={"XBFTXSTTS": [DETAIL]})
    before = str(r)
    with pytest.raises(error) as caught:
        setattr(r, name, value)
    assert str(caught.value).startswith(text)
    assert str(r) == before


def test_details_assignment():
    r = order(XBFTXSTTS={"XBFTXSTTS": [DETAIL, {**DETAIL, "tttp": 10}]})
    a, b = r.details
    target = order()
    target.details = (b, a)
    assert [d.function_type for d in target.details] == [10, 50]
    assert target.details[0] is not b
    target.details = []
    assert target.details == [] and "\n    details: [],\n" in str(target)
    target.details = [a]
    with pytest.raises(TypeError, match="^argument 'details': "):
        target.details = [a, r]
    assert [d.function_type for d in target.details] == [50]
    with pytest.raises(AttributeError, match="can't delete attribute"):
        del target.details
    with pytest.raises(AttributeError, match="can't delete attribute"):
        del target.symbol


def test_read_only_classes():
    f = fill()
    with pytest.raises(AttributeError):
        f.filled_lot = 3
    with pytest.raises(AttributeError):
        del f.symbol
    assert f.filled_lot == 2
    (d,) = order(XBFTXSTTS={"XBFTXSTTS": [DETAIL]}).details
    with pytest.raises(AttributeError):
        d.after_lot = 3
    assert d.after_lot == 2


def test_fill_reads():
    f = fill()
    assert (f.strike_price, f.filled_avg_price, f.filled_lot, f.seq_no, f.call_put) == (1800.0, 20890.0, 2, None, None)
    assert type(f.filled_avg_price) is float and type(f.filled_lot) is int
    assert f.buy_sell == type(f.buy_sell).Buy and f.order_type == type(f.order_type).New
    assert fill(stpr=None).strike_price is None


def test_text_forms():
    r = order()
    assert str(r) == repr(r) and str(r).startswith("FutOptOrderResult {\n    function_type: None,\n")
    assert str(r).count("\n") == 40  # 39 field lines
    f = fill()
    assert str(f) == repr(f)
    assert "\n    filled_avg_price: 20890.0,\n" in str(f) and "\n    strike_price: 1800,\n" in str(f)
    assert str(f).endswith("\n    buy_sell_leg2: None,\n}")


def test_taken_back_as_a_copy():
    r = order()
    text = probe.take_back(r)
    assert text.startswith('FutOptOrderResult { function_type: None, date: "2024/03/25", ')
    r.symbol = "FIMTX"
    assert 'symbol: "FITX"' in text and 'symbol: "FIMTX"' in probe.take_back(r)
    with pytest.raises(TypeError, match="^argument 'order_res': "):
        probe.take_back(fill())
    with pytest.raises(TypeError, match="^argument 'order_res': "):
        probe.take_back(None)


def test_lists_and_decoding_failures_reach_python_as_errors():
    reply = {"XBFTXORDS": {"XBFTXORDS": [ORDER, {**ORDER, "txse": "2"}]}}
    assert [r.seq_no for r in probe.order_results(json.dumps(reply))] == ["00230177010", "2"]
    reply["XBFTXORDS"]["XBFTXORDS"].append({**ORDER, "capu": 3})
    with pytest.raises(ValueError, match="3 parse CallPut to Enum error"):
        probe.order_results(json.dumps(reply))
    with pytest.raises(ValueError, match="missing field `fxse`"):
        probe.filled(json.dumps({k: v for k, v in FILL.items() if k != "fxse"}))


def assigned(record, **values):
    for name, value in values.items():
        setattr(record, name, value)
    return record


DETAILED = {"XBFTXSTTS": {"XBFTXSTTS": [DETAIL]}}


@pytest.mark.parametrize("make, indent, line", [
    # an order result's floats are optional: shortest digits, no exponent, no forced fraction
    (lambda: order(txpr=18500), 4, "price: 18500,"),
    (lambda: order(txpr=101.5), 4, "price: 101.5,"),
    (lambda: order(txpr=1e20), 4, "price: 100000000000000000000,"),
    (lambda: order(txvp=0.000015), 4, "after_price: 0.000015,"),
    (lambda: order(stpr=185000), 4, "strike_price: 18500,"),
    (lambda: order(txpr=None), 4, "price: None,"),
    (lambda: assigned(order(), price=-0.0), 4, "price: -0,"),
    (lambda: assigned(order(), price=float("nan")), 4, "price: NaN,"),
    (lambda: assigned(order(), after_price=float("-inf")), 4, "after_price: -inf,"),
    # so are a detail's, one level deeper inside the list
    (lambda: order(**DETAILED), 12, "before_price: 100,"),
    (lambda: order(**DETAILED), 12, "filled_money: 300,"),
    # a fill's prices always hold a value: a fraction is always shown, an exponent outside 1e-4..1e16
    (lambda: fill(fxpr=20890), 4, "filled_price: 20890.0,"),
    (lambda: fill(fxpr=1e16), 4, "filled_price: 1e16,"),
    (lambda: fill(agpr=0.000015), 4, "filled_avg_price: 1.5e-5,"),
    (lambda: fill(agpr=-0.0), 4, "filled_avg_price: -0.0,"),
    # while its strike prices are optional again
    (lambda: fill(stpr=160005), 4, "strike_price: 16000.5,"),
    (lambda: fill(stpr=160000), 4, "strike_price: 16000,"),
    (lambda: fill(sesp=None), 4, "strike_price_leg2: None,"),
])
def test_float_styles_of_the_text_forms(make, indent, line):
    text = str(make())
    assert f"\n{' ' * indent}{line}\n" in text, text


@pytest.mark.parametrize("changes, message", [
    (dict(ttck="9090", txec="委託失敗", ttec="other"), NOTICE),
    (dict(ttck="9090", txec=None, ttec=None), NOTICE),
    (dict(ttck="09090", txec="委託失敗"), "委託失敗"),
    (dict(ttck="909", txec=None, ttec="改單失敗"), "改單失敗"),
    (dict(ttck=None, txec="委託失敗", ttec="改單失敗"), "委託失敗"),
    (dict(ttck="9091", txec=None, ttec=None), None),
])
def test_the_price_stabilisation_notice(changes, message):
    r = order(**changes)
    assert r.error_message == message
    shown = "None" if message is None else f'"{message}"'
    assert f"\n    error_message: {shown},\n}}" in str(r)
