"""Stock account queries through CoreSDK.accounting against the fake trading service: the records
of each query, the requests they send, empty and malformed replies, refusals and bad arguments."""
import datetime
import re

import pytest

from _dorvi_qev import CoreSDK
from control import reply_body

PID = "B223456789"
LIST_METHODS = ("inventories", "unrealized_gains_and_loses", "realized_gains_and_loses",
                "realized_gains_and_loses_summary")
PARSE = "回傳格式解析失敗, 原因 {} 請洽所屬營業員"

pytestmark = pytest.mark.usefixtures("in_tmp")


def query(session, name, *args):
    return getattr(session.accounting, name)(session.stock_account, *args)


def requests(session):
    """(operation, interface, body) of each request since the last look."""
    return [(f["header"]["_oprn"], f["header"].get("_intf"), f["body"]) for f in session.sent()]


def today():
    return datetime.date.today().strftime("%Y%m%d")


# ---- records ----

def test_inventories_keep_odd_lots_of_stock_holdings_only(session):
    result = session.accounting.inventories(session.stock_account)
    assert (result.is_success, result.message) == (True, None)
    held, margin = result.data
    assert (held.stock_no, str(held.order_type), held.branch_no, held.account) == ("2330", "OrderType.Stock",
                                                                                    "6460", "26")
    assert (held.lastday_qty, held.sell_value, held.odd.lastday_qty, held.odd.sell_value) == (1000, 1008, 10, 18)
    assert str(margin.order_type) == "OrderType.Margin"
    odd = margin.odd
    assert [getattr(odd, name) for name in ("lastday_qty", "buy_qty", "buy_filled_qty", "buy_value", "today_qty",
                                            "tradable_qty", "sell_qty", "sell_filled_qty", "sell_value")] == [0] * 9
    assert held.odd is not held.odd and held.odd.today_qty == held.odd.today_qty
    assert repr(held.odd).startswith("<builtins.InventoryOdd object at ")
    assert str(held) == repr(held)
    assert str(held).endswith("    odd: InventoryOdd {\n        lastday_qty: 10,\n" + "".join(
        f"        {name}: {value},\n" for name, value in zip(
            ("buy_qty", "buy_filled_qty", "buy_value", "today_qty", "tradable_qty", "sell_qty", "sell_filled_qty",
             "sell_value"), range(11, 19))) + "    },\n}")


def test_gains_of_the_trading_date(session):
    unrealized, = query(session, "unrealized_gains_and_loses").data
    assert (unrealized.account, unrealized.branch_no, unrealized.cost_price, unrealized.unrealized_profit) == (
        "26", "6460", 520.5, 118000)
    assert str(unrealized).split("\n")[1:4] == ['    date: "' + today() + '",', '    branch_no: "6460",',
                                                '    account: "26",']
    requests(session)
    realized, = query(session, "realized_gains_and_loses").data
    assert (realized.stock_no, str(realized.buy_sell), realized.filled_qty, realized.realized_profit,
            realized.realized_loss) == ("2330", "BSAction.Sell", 1000, 60000, 0)
    (info_op, info_intf, info), (op, intf, body) = requests(session)
    assert (info_op, info_intf, info["symb"]) == ("RepXBIFSINS", "ICPXBI", "1101")
    assert (op, intf) == ("RepXBBOPLDR", "ICPXBB")
    assert body["agld"] == body["date"] == today() and "date1" not in body
    assert (body["_oxtp"], body["asac"], body["peri"], body["_json"]) == ("301", "0", "9", 1)
    summary, = query(session, "realized_gains_and_loses_summary").data
    assert (summary.start_date, summary.end_date, summary.filled_qty, summary.filled_avg_price,
            summary.realized_profit_and_loss) == (today(), today(), 1000, 580.0, 60000)
    assert "    filled_avg_price: 580.0,\n" in str(summary)


def test_realized_summary_groups_trades(session):
    def trade(side, qty, price, profit, loss, account="26"):
        return {"date": today(), "comp": 6460, "sett": account, "symb": "2330", "losh": side, "opsh": qty,
                "oppr": price, "astr": 0, "XBBOPAST": [{"jodo10060": profit, "joco10060": loss}]}
    session.svc.account_data(PID, "realized", records=[trade(1, 1000, 10.0, 500, 0),
                                                        trade(1, 2000, 13.0, 0, 200, account="other"),
                                                        trade(2, 500, 9.0, 0, 50)])
    rows = sorted(query(session, "realized_gains_and_loses_summary").data, key=lambda r: str(r.buy_sell))
    assert [(str(r.buy_sell), r.account, r.filled_qty, r.filled_avg_price, r.realized_profit_and_loss)
            for r in rows] == [("BSAction.Buy", "26", 3000, 12.0, 300), ("BSAction.Sell", "26", 500, 9.0, -50)]


def test_settlement_and_its_period(session):
    result = query(session, "query_settlement", "0d")
    assert result.is_success, result.message
    assert str(result.data) == f"""SettlementData {{
    account: AccountRes {{
        branch_no: "6460",
        account: "26",
    }},
    details: [
        Settlement {{
            date: "{today()}",
            settlement_date: "{today()}",
            buy_value: 735500,
            buy_fee: 313,
            buy_settlement: -1429513,
            buy_tax: 0,
            sell_value: 770500,
            sell_fee: 320,
            sell_settlement: 0,
            sell_tax: 2309,
            total_bs_value: 1506000,
            total_fee: 633,
            total_tax: 2309,
            total_settlement_amount: -1429513,
            currency: "TWD",
        }},
    ],
}}"""
    account = result.data.account
    assert type(account).__name__ == "Account" and type(account) is not type(session.stock_account)
    assert repr(result.data.details[0]).startswith("<builtins.Settlement object at ")
    requests(session)
    periods = {}
    for text in ("3d", "0d", "1d", "3D", ""):
        query(session, "query_settlement", text)
        (_, _, body), = requests(session)
        periods[text] = body["peri"]
    assert periods == {"3d": "5", "0d": "0", "1d": "0", "3D": "0", "": "0"}


def test_maintenance_and_bank_balance(session):
    data = query(session, "maintenance").data
    assert (data.date, data.branch_no, data.account) == (today(), "6460", "26")
    summary, (detail,) = data.maintenance_summary, data.maintenance_detail
    assert (summary.margin_value, summary.shortsell_margin, summary.maintenance_ratio) == (600000, 0, 166.67)
    assert (detail.stock_no, str(detail.order_type), detail.quantity, detail.price, detail.collateral) == (
        "2317", "OrderType.Margin", 2000, 105.5, 0.0)
    assert "        collateral: 0,\n" in str(data) and "        collateral: 0.0,\n" not in str(data)
    (op, intf, body), = requests(session)
    assert (op, intf, body["ptid"], body["sett"], body["mode"], body["txcp"]) == ("MTMXPXFIAST", "XCPRAL", "26",
                                                                                  "26", "0", "1001")
    remain = query(session, "bank_remain").data
    assert (remain.currency, remain.balance, remain.available_balance) == ("TWD", 1000000, 900000)
    assert str(remain) == ('BankRemain {\n    branch_no: "6460",\n    account: "26",\n    currency: "TWD",\n'
                           '    balance: 1000000,\n    available_balance: 900000,\n}')


def test_requests_go_to_their_operations(session):
    cases = [
        ("inventories", (), "WktXBFTXAcc", "ICPXBF", {"lino": "0", "sess": "0", "txcp": "IK1SBB"}),
        ("unrealized_gains_and_loses", (), "RepXBBASLDR", "ICPXBB", {"_oxtp": "301", "asac": "0"}),
        ("bank_remain", (), "RepXBBASLDR", "ICPXBB", {"asac": "0", "txcp": "-"}),
        ("query_settlement", ("3d",), "RepXBBOPLDR", "ICPXBB", {"_oxtp": "300", "asac": "0", "peri": "5"}),
    ]
    for name, args, oprn, intf, keys in cases:
        assert query(session, name, *args).is_success, name
        (op, interface, body), = requests(session)
        assert (op, interface) == (oprn, intf), name
        assert {k: body.get(k) for k in keys} == keys, name
        assert (body["comp"], body["sett"]) == ("6460", "26"), name


# ---- empty, refused and malformed replies ----

def test_replies_without_records(session):
    for kind in ("inventories", "unrealized", "realized", "settlement", "bank_remain", "maintenance"):
        session.svc.account_data(PID, kind, absent=True)
    outcomes = {name: (r.is_success, r.message, r.data) for name in LIST_METHODS for r in [query(session, name)]}
    assert outcomes == {name: (True, None, []) for name in LIST_METHODS}
    for name, args in (("maintenance", ()), ("query_settlement", ("0d",)), ("bank_remain", ())):
        result = query(session, name, *args)
        assert (result.is_success, result.message, result.data) == (False, "查無資料", None), name
    for kind in ("inventories", "unrealized", "realized"):
        session.svc.account_data(PID, kind, records=[])
    assert all(query(session, name).data == [] for name in LIST_METHODS)
    session.svc.account_data(PID, "settlement", records=[])
    assert query(session, "query_settlement", "0d").data.details == []


REFUSALS = [
    ("inventories", (), "inventories"),
    ("unrealized_gains_and_loses", (), "unrealized"),
    ("realized_gains_and_loses", (), "realized"),
    ("realized_gains_and_loses_summary", (), "realized"),
    ("query_settlement", ("0d",), "settlement"),
    ("maintenance", (), "maintenance"),
    ("bank_remain", (), "bank_remain"),
]


def test_refusals_are_the_message(session):
    for name, args, kind in REFUSALS:
        session.svc.refuse(PID, kind, cause=f"拒絕 {name}", times=1)
        result = query(session, name, *args)
        assert (result.is_success, result.message, result.data) == (False, f"拒絕 {name}", None)


def test_realized_queries_need_the_trading_date_first(session):
    for name in ("realized_gains_and_loses", "realized_gains_and_loses_summary"):
        session.svc.refuse(PID, "quota", cause="查無日期", times=1)
        assert query(session, name).message == "查無日期"
        assert [op for op, _, _ in requests(session)] == ["RepXBIFSINS"]


def test_malformed_records_fail_without_partial_results(session):
    good = query(session, "inventories").data
    assert len(good) == 2
    cases = [
        ("inventories", "inventories", [{"date": "x"}], PARSE.format("missing field `ptid`")),
        ("inventories", "inventories", {"not": "a list"}, PARSE.format("invalid type: map, expected a sequence")),
        ("unrealized_gains_and_loses", "unrealized", [[1]], PARSE.format("invalid type: integer `1`, expected a string")),
        ("realized_gains_and_loses", "realized", [{"date": "d", "comp": "6460"}],
         PARSE.format('invalid type: string "6460", expected f64')),
        ("bank_remain", "bank_remain", [{"curr": "TWD", "comp": 6460}], "missing field `sett`"),
        ("maintenance", "maintenance", {"XPXFSINSS": {"XPXFSINSS": [{"cixx": "1", "txtr": 0}]}},
         PARSE.format("missing field `symb`")),
        ("maintenance", "maintenance", {"ptid": 26}, PARSE.format("ptid: invalid type: integer `26`, expected a string")),
        # the value met as it would be written back: a decimal point kept, only controls escaped
        ("bank_remain", "bank_remain", [{"curr": "TWD", "dbor": 5.0}], "invalid type: floating point `5.0`, expected i64"),
        ("realized_gains_and_loses", "realized", [{"comp": "六\u3000\t"}],
         PARSE.format('invalid type: string "六\u3000\\t", expected f64')),
    ]
    for name, kind, records, message in cases:
        session.svc.account_data(PID, kind, records=records)
        result = query(session, name)
        assert (result.is_success, result.message, result.data) == (False, message, None), name
    session.svc.account_data(PID, "settlement", records=[{"XBBOPLDRS": None}])
    assert query(session, "query_settlement", "0d").message == PARSE.format("missing field `date`")
    # whole replies of another shape
    session.svc.script("MTMXPXFIAST", reply=reply_body("MTMXPXFIAST", XPXFIAST={"dbor": "x"}), times=1)
    assert query(session, "maintenance").data.maintenance_summary.margin_value == 0
    session.svc.script("WktXBFTXAcc", reply=reply_body("WktXBFTXAcc", XBFTXACC=5), times=1)
    assert query(session, "inventories").data == []


def test_replies_that_are_not_the_wrapper_record(session):
    for oprn, name in (("WktXBFTXAcc", "inventories"), ("MTMXPXFIAST", "maintenance")):
        session.svc.script(oprn, reply='{"_requestID":"$requestID","Z":0,"_code":0,"_oprn":"%s"}[1,2]' % oprn, times=1)
    assert query(session, "inventories").message == "invalid length 2, expected fewer elements in array"
    assert query(session, "maintenance").message == "Empty response"


# ---- refused before sending ----

def test_account_type_login_and_arguments(session):
    calls = [(name, args) for name, args, _ in REFUSALS]
    for name, args in calls:
        result = getattr(session.accounting, name)(session.futopt_account, *args)
        assert (result.is_success, result.message, result.data) == (False, "帳號類別錯誤", None), name
    assert requests(session) == []
    cases = [
        (lambda: session.accounting.query_settlement(session.stock_account, None),
         "argument 'range': 'NoneType' object cannot be converted to 'str'"),
        (lambda: session.accounting.inventories("26"),
         "argument 'account': 'str' object cannot be converted to 'Account'"),
        (lambda: session.accounting.bank_remain(query(session, "query_settlement", "0d").data.account),
         "argument 'account': 'Account' object cannot be converted to 'Account'"),
    ]
    for call, message in cases:
        with pytest.raises(TypeError) as info:
            call()
        assert str(info.value) == message
    with pytest.raises(TypeError, match=re.escape("missing 1 required positional argument: 'range'")):
        session.accounting.query_settlement(session.stock_account)
    assert session.accounting.query_settlement(range="3d", account=session.stock_account).is_success
    session.sdk.logout()
    for name, args in calls:
        assert query(session, name, *args).message == "Not Login Error", name


def test_method_descriptions(fake_service):
    accounting = type(CoreSDK(fake_service.url).accounting)
    assert accounting.query_settlement.__text_signature__ == "($self, account, range)"
    assert accounting.query_settlement.__doc__.startswith("Check account\u2019s settlement amount")
    assert "\"3d\"" in accounting.query_settlement.__doc__
    assert accounting.bank_remain.__doc__.split("\n")[0] == "Query bank remains balance"
