"""Futures/options trading: orders, changes, batches, fills and their reports, order queries.

The operations share their codes with stock trading; a body whose "domn" is "2" is a
futures/options one (other bodies are NOT_MINE). Each needs a login and a body whose
"comp"/"sett" name one of the user's futures/options accounts ("domn" 2).

Products are those of the user's product list (login.DEFAULT_SYMBOLS, or the user's
"symbols"): a futures order's "symb" must be the service code ("symb") of a futures
entry, an options order's that of an options entry; an options order needs "capu" and
"stpr" (the strike price times 10, as text), a futures order has neither.

Orders are kept as order-result records: "_oxtp" (function type of the last change: 0
new, 10 batch new, 15 price, 20 lot, 30 cancel, 50 fill), "domn" 2, "date", "lino",
"txse", "comp", "sett", "comm", "asty" 1, "mark", "symb", "txun" 1, "curr" "TWD",
"exdt" (an integer), "stpr" (a number: the request's text; clients divide it by 10),
"capu", "losh", the second leg "sesy", "seed", "sesp", "secp", "sels" when given,
"txpt", "txpr", "txsh", "txcn", "txtr", "txst"/"ttst" (10 working, 40 partly filled,
50 filled, 30 cancelled, 4 a refused batch item), "ttpt"/"txvp" (price type and price
in force), "txvs" (open lots), "txex"/"txem" (filled lots and money), "ttov"/"ttor",
"clor", "tttm", "txtm", and with details "XBFTXSTTS": {"XBFTXSTTS": [steps]} as for
stocks. Reports go to every connection of the order's user after the reply: "XBFTXORD"
(the record) and "XBFTXFIL" (the fill record plus "domn" 2).

  SetXBFTXOrd   by "_oxtp": "0" new order, "15" price change ("ttra", "ttpt"), "20"
                lot change ("ttva": the open lots after it, fewer than now; 0 cancels
                the rest), "30" cancellation; changes find the order by "txse".
  BatXBFTXOrd   "10", "15", "20", "30" the batch writes (items under numbered keys; the
                cancellation names its orders by "comm"+n), "120" batch list of "date",
                "100" the records of batch "txse" of "date".
  GetXBFTXOrd   today's orders of "date" ("_verb" "1": with details), or the history from
                "date" to "date1"; "lino" (a code, or a list of codes) filters. No block
                when nothing matches.
  GetXBFTXFIL   fills from "date" (to "date1") of the market "lino".
Refusal kinds: futopt_place, futopt_modify_price, futopt_modify_lot, futopt_cancel (also
per batch item), futopt_batch, futopt_batch_lists, futopt_batch_detail,
futopt_order_results, futopt_filled_history.

Control command:
  futopt_fill   order_no or seq_no, lots (default: the open lots), price (default: the
                order's price, or the user's market_price): fills part of an open order;
                pushes the fill report, then the order-change report ("_oxtp" 50).
"""

import datetime
import re
from decimal import Decimal

from ..protocol import CommandError, Refusal, notify_frame, ok_body, price_arg, time_text, today_text
from ..users import DEFAULT_MARKET_PRICE, logged_in
from . import NOT_MINE, login
from .order_book import (BATCH_NEW_ORDER, CANCELLATION, FAILED, NEW_ORDER, PRICE_CHANGE, WORKING, BookedOrder,
                         account_book, batch_handler, date_arg, without_none)
from .order_book import QUANTITY_CHANGE as LOT_CHANGE

FUTOPT_DOMAIN = 2
FUTURES_LINOS, OPTIONS_LINOS = ("1", "31"), ("2", "32")
CODES = {
    "losh": ("1", "2"),
    "txpt": ("0", "10", "15", "21"),
    "txcn": ("0", "10", "20"),
    "txtr": ("0", "1", "2", "4"),
}
LIMIT_PRICE = "0"
PRICE_TEXT = re.compile(r"-?([0-9]+(\.[0-9]*)?|\.[0-9]+)")
MONTH_TEXT = re.compile(r"[0-9]{6}")
ORDER_KEYS = ("lino", "losh", "symb", "mark", "exdt", "txpt", "txpr", "txsh", "txcn", "txtr", "capu", "stpr",
              "sesy", "seed", "sels", "secp", "sesp", "clor")


def _trading_date():
    """Orders and fills are dated with the trading date at UTC+8, as the service's queries ask for it."""
    return datetime.datetime.now(datetime.timezone(datetime.timedelta(hours=8))).strftime("%Y%m%d")


def _number(text):
    return None if text is None else float(text)


def _book(svc, conn, body, kind):
    user = logged_in(conn)
    user.check_refusal(kind)
    return user, account_book(svc.futopt_books, user, body, FUTOPT_DOMAIN, "no such futures/options account")


def _products(user, linos):
    lists = user.symbols if getattr(user, "symbols", None) is not None else login.DEFAULT_SYMBOLS
    return {entry["symb"] for lino in linos for entry in lists.get(lino, [])}


def _report(order):
    return order.owner, notify_frame("XBFTXORD", order.wire())


def _check_leg(user, fields, lino, symb_key, month_key, capu_key, stpr_key):
    options = lino in OPTIONS_LINOS
    if fields.get(symb_key) not in _products(user, OPTIONS_LINOS if options else FUTURES_LINOS):
        raise Refusal(f"unknown product {symb_key}: {fields.get(symb_key)!r}")
    if not isinstance(fields.get(month_key), str) or not MONTH_TEXT.fullmatch(fields[month_key]):
        raise Refusal(f"invalid {month_key}: {fields.get(month_key)!r}")
    if options:
        if fields.get(capu_key) not in ("1", "2"):
            raise Refusal(f"invalid {capu_key}: {fields.get(capu_key)!r}")
        try:
            strike = Decimal(fields.get(stpr_key))
        except Exception:
            raise Refusal(f"invalid {stpr_key}: {fields.get(stpr_key)!r}") from None
        if not strike.is_finite() or strike < 0:
            raise Refusal(f"invalid {stpr_key}: {fields.get(stpr_key)!r}")
    elif fields.get(capu_key) is not None or fields.get(stpr_key) is not None:
        raise Refusal(f"a futures leg has no {capu_key} or {stpr_key}")


def _check_new_order(user, fields):
    lino = fields.get("lino")
    if lino not in FUTURES_LINOS + OPTIONS_LINOS:
        raise Refusal(f"invalid lino: {lino!r}")
    for key, codes in CODES.items():
        if fields.get(key) not in codes:
            raise Refusal(f"invalid {key}: {fields.get(key)!r}")
    _check_leg(user, fields, lino, "symb", "exdt", "capu", "stpr")
    if fields.get("sesy") is not None:
        _check_leg(user, fields, lino, "sesy", "seed", "secp", "sesp")
        if fields.get("sels") not in CODES["losh"]:
            raise Refusal(f"invalid sels: {fields.get('sels')!r}")
    if type(fields.get("txsh")) is not int or fields["txsh"] < 1:
        raise Refusal(f"invalid txsh: {fields.get('txsh')!r}")
    if fields.get("clor") is not None and (not isinstance(fields["clor"], str) or len(fields["clor"].encode()) > 30):
        raise Refusal("clor must be a short text")
    if fields["txpt"] == LIMIT_PRICE:
        if not isinstance(fields.get("txpr"), str) or not PRICE_TEXT.fullmatch(fields["txpr"]):
            raise Refusal(f"invalid txpr: {fields.get('txpr')!r}")
        return Decimal(fields["txpr"])
    if fields.get("txpr") is not None:
        raise Refusal("txpr must be null for this price type")
    return None


def _int_or_none(text):
    return None if text is None else int(text)


def _place(svc, user, book, fields, function):
    price = _check_new_order(user, fields)
    lots, now = fields["txsh"], time_text()
    record = {
        "_oxtp": function, "domn": FUTOPT_DOMAIN, "date": _trading_date(), "lino": int(fields["lino"]),
        "txse": svc.next_number("seq"), "comp": book.comp, "sett": book.sett, "comm": svc.next_number("order"),
        "asty": 1, "mark": fields.get("mark") or "TAIMEX", "symb": fields["symb"], "txun": 1, "curr": "TWD",
        "exdt": int(fields["exdt"]), "stpr": _number(fields.get("stpr")), "capu": _int_or_none(fields.get("capu")),
        "losh": int(fields["losh"]), "sesy": fields.get("sesy"), "seed": _int_or_none(fields.get("seed")),
        "sesp": _number(fields.get("sesp")), "secp": _int_or_none(fields.get("secp")),
        "sels": _int_or_none(fields.get("sels")), "txpt": int(fields["txpt"]), "txpr": _number(price),
        "txsh": lots, "txcn": int(fields["txcn"]), "txtr": int(fields["txtr"]), "txst": WORKING, "ttst": WORKING,
        "ttpt": int(fields["txpt"]), "txvp": _number(price), "txvs": lots, "txex": 0, "txem": 0, "ttov": lots,
        "ttor": _number(price), "clor": fields.get("clor"), "tttm": now, "txtm": now,
    }
    order = BookedOrder(user.personal_id, record, price)
    book.orders[record["txse"]] = order
    return order, [_report(order)]


def _open_order(book, fields, key="txse"):
    wanted = fields.get(key)
    order = next((o for o in book.orders.values() if o.record[key] == wanted), None) if isinstance(wanted, str) \
        else None
    if order is None:
        raise Refusal("order not found")
    for other in ("comm", "symb", "date"):
        if other != key and fields.get(other) not in (None, "", order.record[other]):
            raise Refusal(f"{other} does not match the order")
    if not order.is_open():
        raise Refusal("the order is no longer open")
    return order


def _change_price(svc, user, book, fields, function):
    order = _open_order(book, fields)
    text, price_type = fields.get("ttra"), fields.get("ttpt")
    if text is None and price_type is None:
        raise Refusal("neither ttra nor ttpt given")
    price_type = LIMIT_PRICE if price_type is None else price_type
    if price_type not in CODES["txpt"]:
        raise Refusal(f"invalid ttpt: {price_type!r}")
    if price_type == LIMIT_PRICE:
        if not isinstance(text, str) or not PRICE_TEXT.fullmatch(text):
            raise Refusal(f"invalid ttra: {text!r}")
        price = Decimal(text)
    elif text is not None:
        raise Refusal("ttra must be absent for this price type")
    else:
        price = None
    before, open_lots = order.record["txvp"], order.record["txvs"]
    order.price = price
    order.record.update(ttpt=int(price_type), txvp=_number(price), ttor=before)
    order.change(PRICE_CHANGE, ttov=open_lots, ttva=open_lots, ttor=before, ttra=_number(price))
    return order, [_report(order)]


def _change_lot(svc, user, book, fields, function):
    order = _open_order(book, fields)
    lots, before = fields.get("ttva"), order.record["txvs"]
    if type(lots) is not int or not 0 <= lots < before:
        raise Refusal(f"invalid ttva: {lots!r} (open lots {before})")
    order.cancelled = lots == 0
    order.record.update(txvs=lots, ttov=before)
    order.change(LOT_CHANGE, ttov=before, ttva=lots)
    return order, [_report(order)]


def _cancel(svc, user, book, fields, function, key="txse"):
    order = _open_order(book, fields, key)
    before = order.record["txvs"]
    order.cancelled = True
    order.record.update(txvs=0, ttov=before)
    order.change(CANCELLATION, ttov=before, ttva=0)
    return order, [_report(order)]


def _cancel_by_order_no(svc, user, book, fields, function):
    return _cancel(svc, user, book, fields, function, key="comm")


def _fill(svc, book, order, lots, price):
    order.take_fill(lots, price, "lots")
    record = order.record
    fill = without_none({
        "date": _trading_date(), "comp": book.comp, "sett": book.sett, "comm": record["comm"], "symb": record["symb"],
        "losh": record["losh"], "txtr": record["txtr"], "txse": record["txse"], "clor": record.get("clor"),
        "fxse": svc.next_number("fill"),
        "agpr": order.average_fill_price(), "agsh": lots, "fxpr": float(price), "fxtm": record["tttm"],
        "exdt": record["exdt"],
        "stpr": record.get("stpr"), "capu": record.get("capu"), "sesy": record.get("sesy"),
        "seed": record.get("seed"), "sesp": record.get("sesp"), "secp": record.get("secp"),
        "sels": record.get("sels"),
    })
    book.fills.append(fill)
    return [(order.owner, notify_frame("XBFTXFIL", dict(fill, domn=FUTOPT_DOMAIN))), _report(order)]


def _futopt_only(handler):
    def handle(svc, conn, oprn, body):
        if body.get("domn") != "2":
            return NOT_MINE
        return handler(svc, conn, oprn, body)
    handle.__name__ = handler.__name__
    return handle


ORDER_ACTIONS = {
    "0": ("futopt_place", _place, NEW_ORDER),
    "15": ("futopt_modify_price", _change_price, PRICE_CHANGE),
    "20": ("futopt_modify_lot", _change_lot, LOT_CHANGE),
    "30": ("futopt_cancel", _cancel, CANCELLATION),
}
# "_oxtp" of a batch write -> (refusal kind of the batch, that of each item, action, function type,
# the item keys that the body numbers)
BATCH_ACTIONS = {
    "10": ("futopt_batch", "futopt_place", _place, BATCH_NEW_ORDER, ORDER_KEYS),
    "15": ("futopt_batch", "futopt_modify_price", _change_price, PRICE_CHANGE, ("lino", "txse", "ttra", "ttpt")),
    "20": ("futopt_batch", "futopt_modify_lot", _change_lot, LOT_CHANGE, ("lino", "txse", "ttva")),
    "30": ("futopt_batch", "futopt_cancel", _cancel_by_order_no, CANCELLATION, ("lino", "comm")),
}


@_futopt_only
def handle_order(svc, conn, oprn, body):
    logged_in(conn)
    oxtp = body.get("_oxtp")
    if not isinstance(oxtp, str) or oxtp not in ORDER_ACTIONS:
        raise Refusal(f"unknown _oxtp: {oxtp!r}")
    kind, action, function = ORDER_ACTIONS[oxtp]
    user, book = _book(svc, conn, body, kind)
    order, reports = action(svc, user, book, body, function)
    svc.outbox.extend(reports)
    return ok_body(oprn, 1, XBFTXORD=order.wire())


def _refused_item(svc, book, fields, function, cause):
    record = {"domn": FUTOPT_DOMAIN, "date": today_text(), "lino": 0, "comp": book.comp, "sett": book.sett,
              "txse": fields.get("txse") if isinstance(fields.get("txse"), str) else svc.next_number("seq")}
    if isinstance(fields.get("symb"), str):
        record["symb"] = fields["symb"]
    record.update(_oxtp=function, ttst=FAILED, txec=cause)
    return record


handle_batch = _futopt_only(batch_handler(_book, BATCH_ACTIONS, _refused_item, "futopt_batch_lists",
                                          "futopt_batch_detail", refuse_empty=False))


def _markets(body):
    lino = body.get("lino")
    if lino is None:
        return None
    codes = lino if isinstance(lino, list) else [lino]
    return {int(code) for code in codes if str(code).isdigit()}


@_futopt_only
def handle_order_results(svc, conn, oprn, body):
    _, book = _book(svc, conn, body, "futopt_order_results")
    start, end = date_arg(body, "date"), date_arg(body, "date1", required=False)
    details = body.get("_verb") == "1"
    markets = _markets(body)
    records = [order.wire(details) for order in book.orders.values()
               if (start <= order.record["date"] <= end if end else order.record["date"] == start)
               and (markets is None or order.record["lino"] in markets)]
    if not records:
        return ok_body(oprn)
    return ok_body(oprn, len(records), XBFTXORDS={"XBFTXORDS": records})


@_futopt_only
def handle_fills(svc, conn, oprn, body):
    _, book = _book(svc, conn, body, "futopt_filled_history")
    start, end = date_arg(body, "date"), date_arg(body, "date1", required=False)
    markets = _markets(body)
    fills = [dict(fill) for fill in book.fills
             if start <= fill["date"] and (end is None or fill["date"] <= end)
             and (markets is None or book.orders[fill["txse"]].record["lino"] in markets)]
    if not fills:
        return ok_body(oprn)
    return ok_body(oprn, len(fills), XBFTXFILS={"XBFTXFILS": fills})


async def futopt_fill_command(svc, args):
    key, value = ("comm", args["order_no"]) if "order_no" in args else ("txse", args.get("seq_no"))
    for book in svc.futopt_books.values():
        for order in book.orders.values():
            if order.record[key] == value:
                price = args.get("price")
                if price is None:
                    owner = svc.users.get(order.owner)
                    price = order.price or (owner.market_price if owner else DEFAULT_MARKET_PRICE)
                reports = _fill(svc, book, order, args.get("lots", order.record["txvs"]), price_arg(price, "price"))
                await svc.deliver(reports)
                return {"order": order.wire(), "fill": dict(book.fills[-1])}
    raise CommandError(f"no futures/options order with {key} {value!r}")


def reset(svc):
    svc.futopt_books = {}   # (personal ID, comp, sett) -> Book


HANDLERS = {
    ("SetXBFTXOrd", "ICPXBF"): handle_order,
    ("BatXBFTXOrd", "ICPXBF"): handle_batch,
    ("GetXBFTXOrd", "ICPXBF"): handle_order_results,
    ("GetXBFTXFIL", "ICPXBF"): handle_fills,
}
COMMANDS = {"futopt_fill": futopt_fill_command}
