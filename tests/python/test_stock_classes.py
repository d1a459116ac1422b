"""The stock order input classes (Order, FutOptOrder) and the stock reply and modification classes
(OrderResult, OrderDetail, BatchResult, FilledData, ModifyPrice, ModifyQuantity, MarginShortQuota,
DayTradeStockInfo). The module does not register the latter; they are reached through a test probe,
whose enumeration classes are its own (taken from the objects it hands out)."""
import json
import time

import pytest

import _dorvi_qev as q

probe = pytest.importorskip("_qev_stock_probe")

ORDER_ARGS = (q.BSAction.Buy, "2330", 1000, q.MarketType.Common, q.PriceType.Limit, q.TimeInForce.ROD,
              q.OrderType.Stock)
FUTOPT_ARGS = (q.FutOptMarketType.Option, q.FutOptPriceType.Limit, q.TimeInForce.ROD, q.FutOptOrderType.Auto,
               q.BSAction.Buy, "TXO20000E4")


# ---- Order ----

def test_order_registered_in_place():
    names = q.__all__
    assert names.index("Order") < names.index("TimeInForce")
    assert names.index("HistoryStatus") < names.index("FutOptOrder") < names.index("FutOptOrderType")
    assert q.Order.__module__ == "builtins" and q.FutOptOrder.__module__ == "builtins"


def test_order_constructor_and_text():
    o = q.Order(*ORDER_ARGS)
    assert str(o) == repr(o) == (
        "Order {\n    buy_sell: Buy,\n    symbol: \"2330\",\n    price: None,\n    quantity: 1000,\n"
        "    market_type: Common,\n    price_type: Limit,\n    time_in_force: ROD,\n    order_type: Stock,\n"
        "    user_def: None,\n}")
    assert str(q.Order(*ORDER_ARGS, price=None, user_def=None)) == str(o)
    by_keyword = q.Order(order_type=q.OrderType.Margin, time_in_force=q.TimeInForce.IOC, price_type=q.PriceType.Market,
                         market_type=q.MarketType.UnDefined, quantity=-5, symbol="台積電", buy_sell=q.BSAction.Sell,
                         price="66.5", user_def='a"b')
    assert str(by_keyword) == (
        "Order {\n    buy_sell: Sell,\n    symbol: \"台積電\",\n    price: \"66.5\",\n    quantity: -5,\n"
        "    market_type: UnDefined,\n    price_type: Market,\n    time_in_force: IOC,\n    order_type: Margin,\n"
        "    user_def: \"a\\\"b\",\n}")
    assert q.Order.__text_signature__ == ("(buy_sell, symbol, quantity, market_type, price_type, time_in_force, "
                                          "order_type, price=None, user_def=None)")
    assert q.Order.__doc__ == ""


def test_order_has_no_attributes():
    o = q.Order(*ORDER_ARGS)
    for name in ("symbol", "buy_sell", "price"):
        with pytest.raises(AttributeError):
            getattr(o, name)
    with pytest.raises(AttributeError):
        o.symbol = "x"


@pytest.mark.parametrize("args, kwargs, message", [
    ((), {}, "Order.__new__() missing 7 required positional arguments: 'buy_sell', 'symbol', 'quantity', "
             "'market_type', 'price_type', 'time_in_force', and 'order_type'"),
    (("Buy",) + ORDER_ARGS[1:], {}, "argument 'buy_sell': 'str' object cannot be converted to 'BSAction'"),
    ((None,) + ORDER_ARGS[1:], {}, "argument 'buy_sell': 'NoneType' object cannot be converted to 'BSAction'"),
    (ORDER_ARGS[:1] + (2330,) + ORDER_ARGS[2:], {}, "argument 'symbol': 'int' object cannot be converted to"),
    (ORDER_ARGS[:3] + (0,) + ORDER_ARGS[4:], {}, "argument 'market_type': 'int' object cannot be converted to"),
    (ORDER_ARGS, {"price": 66.5}, "argument 'price': 'float' object cannot be converted to"),
    (ORDER_ARGS[:2] + (1.5,) + ORDER_ARGS[3:], {}, "argument 'quantity': "),
    (ORDER_ARGS, {"colour": 1}, "Order.__new__() got an unexpected keyword argument 'colour'"),
    (ORDER_ARGS, {"symbol": "x"}, "Order.__new__() got multiple values for argument 'symbol'"),
    (ORDER_ARGS + (None, None, None), {}, "Order.__new__() takes from 7 to 9 positional arguments but 10 were given"),
])
def test_order_argument_errors(args, kwargs, message):
    with pytest.raises(TypeError) as e:
        q.Order(*args, **kwargs)
    assert str(e.value).startswith(message)


def test_order_quantity_range():
    with pytest.raises(OverflowError):
        q.Order(*ORDER_ARGS[:2], 2 ** 63, *ORDER_ARGS[3:])
    assert "quantity: -9223372036854775808," in str(q.Order(*ORDER_ARGS[:2], -2 ** 63, *ORDER_ARGS[3:]))


# ---- FutOptOrder ----

FUTOPT_DOCS = [("oxtp", "交易類別"), ("market_type", "盤別"), ("date", "日期"), ("buy_sell", "買賣別"),
               ("symbol", "商品代碼"), ("market", ""), ("price_type", "價格別"), ("price", "價格"), ("lot", "股/口數"),
               ("time_in_force", "ROD/FOK/IOC"), ("order_type", "交易別"), ("symbol2", "second callput"),
               ("buy_sell2", "second buy_sell"), ("user_def", "用戶端編號")]


def test_futopt_order_constructor_fills_its_own_fields():
    before = time.strftime("%Y%m%d")
    o = q.FutOptOrder(*FUTOPT_ARGS, price="530", lot=1)
    assert o.date in (before, time.strftime("%Y%m%d"))
    assert int(o.oxtp) == 0 and repr(o.oxtp) == "Oxtp.NewOrder"
    assert o.market == "TAIMEX"
    assert (o.market_type, o.price_type, o.time_in_force, o.order_type, o.buy_sell) == FUTOPT_ARGS[:5]
    assert (o.symbol, o.price, o.lot) == ("TXO20000E4", "530", 1)
    assert (o.symbol2, o.buy_sell2, o.user_def) == (None, None, None)
    assert str(o) == repr(o) == (
        "FutOptOrder {\n    oxtp: NewOrder,\n    market_type: Option,\n    date: \"%s\",\n    buy_sell: Buy,\n"
        "    symbol: \"TXO20000E4\",\n    market: \"TAIMEX\",\n    price_type: Limit,\n    price: \"530\",\n"
        "    lot: 1,\n    time_in_force: ROD,\n    order_type: Auto,\n    symbol2: None,\n    buy_sell2: None,\n"
        "    user_def: None,\n}" % o.date)
    spread = q.FutOptOrder(*FUTOPT_ARGS, q.BSAction.Sell, "TXO20100E4", None, None, "u")
    assert (spread.buy_sell2, spread.symbol2, spread.lot, spread.user_def) == (q.BSAction.Sell, "TXO20100E4", None, "u")
    assert q.FutOptOrder.__text_signature__ == ("(market_type, price_type, time_in_force, order_type, buy_sell, symbol, "
                                                "buy_sell2=None, symbol2=None, lot=None, price=None, user_def=None)")
    assert q.FutOptOrder.__doc__ == ""


def test_futopt_order_attributes_are_read_only_copies():
    o = q.FutOptOrder(*FUTOPT_ARGS)
    assert [(name, getattr(q.FutOptOrder, name).__doc__) for name, _ in FUTOPT_DOCS] == FUTOPT_DOCS
    first, second = o.buy_sell, o.buy_sell
    assert first is not second and first == second
    for name, _ in FUTOPT_DOCS:
        with pytest.raises(AttributeError):
            setattr(o, name, getattr(o, name))
        with pytest.raises(AttributeError):
            delattr(o, name)


@pytest.mark.parametrize("args, kwargs, message", [
    (FUTOPT_ARGS[:4] + (q.FutOptMarketType.Option,) + FUTOPT_ARGS[5:], {},
     "argument 'buy_sell': 'FutOptMarketType' object cannot be converted to 'BSAction'"),
    ((q.MarketType.Common,) + FUTOPT_ARGS[1:], {}, "argument 'market_type': 'MarketType' object cannot be converted"),
    (FUTOPT_ARGS, {"lot": "1"}, "argument 'lot': "),
    (FUTOPT_ARGS, {"buy_sell2": 1}, "argument 'buy_sell2': 'int' object cannot be converted to 'BSAction'"),
    (FUTOPT_ARGS[:5], {}, "FutOptOrder.__new__() missing 1 required positional argument: 'symbol'"),
])
def test_futopt_order_argument_errors(args, kwargs, message):
    with pytest.raises(TypeError) as e:
        q.FutOptOrder(*args, **kwargs)
    assert str(e.value).startswith(message)


def test_input_classes_take_unsupported_members_and_cannot_be_subclassed():
    assert "market_type: UnSupported" in str(q.Order(*ORDER_ARGS[:3], q.MarketType.UnSupported, *ORDER_ARGS[4:]))
    assert q.FutOptOrder(q.FutOptMarketType.UnDefined, *FUTOPT_ARGS[1:]).market_type == q.FutOptMarketType.UnDefined
    for cls in (q.Order, q.FutOptOrder):
        with pytest.raises(TypeError):
            type("Sub", (cls,), {})


# ---- OrderResult and OrderDetail ----

RESULT = {"domn": 1, "date": "20231016", "lino": 0, "sess": 0, "txse": "00000000001", "comp": 6460, "sett": "26",
          "symb": "2330", "losh": 1, "txpt": 0, "txpr": 66, "txsh": 2000, "txst": 10}
DETAIL = {"tttp": 50, "tttm": "09:01", "ttov": 2000, "ttva": 1000, "ttor": 132000, "ttra": 66000}

RESULT_DOCS = [
    ("function_type", ""), ("date", "日期 v"), ("seq_no", ""), ("branch_no", "帳號"), ("account", "帳號"),
    ("order_no", "委託書號 v"), ("asset_type", "資產類別"), ("market", "市場 v"), ("market_type", "市場"),
    ("stock_no", "商品代碼 v"), ("buy_sell", "買賣別  v"), ("price_type", ""), ("price", "價格 v"), ("quantity", ""),
    ("time_in_force", "條件別 v"), ("order_type", "交易別"), ("is_pre_order", "是否預約單"), ("status", "狀態"),
    ("after_price_type", "異動後委託價格別"), ("after_price", "有效價格"), ("unit", "交易單位"), ("after_qty", "有效股數"),
    ("filled_qty", "成交股/口數 v"), ("filled_money", "成交價金"), ("before_qty", "原始有效股數"),
    ("before_price", "原始有效價格"), ("user_def", ""), ("last_time", "異動時間"), ("details", ""), ("error_message", ""),
]


def result(**changes):
    return probe.order_result(json.dumps({**RESULT, **changes}))


def test_order_result_class_face():
    r = result()
    cls = type(r)
    assert (cls.__name__, cls.__module__, cls.__doc__) == ("OrderResult", "builtins", None)
    assert [(name, getattr(cls, name).__doc__) for name, _ in RESULT_DOCS] == RESULT_DOCS
    with pytest.raises(TypeError, match="No constructor defined"):
        cls()
    with pytest.raises(TypeError):
        type("Sub", (cls,), {})
    assert str(r) == repr(r)
    assert "    price: 66,\n" in str(r) and "    is_pre_order: false,\n" in str(r)
    assert r.price == 66.0 and isinstance(r.price, float)
    assert r.buy_sell is not r.buy_sell and r.buy_sell == r.buy_sell


# (attribute, accepted values with what reads back, refused values with the error type)
WRITES = [
    ("date", [("20240101", "20240101")], [None, 1]),
    ("order_no", [("x", "x"), (None, None)], [1, b"x"]),
    ("status", [(4, 4), (None, None), (-2 ** 31, -2 ** 31)], ["4", 1.5]),
    ("quantity", [(2 ** 63 - 1, 2 ** 63 - 1), (True, 1)], ["1"]),
    ("price", [(10, 10.0), (66.5, 66.5), (None, None)], ["66"]),
    ("is_pre_order", [(True, True), (False, False)], [1, None]),
    ("user_def", [("自訂", "自訂")], [5]),
]


@pytest.mark.parametrize("name, accepted, refused", WRITES, ids=[w[0] for w in WRITES])
def test_order_result_writers(name, accepted, refused):
    r = result()
    for value, read_back in accepted:
        setattr(r, name, value)
        assert getattr(r, name) == read_back
        assert type(getattr(r, name)) is type(read_back)
    kept = getattr(r, name)
    for value in refused:
        with pytest.raises(TypeError) as e:
            setattr(r, name, value)
        assert str(e.value).startswith(f"argument '{name}': ")
        assert getattr(r, name) == kept


def test_order_result_out_of_range_and_deletion():
    r = result()
    for name, value in (("quantity", 2 ** 63), ("status", 2 ** 31), ("filled_money", -2 ** 63 - 1)):
        before = getattr(r, name)
        with pytest.raises(OverflowError):
            setattr(r, name, value)
        assert getattr(r, name) == before
    for name, _ in RESULT_DOCS:
        with pytest.raises(AttributeError, match="can't delete attribute"):
            delattr(r, name)
    assert r.status == 10


def test_order_result_enumeration_writers():
    r = result()
    market_type, buy_sell = type(r.market_type), type(r.buy_sell)
    r.market_type = market_type.Odd
    r.buy_sell = None
    assert "    market_type: Odd,\n" in str(r) and "    buy_sell: None,\n" in str(r)
    for name, value in (("market_type", None), ("market_type", 2), ("buy_sell", market_type.Odd), ("price_type", 0)):
        with pytest.raises(TypeError, match=f"^argument '{name}': "):
            setattr(r, name, value)
    r.buy_sell = buy_sell.Sell
    assert probe.take_order_result(r).startswith('OrderResult { function_type: None, date: "20231016", '
                                                 'seq_no: "00000000001"')
    assert "buy_sell: Sell, " in probe.take_order_result(r)


def test_order_result_details_are_copies():
    r = result(XBFTXSTTS={"XBFTXSTTS": [DETAIL]})
    details = r.details
    assert details is not r.details and len(details) == 1
    d = details[0]
    cls = type(d)
    assert (cls.__name__, cls.__module__) == ("OrderDetail", "builtins")
    assert repr(d).startswith("<builtins.OrderDetail object at ")
    assert (d.function_type, d.modified_time, d.before_qty, d.after_qty) == (50, "09:01", 2000, 1000)
    assert (d.before_price, d.after_price, d.filled_money) == (66.0, 66.0, 66000.0)
    with pytest.raises(AttributeError):
        d.modified_time = "x"
    details.append(d)
    assert len(r.details) == 1

    r.details = []
    assert r.details == [] and "    details: [],\n" in str(r)
    r.details = (d, d)
    assert len(r.details) == 2
    r.details = None
    assert r.details is None
    with pytest.raises(TypeError) as e:
        r.details = "abc"
    assert str(e.value).startswith("argument 'details': ")
    with pytest.raises(TypeError, match="^argument 'details': "):
        r.details = [d, result()]
    assert r.details is None
    assert result(XBFTXSTTS={"XBFTXSTTS": [{"tttp": 10, "tttm": "t", "ttra": 5}]}).details[0].filled_money is None


def test_order_result_list_and_refused_arguments():
    reply = {"XBFTXORDS": {"XBFTXORDS": [RESULT, RESULT]}}
    results = probe.order_results(json.dumps(reply))
    assert [r.seq_no for r in results] == ["00000000001", "00000000001"]
    assert results[0] is not results[1]
    with pytest.raises(ValueError, match="查無資料"):
        probe.order_results("{}")
    with pytest.raises(TypeError, match="^argument 'order_res': 'int' object cannot be converted to 'OrderResult'"):
        probe.take_order_result(5)


# ---- BatchResult, FilledData, quotas ----

BATCH = {"_oxtp": 15, "date": "2023/10/16", "comp": 6460, "sett": "26", "txse": "11EE6BC3E189F02A8000000C29304663"}
FILL = {"date": "20231016", "comp": 6460, "sett": "26", "comm": "x01", "symb": "2330", "losh": 2, "txtr": 10,
        "fxse": "f1", "agpr": 66, "agsh": 1000, "fxpr": 66.5, "fxtm": "09:30:00", "clor": "u"}
GAUGES = {"XBIFSINSS": {"XBIFSINSS": [{"XPIGAUGES": {"XPIGAUGES": [
    {"ggno": 3, "symb": "2330", "ggdd": "20231016", "ggso": 1, "ggsr": 2, "gglo": 3, "gglr": 4, "gglx": 60, "ggsx": 90},
    {"ggno": 1, "ggdd": "20231016", "ggso": 1000, "ggif": 0},
]}}]}}


def read_only_face(obj, name, docs):
    cls = type(obj)
    assert (cls.__name__, cls.__module__, cls.__doc__) == (name, "builtins", None)
    assert [(attr, getattr(cls, attr).__doc__) for attr, _ in docs] == docs
    with pytest.raises(TypeError, match="No constructor defined"):
        cls()
    for attr, _ in docs:
        with pytest.raises(AttributeError):
            setattr(obj, attr, getattr(obj, attr))
        with pytest.raises(AttributeError):
            delattr(obj, attr)
    assert str(obj) == repr(obj)


def test_batch_result():
    b = probe.batch(json.dumps(BATCH))
    read_only_face(b, "BatchResult", [("function_type", ""), ("date", ""), ("branch_no", "帳號"), ("account", "帳號"),
                                      ("batch_seq_no", "")])
    assert (b.function_type, b.branch_no, b.batch_seq_no) == (15, "6460", BATCH["txse"])
    assert str(b) == ("BatchResult {\n    function_type: 15,\n    date: \"2023/10/16\",\n    branch_no: \"6460\",\n"
                      "    account: \"26\",\n    batch_seq_no: \"11EE6BC3E189F02A8000000C29304663\",\n}")
    assert probe.take_batch(b).startswith("BatchResult { function_type: 15")


def test_filled_data():
    f = probe.filled(json.dumps(FILL))
    read_only_face(f, "FilledData", [(name, "") for name in (
        "date", "branch_no", "account", "order_no", "stock_no", "buy_sell", "order_type", "seq_no", "filled_no",
        "filled_avg_price", "filled_qty", "filled_price", "filled_time", "user_def")])
    assert (repr(f.buy_sell), repr(f.order_type), f.seq_no, f.user_def) == ("BSAction.Sell", "OrderType.DayTrade",
                                                                          None, "u")
    assert f.filled_avg_price == 66.0 and isinstance(f.filled_avg_price, float)
    assert "    filled_avg_price: 66.0,\n    filled_qty: 1000,\n    filled_price: 66.5,\n" in str(f)


def test_quota_classes():
    m = probe.margin_quota(json.dumps(GAUGES))
    read_only_face(m, "MarginShortQuota", [(name, "") for name in (
        "stock_no", "date", "shortsell_orig_quota", "shortsell_tradable_quota", "margin_orig_quota",
        "margin_tradable_quota", "margin_ratio", "short_ratio")])
    assert (m.stock_no, m.margin_ratio, m.short_ratio) == ("2330", 60, 90)
    d = probe.daytrade(json.dumps(GAUGES))
    read_only_face(d, "DayTradeStockInfo", [(name, "") for name in (
        "stock_no", "date", "daytrade_orig_quota", "daytrade_tradable_quota", "precollect_single",
        "precollect_accumulate", "status")])
    assert str(d) == ("DayTradeStockInfo {\n    stock_no: None,\n    date: \"20231016\",\n    daytrade_orig_quota: 1000,\n"
                      "    daytrade_tradable_quota: None,\n    precollect_single: None,\n"
                      "    precollect_accumulate: None,\n    status: 0,\n}")


# ---- ModifyPrice and ModifyQuantity ----

PRICE_DOCS = [("txse", "委託單號"), ("order_no", "委託書號"), ("date", "日期"), ("asty", "資產類別"), ("price_type", ""),
              ("stock_no", "商品代碼"), ("new_price", "異動後有效價格"), ("new_price_type", "價格別異動")]
QUANTITY_DOCS = [("txse", "委託單號"), ("order_no", "委託書號"), ("date", "日期"), ("asty", "資產類別"),
                 ("market_type", ""), ("stock_no", "商品代碼"), ("new_quantity", "異動後有效總量")]


def test_modification_class_faces():
    for obj, name, docs in ((probe.modify_price("66", None), "ModifyPrice", PRICE_DOCS),
                            (probe.modify_quantity(1000), "ModifyQuantity", QUANTITY_DOCS)):
        cls = type(obj)
        assert (cls.__name__, cls.__module__, cls.__doc__) == (name, "builtins", None)
        assert [(attr, getattr(cls, attr).__doc__) for attr, _ in docs] == docs
        assert repr(obj).startswith(f"<builtins.{name} object at ")
        with pytest.raises(TypeError, match="No constructor defined"):
            cls()
        for attr, _ in docs:
            with pytest.raises(AttributeError, match="can't delete attribute"):
                delattr(obj, attr)
        assert obj.asty == "1"


def test_modify_price_builder_and_writers():
    m = probe.modify_price("66", None)
    assert (m.new_price, repr(m.new_price_type)) == ("66", "PriceType.Limit")
    assert (probe.modify_price(None, None).new_price, probe.modify_price(None, None).new_price_type) == (None, None)
    only_type = probe.modify_price(None, 1)
    assert (only_type.new_price, repr(only_type.new_price_type)) == (None, "PriceType.Market")

    price_type = type(m.price_type)
    m.txse, m.asty, m.new_price, m.new_price_type = "X1", "2", None, None
    m.price_type = price_type.UnDefined
    assert probe.take_modify_price(m) == ('ModifyPrice { txse: "X1", order_no: "O1", date: "20231016", asty: "2", '
                                          'price_type: UnDefined, stock_no: "2330", new_price: None, '
                                          'new_price_type: None }')
    for name, value in (("txse", 5), ("txse", None), ("new_price", 66.5), ("price_type", None), ("price_type", 0),
                        ("new_price_type", 0)):
        with pytest.raises(TypeError, match=f"^argument '{name}': "):
            setattr(m, name, value)
    assert m.txse == "X1"


def test_modify_quantity_writers():
    m = probe.modify_quantity(999)
    assert (m.new_quantity, repr(m.market_type)) == (999, "MarketType.Odd")
    m.new_quantity = 2 ** 63 - 1
    with pytest.raises(OverflowError):
        m.new_quantity = 2 ** 63
    assert m.new_quantity == 2 ** 63 - 1
    for name, value in (("new_quantity", None), ("new_quantity", 1.5), ("market_type", None), ("stock_no", None)):
        with pytest.raises(TypeError, match=f"^argument '{name}': "):
            setattr(m, name, value)
    m.market_type = type(m.market_type).Emg
    assert "market_type: Emg" in probe.take_modify_quantity(m)
    with pytest.raises(TypeError, match="^argument 'order_res': 'ModifyQuantity' object cannot be converted to "
                                        "'ModifyPrice'"):
        probe.take_modify_price(m)
