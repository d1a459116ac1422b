"""Condition orders through CoreSDK.stock against the fake condition service: each placement kind as
sent, the queries and the cancellation, the service's verdicts, and the refusals that send nothing."""
import datetime
import json

import pytest

import _dorvi_qev as q
from control import reply_body

PID = "A123456789"
OPRN, QUERY = "AtxXBFTXORD", "GetXBFTXOrd"

pytestmark = pytest.mark.usefixtures("in_tmp")


def day(offset=0):
    return (datetime.datetime.now(datetime.timezone.utc).date() + datetime.timedelta(days=offset)).strftime("%Y%m%d")


def slashed(text):
    return f"{text[:4]}/{text[4:6]}/{text[6:]}"


def requests(session, oprn=OPRN):
    """(header, body, request object) of each request of `oprn` since the last look."""
    return [(f["header"], f["body"], json.loads(f["body"]["request"])) for f in session.sent(oprn)]


def placed(session, result):
    assert (result.is_success, result.message) == (True, None)
    assert type(result.data).__name__ == "ConditionOrderResult"
    (header, body, request), = requests(session)
    assert header["_intf"] == "LTWKOPTAV"
    assert {k for k in body if not k.startswith("_sig")} == {"_json", "domn", "request", "sbdm", "webapi"}
    assert (body["domn"], body["sbdm"], body["_json"]) == ("1", "0", 1)
    # the request text is compact JSON with its keys in byte order
    assert body["request"] == json.dumps(request, separators=(",", ":"), sort_keys=True, ensure_ascii=False)
    return body["webapi"], request, result.data.guid


def condition(symbol="2330", value="580", trigger=q.TriggerContent.MatchedPrice, op=q.Operator.GreaterThanOrEqual):
    return q.Condition(q.TradingType.Reference, symbol, trigger, value, op)


def corder(price="580.5", quantity=2000, market=q.ConditionMarketType.Common, price_type=q.ConditionPriceType.Limit,
           side=q.BSAction.Buy, order_type=q.ConditionOrderType.Stock):
    return q.ConditionOrder(side, "2330", market, price_type, q.TimeInForce.ROD, order_type, quantity, price)


def leg(target, price=None, price_type=q.ConditionPriceType.Limit):
    return q.TPSLOrder(target, q.TimeInForce.ROD, price_type, q.ConditionOrderType.Stock, price)


# ---- placements ----

def test_single_condition_sends_the_part_itself(session):
    webapi, part, guid = placed(session, session.stock.single_condition(
        session.stock_account, day(), day(30), q.StopSign.Full, condition(value="1.15"), corder(price="2.3")))
    assert webapi == "Subscribe" and guid
    assert (part["stDate"], part["endDate"], part["orderKindNo"], part["stopSign"]) == (
        slashed(day()), slashed(day(30)), "1301", "F")
    assert part["sc1"] == "T,2330,MP,115,1"
    item = part["si1"]
    assert (item["price"], item["stockNos"], item["acno"], item["unit"], item["ID"], item["IPAddress"]) == (
        230, 2, "26", "6460", PID, "127.0.0.1")
    assert "sc2" not in part and "si2" not in part


def test_multi_condition_with_take_profit_and_stop_loss(session):
    wrapper = q.TPSLWrapper(q.StopSign.UntilEnd, end_date=day(10), tp=leg("600", "600"),
                            sl=leg("550", price_type=q.ConditionPriceType.Market), intraday=True)
    webapi, request, _ = placed(session, session.stock.multi_condition(
        session.stock_account, day(), day(90), q.StopSign.Partial,
        [condition(), condition(value="600", op=q.Operator.LessThan)],
        corder(), wrapper))
    assert webapi == "Subscribe2" and list(request) == ["sO_C", "sO_P"]
    main, child = request["sO_P"], request["sO_C"]
    assert (main["orderKindNo"], main["sc1"], main["stopSign"]) == ("1304", "T,2330,MP,58000,1;T,2330,MP,60000,6",
                                                                     "P")
    assert (child["orderLevel"], child["stopSign"], child["endDate"]) == ("1", "N", slashed(day(10)))
    assert (child["sc1"], child["sc2"]) == ("T,2330,BP,60000,1", "T,2330,BP,55000,2")
    assert (child["si1"]["buySell"], child["si1"]["offsetType"], child["si2"]["price"]) == ("S", "2", 0)


def test_stop_conditions_make_a_stop_part(session):
    webapi, request, _ = placed(session, session.stock.single_condition_stop(
        session.stock_account, day(), day(5), q.StopSign.Full, condition(), corder(),
        [condition(symbol="0050", value="100")], [condition(symbol="1101", value="50")]))
    assert webapi == "SubscribeAPI" and list(request) == ["sO_P", "sO_PEO"]
    assert request["sO_P"]["orderKindNo"] == "1310"
    stop = request["sO_PEO"]
    assert (stop["orderLevel"], stop["si1"]["notify"], stop["sc2"]) == ("2", "C", "T,1101,MP,5000,1")
    assert stop["si2"] == stop["si1"]


def test_day_trade_with_both_closing_parts(session):
    webapi, request, _ = placed(session, session.stock.multi_condition_day_trade(
        session.stock_account, q.StopSign.Full, "130000", [condition(), condition(symbol="0050")],
        corder(order_type=q.ConditionOrderType.Margin), q.ConditionDayTrade("131500", True, q.ConditionPriceType.Limit, "590"),
        q.TPSLWrapper(q.StopSign.Full, tp=leg("600", "600")), True))
    assert webapi == "SubscribeDT" and list(request) == ["sO_C", "sO_DT", "sO_DTF", "sO_P"]
    trading_day = (datetime.datetime.now(datetime.timezone.utc) + datetime.timedelta(hours=8)).strftime("%Y/%m/%d")
    assert {p["stDate"] for p in request.values()} == {trading_day}
    assert {p["orderKindNo"] for p in request.values()} == {"1309"}
    assert (request["sO_P"]["endTime"], request["sO_P"]["autoCancelMark"]) == ("130000", "Y")
    close, fixed = request["sO_DT"], request["sO_DTF"]
    assert (close["sc1"], close["orderLevel"], close["si1"]["orderKind"], close["si1"]["price"]) == (
        "N,TIME,TT,131500,1", "2", "2", 59000)
    assert (fixed["sc1"], fixed["orderLevel"], fixed["si1"]["priceMark"], fixed["si1"]["price"]) == (
        "N,TIME,TT,134000,1", "3", "A", 0)


def test_time_slice_sends_the_converted_plan(session):
    plan = q.SplitDescription(q.TimeSliceOrderType.Type2, 30, 5000, "090500", 20000, "133000")
    webapi, request, _ = placed(session, session.stock.time_slice_order(
        session.stock_account, day(), day(150), q.StopSign.Full, plan, corder(quantity=5000)))
    assert webapi == "SplitSmartOrder" and list(request["pso"]) == ["Description", "po"]
    assert request["pso"]["Description"] == {"endTime": "133000", "interval": 30, "method": "46",
                                             "singleQuantity": 5, "startTime": "090500", "totalQuantity": 20}
    assert (request["pso"]["po"]["orderKindNo"], request["pso"]["po"]["sc1"]) == ("1303", "N,TIME,TT,090500,1")
    assert plan.single_quantity == 5000


def test_trail_profit_takes_any_account_type(session):
    trail = q.TrailOrder("2330", "2.3", q.Direction.Down, 5, q.BSAction.Sell, 3000, q.ConditionPriceType.MatchedPrice,
                         2, q.TimeInForce.ROD, q.ConditionOrderType.Stock)
    result = session.stock.trail_profit(session.futopt_account, day(), day(90), q.StopSign.Full, trail)
    # the fake refuses an item on an account that is not a stock one, with its own advisory
    assert (result.is_success, result.message) == (False, "part: not the user's account")
    assert requests(session)[0][2]["si1"]["acno"] == "1234567"
    webapi, part, _ = placed(session, session.stock.trail_profit(session.stock_account, day(), day(90), q.StopSign.Full,
                                                                trail))
    assert webapi == "Subscribe" and "sO_P" not in part
    assert (part["orderKindNo"], part["sc1"], part["si1"]["stockNos"], part["si1"]["dayTradeID"]) == (
        "1308", "A,2330,MP,230?500,D", 3, None)


# ---- refusals that send nothing ----

@pytest.mark.parametrize("call, message", [
    (lambda s: s.stock.single_condition(s.futopt_account, day(), day(1), q.StopSign.Full, condition(), corder()),
     "帳號類別錯誤"),
    (lambda s: s.stock.single_condition(s.stock_account, day(), day(1), q.StopSign.Full, condition(),
                                        corder(quantity=0)),
     "Quantity must >= 1, input is 0"),
    (lambda s: s.stock.single_condition(s.stock_account, day(), day(91), q.StopSign.Full, condition(), corder()),
     "Conditional orders only support 90-day validity period."),
    (lambda s: s.stock.single_condition(s.stock_account, "2024-01-01", day(1), q.StopSign.Full, condition(), corder()),
     "日期格式錯誤"),
    (lambda s: s.stock.multi_condition(s.stock_account, day(), day(1), q.StopSign.Full,
                                       [condition(), condition(symbol="0050")], corder()),
     "多條件的 symbol 要相同"),
    # a Limit leg without a usable price would go out at price 0; reported before a bad date
    (lambda s: s.stock.single_condition(s.stock_account, "bad", day(1), q.StopSign.Full, condition(), corder(),
                                        q.TPSLWrapper(q.StopSign.Full, tp=leg("600"))),
     "PriceType 是 Limit 的時候, price 要有值"),
    (lambda s: s.stock.single_condition_day_trade(s.stock_account, q.StopSign.Full, "130000", condition(), corder(),
                                                  q.ConditionDayTrade("131500", False, q.ConditionPriceType.Limit)),
     "PriceType 是 Limit 的時候, price 要有值"),
    (lambda s: s.stock.single_condition(s.stock_account, day(), day(1), q.StopSign.Full, condition(), corder(),
                                        q.TPSLWrapper(q.StopSign.Full, sl=leg("550", "550"))),
     "Parameter tp error, please check document"),
    (lambda s: s.stock.time_slice_order(s.stock_account, day(), day(181), q.StopSign.Full,
                                        q.SplitDescription(q.TimeSliceOrderType.Type4, 1, 1000, "0900", None, None),
                                        corder()),
     "Parameter end_time error, please check document"),
    (lambda s: s.stock.time_slice_order(s.stock_account, day(), day(181), q.StopSign.Full,
                                        q.SplitDescription(q.TimeSliceOrderType.Type2, 1, 1000, "0900", None, "1300"),
                                        corder()),
     "Time Slice Order condition orders only support 180-day validity period."),
    (lambda s: s.stock.time_slice_order(s.stock_account, day(), day(1), q.StopSign.Full,
                                        q.SplitDescription(q.TimeSliceOrderType.Type2, 1, 1500, "0900", None, "1300"),
                                        corder()),
     "Quantity must be multiply of 1000, input is 1500"),
    (lambda s: s.stock.trail_profit(s.stock_account, "bad", day(1), q.StopSign.Full,
                                    q.TrailOrder("2330", "10", q.Direction.Up, 5, q.BSAction.Buy, 1500,
                                                 q.ConditionPriceType.Market, 0, q.TimeInForce.ROD,
                                                 q.ConditionOrderType.Stock)),
     "Quantity must be multiply of 1000, input is 1500"),
    (lambda s: s.stock.get_condition_history(s.stock_account, "bad", "bad"), "日期格式錯誤"),
    (lambda s: s.stock.get_trail_order(s.futopt_account), "帳號類別錯誤"),
    (lambda s: s.stock.cancel_condition_orders(s.futopt_account, "g"), "帳號類別錯誤"),
])
def test_refusals_send_nothing(session, call, message):
    result = call(session)
    assert (result.is_success, result.message, result.data) == (False, message, None)
    assert session.svc.received(clear=True) == []


def test_after_logout_every_call_refuses_without_sending(session):
    session.sdk.logout()
    session.svc.received(clear=True)
    for call in (lambda: session.stock.single_condition(session.stock_account, day(), day(1), q.StopSign.Full,
                                                        condition(), corder(quantity=0)),
                 lambda: session.stock.get_condition_order(session.stock_account),
                 lambda: session.stock.cancel_condition_orders(session.stock_account, "g")):
        assert call().message == "Not Login Error"
    assert session.svc.received(clear=True) == []


# ---- queries and cancellation ----

def test_queries_find_placed_orders_and_cancellation_ends_them(session):
    _, _, guid = placed(session, session.stock.single_condition(
        session.stock_account, day(), day(30), q.StopSign.Full, condition(), corder()))
    plan = q.SplitDescription(q.TimeSliceOrderType.Type1, 30, 1000, "090500")
    placed(session, session.stock.time_slice_order(session.stock_account, day(), day(30), q.StopSign.Full, plan,
                                                   corder()))

    current = session.stock.get_condition_order(session.stock_account, q.ConditionStatus.Type11)
    assert current.is_success and len(current.data) == 2
    (_, body, request), = requests(session, QUERY)
    assert (body["webapi"], body["domn"], request["orderKindNo"], request["acno"]) == ("QCT11", "1", "0", "26")
    assert "_sigs" not in body

    history = session.stock.get_condition_history(session.stock_account, day(-3), day())
    (_, body, request), = requests(session, QUERY)
    assert (body["webapi"], request["stDate"], request["endDate"], request["orderBy"]) == (
        "QCH01", slashed(day(-3)), slashed(day()), "")
    assert len(history.data) == 2

    found = session.stock.get_condition_order_by_id(session.stock_account, guid)
    (_, body, request), = requests(session, QUERY)
    assert body["request"] == '{"dtfguid":"null","dtguid":"null","guid":"%s"}' % guid
    detail, = found.data
    assert type(detail).__name__ == "ConditionDetail"
    assert (detail.guid, detail.account, detail.symbol, detail.condition_type, detail.detail_records) == (
        guid, "26", "2330", "1301", [])
    assert str(detail) == repr(detail) and str(detail).startswith("ConditionDetail {\n    guid: ")

    batch_no = [d.batch_no for d in current.data if d.batch_no][0]
    assert [d.batch_no for d in session.stock.get_time_slice_order(session.stock_account, batch_no).data] == [batch_no]
    assert session.stock.get_trail_order(session.stock_account).data == []

    cancelled = session.stock.cancel_condition_orders(session.stock_account, guid)
    assert (cancelled.is_success, cancelled.data) == (True, "刪單成功")
    (_, body, request), = requests(session)
    assert (body["webapi"], body["clerk"], request) == (
        "CancelSubScribe", "32800", {"cancelCH": "32802", "cancelUser": PID, "guid": guid})
    assert "comp" not in body and "sett" not in body
    again = session.stock.cancel_condition_orders(session.stock_account, guid + "x")
    assert (again.is_success, again.message) == (False, "查無此單")


def test_by_guid_keeps_only_the_callers_records(session):
    record = {k: "v" for k in ("batchNo", "sOrderLevel", "statusTime", "ticketID", "amount", "childBatchNo",
                               "contentConvert", "notifyConvert", "buySellConvert", "productConvert", "priceConvert",
                               "stockNosConvert", "matchNosConvert", "subscribeTime", "stDate", "statusCodeConvert",
                               "detailRecordsCount", "parentChildRecordsCount")}
    record.update(detailRecords=[], parentChildRecords=[])
    others = [dict(record, guid="a", acno="26"), dict(record, guid="b", acno="99"), dict(record, guid="c", acno="26")]
    reply = reply_body(QUERY, RESPONSE={"responses": others, "reply": {"replyCode": "0", "advisory": ""}})
    session.svc.script(QUERY, reply=reply, intf="LTWKOPTAV", times=2)
    assert [d.guid for d in session.stock.get_condition_daytrade_by_id(session.stock_account, "x").data] == ["a", "c"]
    assert [d.guid for d in session.stock.get_condition_order(session.stock_account).data] == ["a", "b", "c"]


def _scripted(session, response, oprn=OPRN, code=0, cause=None):
    reply = reply_body(oprn, code=code, cause=cause)
    if response is not None:
        reply["RESPONSE"] = response
    session.svc.script(oprn, reply=reply, intf="LTWKOPTAV", times=1)


@pytest.mark.parametrize("response, code, success, message, data", [
    ({"SmartOrderResponse": {}, "reply": {"replyCode": "0", "advisory": "x"}}, 0, True, None, None),
    ({"SmartOrderAPIResponse": {"GUID": ""}, "reply": ["0", ""]}, 0, True, None, ""),
    ({"SmartOrderResponse": {"GUID": "g"}, "reply": {"replyCode": "00", "advisory": "餘額不足"}}, 0, False, "餘額不足",
     None),
    (None, 0, False, "invalid type: null, expected struct ConditionResult", None),
    ({"SmartOrderResponse": {"GUID": 5}, "reply": ["0", ""]}, 0, False, "invalid type: integer `5`, expected a string",
     None),
    ({"SmartOrderResponse": {}, "reply": ["0", ""]}, 7, False, "service down", None),
])
def test_placement_verdicts(session, response, code, success, message, data):
    _scripted(session, response, code=code, cause="service down" if code else None)
    result = session.stock.single_condition(session.stock_account, day(), day(1), q.StopSign.Full, condition(),
                                            corder())
    assert (result.is_success, result.message) == (success, message)
    if success:
        assert result.data.guid == data
        assert str(result.data) == repr(result.data) == (
            "ConditionOrderResult {\n    guid: None,\n}" if data is None
            else 'ConditionOrderResult {\n    guid: Some(\n        "",\n    ),\n}')


@pytest.mark.parametrize("response, code, success, message", [
    ({"reply": {"replyCode": "0", "advisory": ""}}, 0, True, None),          # no "responses": nothing found
    ({"responses": [], "reply": {"replyCode": "1", "advisory": "查無"}}, 0, False, "查無"),
    ({"responses": [1], "reply": ["0", ""]}, 0, False, "invalid type: integer `1`, expected struct ConditionDetail"),
    (None, 0, False, "invalid type: null, expected struct ConditionDetailResult"),
    ({"reply": ["0", ""]}, 3, False, "busy"),
])
def test_query_verdicts(session, response, code, success, message):
    _scripted(session, response, oprn=QUERY, code=code, cause="busy" if code else None)
    result = session.stock.get_trail_history(session.stock_account, day(), day())
    assert (result.is_success, result.message) == (success, message)
    assert result.data == ([] if success else None)


@pytest.mark.parametrize("response, success, message, data", [
    ({"reply": {"replyCode": "0", "advisory": ""}}, True, None, ""),
    ({"reply": {"replyCode": "9", "advisory": "已成交"}}, False, "已成交", None),
    ({"Reply": {}}, False, "missing field `reply`", None),
])
def test_cancel_verdicts(session, response, success, message, data):
    _scripted(session, response)
    result = session.stock.cancel_condition_orders(session.stock_account, "")
    assert (result.is_success, result.message, result.data) == (success, message, data)


def test_refused_status(session):
    session.svc.refuse(PID, "condition_place", cause="系統忙碌")
    result = session.stock.single_condition(session.stock_account, day(), day(1), q.StopSign.Full, condition(),
                                            corder())
    assert (result.is_success, result.message) == (False, "系統忙碌")


# ---- input classes ----

def test_input_classes_text_forms_and_attributes():
    order = corder(price="")
    assert str(order) == repr(order)
    assert '    price: Some(\n        "",\n    ),\n' in str(order)
    wrapper = q.TPSLWrapper(q.StopSign.Full, tp=leg("85", "85"), intraday=True)
    assert str(wrapper) == (
        "TPSLWrapper {\n    stop_sign: Full,\n"
        '    tp: TPSLOrder { time_in_force: ROD, price_type: Limit, order_type: Stock, target_price: "85", '
        'price: "85" },\n'
        "    sl: None,\n    end_date: None,\n    intraday: True,\n}")
    assert wrapper.tp.target_price == "85" and wrapper.sl is None and wrapper.intraday is True
    assert wrapper.tp is not wrapper.tp
    bad = q.ConditionOrder(q.BSAction.UnSupported, "2330", q.ConditionMarketType.Common, q.ConditionPriceType.Market,
                           q.TimeInForce.ROD, q.ConditionOrderType.Stock, 1000)
    assert "    buy_sell: UnSupported,\n" in str(bad) and bad.price is None
    assert "    auto_cancel: true,\n" in str(q.ConditionDayTrade("1300", True, q.ConditionPriceType.Market))
    split = q.SplitDescription(q.TimeSliceOrderType.Type4, 1, -5, '09"00\n', 5000)
    assert '    single_quantity: -5,\n    total_quantity: Some(\n        5000,\n    ),\n' in str(split)
    assert '    start_time: "09\\"00\\n",\n' in str(split)
    with pytest.raises(TypeError):
        q.TPSLWrapper(q.StopSign.Full, tp="not a leg")
    with pytest.raises(TypeError):
        q.Condition(0, "2330", q.TriggerContent.BidPrice, "1", q.Operator.LessThan)
    assert "TrailFutOptOrder" in q.__all__


# Only the take-profit/stop-loss leg and the trailing orders' symbols carry attribute docs.
INPUT_DOCS = [
    ("TPSLOrder", ["time_in_force", "price_type", "order_type", "target_price", "price"],
     ["ROD/FOK/IOC", "價格別", "交易別", "價格", "價格"]),
    ("TrailOrder", ["symbol", "price", "percentage", "quantity"], ["交易類別", "", "", ""]),
    ("TrailFutOptOrder", ["symbol", "price", "tick_num", "lot"], ["交易類別", "", "", ""]),
    ("ConditionOrder", ["symbol", "price"], ["", ""]),
    ("SplitDescription", ["method", "end_time"], ["", ""]),
]


@pytest.mark.parametrize("name, attributes, docs", INPUT_DOCS)
def test_input_class_attribute_docs(name, attributes, docs):
    cls = getattr(q, name)
    assert [getattr(cls, a).__doc__ or "" for a in attributes] == docs
