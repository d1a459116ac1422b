"""The condition service: conditional, stop, day-trade, time-sliced and trailing-profit orders.

Interface "LTWKOPTAV"; every request needs a login and a body {"webapi", "request", "domn", "sbdm",
"_json"} whose "request" is a JSON text. Replies carry their record under "RESPONSE", always with
"reply": {"replyCode", "advisory"}; "0" is success, "1" a request the fake finds wrong (the
advisory says what).

  AtxXBFTXORD   (signed) by "webapi":
                "Subscribe"        one part (the request itself) -> "SmartOrderResponse"
                "Subscribe2"       {"sO_C", "sO_P"}               -> "SmartOrder2Response"
                "SubscribeAPI"     {"sO_P", "sO_PEO"[, "sO_C"]}   -> "SmartOrderAPIResponse"
                "SubscribeDT"      {"sO_P", "sO_DT"[, "sO_C", "sO_DTF"]} -> "SmartOrderDTResponse"
                "SplitSmartOrder"  {"pso": {"Description", "po"}} -> "SmartOrderResponse"
                each {"GUID": a new GUID}; the order is kept for the queries.
                "CancelSubScribe"  {"cancelCH": "32802", "cancelUser": the personal ID, "guid"}:
                marks the user's order cancelled; an unknown GUID gets "1" "查無此單".
  GetXBFTXOrd   by "webapi": "QCH01".."QCH06" (history: "stDate"/"endDate"), "QCT01".."QCT11"
                (current), "QMT01"/"QMH01" (trailing: "orderKindNo" 1308), "QByGuid", "QByGuidDT",
                "QByBatchNo": {"responses": [details], "reply"}; the account ("unit"/"acno")
                must be the user's, a stock one for "marketType" "T", a futures/options one
                for "F" (whose trailing orders are kind 2305).
Every part is checked: its thirteen keys minus "sc2"/"si2", "subscribeCh" "32802",
"subscribeUser" the personal ID, and its items: every key of an item, the user's account, and a
whole positive "price" for a limit ("priceMark" "0") item.
Refusal kinds: condition_place, condition_cancel, condition_query (a failing status).
"""

import json
import uuid

from ..protocol import Refusal, ok_body
from ..users import logged_in

INTERFACE = "LTWKOPTAV"
PART_KEYS = {"stDate", "endDate", "endTime", "autoCancelMark", "subscribeCh", "subscribeUser", "stopSign",
             "orderKindNo", "orderLevel", "sc1", "si1"}
ITEM_KEYS = {"ID", "acno", "buySell", "convertKind", "convertValue", "diff", "marketType", "notify", "orderCond",
             "orderKind", "price", "priceMark", "amount", "stockNos", "stockNosLimit", "telNo", "ticketID", "unit",
             "dayTradeID", "IPAddress", "InputMark"}
PLACEMENTS = {
    "Subscribe": ("SmartOrderResponse", None, ()),
    "Subscribe2": ("SmartOrder2Response", ("sO_C", "sO_P"), ()),
    "SubscribeAPI": ("SmartOrderAPIResponse", ("sO_P", "sO_PEO"), ("sO_C",)),
    "SubscribeDT": ("SmartOrderDTResponse", ("sO_DT", "sO_P"), ("sO_C", "sO_DTF")),
}


class Wrong(Exception):
    """A request the service answers with reply code "1" and this advisory."""


def _reply(code="0", advisory="成功"):
    return {"replyCode": code, "advisory": advisory}


def _owns(user, unit, acno, domn=1):
    return any(str(a.get("comp")) == unit and a.get("ptid") == acno and a.get("domn") == domn for a in user.accounts)


# The market of a query: its accounts' "domn" and its trailing orders' kind.
MARKETS = {"T": (1, "1308"), "F": (2, "2305")}


def _check_item(user, item, where):
    if not isinstance(item, dict) or not ITEM_KEYS <= item.keys():
        raise Wrong(f"{where}: item keys missing")
    if item["ID"] != user.personal_id or not _owns(user, item["unit"], item["acno"]):
        raise Wrong(f"{where}: not the user's account")
    if item["priceMark"] == "0" and (not isinstance(item["price"], int) or item["price"] <= 0):
        raise Wrong(f"{where}: limit item without price")
    if not isinstance(item["stockNos"], int) or item["stockNos"] <= 0:
        raise Wrong(f"{where}: no quantity")


def _check_part(user, part, where):
    if not isinstance(part, dict) or not PART_KEYS <= part.keys():
        raise Wrong(f"{where}: part keys missing")
    if part["subscribeCh"] != "32802" or part["subscribeUser"] != user.personal_id:
        raise Wrong(f"{where}: not the user's subscription")
    _check_item(user, part["si1"], where)
    if ("sc2" in part) != ("si2" in part):
        raise Wrong(f"{where}: second leg incomplete")
    if "si2" in part:
        _check_item(user, part["si2"], where)


def _request(body):
    text = body.get("request")
    if not isinstance(text, str):
        raise Wrong("request missing")
    try:
        return json.loads(text)
    except ValueError:
        raise Wrong("request is not JSON")


def _detail(guid, part, batch_no="", kind=""):
    item = part["si1"]
    return {
        "guid": guid, "batchNo": batch_no, "sOrderLevel": part["orderLevel"], "statusTime": "",
        "orderkindNoName": kind or part["orderKindNo"], "parentGUID": None, "ticketID": item["ticketID"],
        "amount": "0", "childBatchNo": "", "acno": item["acno"], "contentConvert": part["sc1"],
        "notifyConvert": item["notify"], "buySellConvert": item["buySell"], "productConvert": item["ticketID"],
        "priceConvert": str(item["price"]), "stockNosConvert": str(item["stockNos"]), "matchNosConvert": "0",
        "subscribeTime": "", "stDate": part["stDate"], "statusCodeConvert": "洗價中", "statusErrorConvert": None,
        "detailRecordsCount": "0", "detailRecords": [], "parentChildRecordsCount": "0", "parentChildRecords": [],
        "_unit": item["unit"], "_user": None,
    }


def _tpsl_records(guid, part):
    records = []
    for leg in ("si1", "si2"):
        if leg in part:
            item = part[leg]
            records.append({
                "guid": guid, "acno": item["acno"], "contentConvert": part["sc1" if leg == "si1" else "sc2"],
                "notifyConvert": item["notify"], "buySellConvert": item["buySell"],
                "productConvert": item["ticketID"], "priceConvert": str(item["price"]),
                "stockNosConvert": str(item["stockNos"]), "matchNosConvert": "0", "stDate": part["stDate"],
                "statusCodeConvert": "等待中", "statusErrorConvert": "",
            })
    return records


def _place(svc, user, webapi, request):
    guid = str(uuid.uuid4())
    batch_no = ""
    if webapi == "SplitSmartOrder":
        key = "SmartOrderResponse"
        pso = request.get("pso") if isinstance(request, dict) else None
        if not isinstance(pso, dict) or set(pso) != {"Description", "po"}:
            raise Wrong("pso needs Description and po")
        main = pso["po"]
        svc.condition_counter += 1
        batch_no = f"B{svc.condition_counter:06d}"
    elif webapi in PLACEMENTS:
        key, required, optional = PLACEMENTS[webapi]
        if required is None:
            main = request
        else:
            if not isinstance(request, dict) or not set(required) <= request.keys() \
                    or not request.keys() <= set(required) | set(optional):
                raise Wrong(f"{webapi} needs {', '.join(required)}")
            for name, part in request.items():
                _check_part(user, part, name)
            main = request["sO_P"]
    else:
        raise Wrong(f"unknown webapi {webapi}")
    _check_part(user, main, "part")
    detail = _detail(guid, main, batch_no)
    detail["_user"] = user.personal_id
    if isinstance(request, dict) and "sO_C" in request:
        detail["parentChildRecords"] = _tpsl_records(guid, request["sO_C"])
        detail["parentChildRecordsCount"] = str(len(detail["parentChildRecords"]))
    svc.condition_orders.append(detail)
    return {key: {"GUID": guid}, "reply": _reply()}


def _cancel(svc, user, request):
    if not isinstance(request, dict) or request.get("cancelCH") != "32802" \
            or request.get("cancelUser") != user.personal_id:
        raise Wrong("cancelCH or cancelUser wrong")
    for detail in svc.condition_orders:
        if detail["guid"] == request.get("guid") and detail["_user"] == user.personal_id:
            detail["statusCodeConvert"] = "已刪除"
            return {"reply": _reply("0", "刪單成功")}
    return {"reply": _reply("1", "查無此單")}


def handle_write(svc, conn, oprn, body):
    user = logged_in(conn)
    webapi = body.get("webapi")
    user.check_refusal("condition_cancel" if webapi == "CancelSubScribe" else "condition_place")
    try:
        request = _request(body)
        if webapi == "CancelSubScribe":
            response = _cancel(svc, user, request)
        else:
            response = _place(svc, user, webapi, request)
    except Wrong as exc:
        response = {"reply": _reply("1", str(exc))}
        if webapi != "CancelSubScribe":
            # a refused placement still names its (empty) result
            response[PLACEMENTS.get(webapi, ("SmartOrderResponse",))[0]] = {"GUID": None}
    return ok_body(oprn, RESPONSE=response)


def _public(detail):
    return {k: v for k, v in detail.items() if not k.startswith("_")}


def _mine(svc, user):
    return [d for d in svc.condition_orders if d["_user"] == user.personal_id]


def _query(svc, user, webapi, request):
    if not isinstance(request, dict):
        raise Wrong("request is not an object")
    if webapi in ("QByGuid", "QByGuidDT"):
        return [d for d in _mine(svc, user) if d["guid"] == request.get("guid")]
    if webapi == "QByBatchNo":
        return [d for d in _mine(svc, user) if d["batchNo"] and d["batchNo"] == request.get("batchNo")]
    domn, trail_kind = MARKETS.get(request.get("marketType"), (None, None))
    if not _owns(user, request.get("unit"), request.get("acno"), domn):
        raise Wrong("not the user's account")
    mine = [d for d in _mine(svc, user) if d["acno"] == request["acno"]]
    if webapi in ("QMT01", "QMH01"):
        return [d for d in mine if d["orderkindNoName"] == trail_kind]
    if webapi.startswith("QCH") or webapi.startswith("QCT"):
        return mine
    raise Wrong(f"unknown webapi {webapi}")


def handle_query(svc, conn, oprn, body):
    user = logged_in(conn)
    user.check_refusal("condition_query")
    try:
        found = _query(svc, user, body.get("webapi"), _request(body))
        response = {"responses": [_public(d) for d in found], "reply": _reply()}
    except Wrong as exc:
        response = {"reply": _reply("1", str(exc))}
    return ok_body(oprn, RESPONSE=response)


def reset(svc):
    svc.condition_orders = []
    svc.condition_counter = 0


HANDLERS = {
    ("AtxXBFTXORD", INTERFACE): handle_write,
    ("GetXBFTXOrd", INTERFACE): handle_query,
}
