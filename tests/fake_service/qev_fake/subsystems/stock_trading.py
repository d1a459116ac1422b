"""Stock trading: orders, changes, batches, fills and their reports, order queries and the quota.

Interface "ICPXBF" ("ICPXBI" for the quota); each operation needs a login and a
body whose "comp"/"sett" name one of the user's stock accounts; a body whose
"domn" is not "1" is a futures/options one, left to that subsystem.

Every stock account of a user has a book: its orders, fills and batches.
Sequence, order and fill numbers come from counters of the service, so they are
unique across users and accounts. Orders are kept as order-result records:
"_oxtp" (function type of the last change: 0 new, 10 batch new, 15 price, 20
quantity, 30 cancel, 50 fill), "domn" 1, "date" (today), "lino", "sess", "txse"
(sequence number), "comp" (a number), "sett", "comm" (order number), "mark"
("TAIEMG" for "lino" 20 without "sess"), "symb", "losh", "txpt", "txpr",
"txsh", "txcn", "txtr" (codes as integers), "txst"/"ttst" (status: 10
working, 40 partly filled, 50 filled, 30 cancelled; 4 a refused batch item),
"ttpt"/"txvp" (price type and price in force), "txvs" (open quantity),
"txex"/"txem" (filled quantity and money), "ttov"/"ttor" (quantity and price
before the last change), "clor", "tttm", "txtm", and with details "XBFTXSTTS":
{"XBFTXSTTS": [steps]}, one step per change {"tttp", "tttm", "ttov", "ttva",
"ttor", "ttra"} (a fill step holds the order's filled quantity and money, then
this fill's quantity and money). Reports go to every connection logged in as
the order's user, after the reply: "XBFTXORD" (the record plus "txen"/"txec",
e.g. "新單"/"委託成功") and "XBFTXFIL" (the fill record plus "domn" 1).

  SetXBFTXOrd   by "_oxtp": "0" new order (refused unless the codes are
                known, "symb" is set, "txsh" >= 1 and a limit order has a
                price text and others null), "15" price change ("ttra",
                "ttpt"), "20" quantity change ("ttva": the open quantity after
                it, below the current one; 0 cancels the rest), "30"
                cancellation. Changes find the order by "txse" ("comm",
                "symb" and "date" must match when given) and refuse orders no
                longer open. Reply "XBFTXORD": the record; then the order
                report (new: "_oxtp" 0) or order-change report.
  BatXBFTXOrd   by "_oxtp": "10", "15", "20", "30" the batch writes, their items
                under numbered keys ("txse1", ...; at most 100), each item done
                as the single operation; a refused item gives a record with
                "ttst" 4 and the cause as "txec" and no report. Reply
                "XBFTXORDS": {"XBFTXORDS": [one record per item]}, then one
                report per item that was done. "120" (unsigned) batch list of
                "date": {"_oxtp", "date", "comp", "sett", "txse"} per batch;
                "100" (unsigned) the records of batch "txse" of "date".
  GetXBFTXOrd   order results of "date" ("_verb" absent, or "1" with details),
                order history ("_verb" a number: from "date", to "date1" when
                given; with details); "txse", "symb", "lino" filter when
                given. "XBFTXORDS": {"XBFTXORDS": [records]}; no block at all
                when nothing matches.
  GetXBFTXFIL   fills from "date" (to "date1"): "XBFTXFILS": {"XBFTXFILS":
                [fill records]}, no block when there are none. A fill record:
                "date", "comp", "sett", "comm", "symb", "losh", "txtr", "txse",
                "fxse" (fill number), "agpr" (the order's average fill price),
                "agsh" (quantity), "fxpr" (price), "fxtm", "clor".
  RepXBIFSINS   the gauges of "symb" at "XBIFSINSS": {"XBIFSINSS":
                [{"XPIGAUGES": {"XPIGAUGES": [gauges]}}]}: day-trade gauges
                "ggno" 1 and 2 and the margin/short gauge 3 (see
                default_gauges), or the user's own "gauges" for the symbol.
Refusal kinds (add_user "refuse", command refuse): place, modify_price,
modify_quantity, cancel (also per batch item), batch_place,
batch_modify_price, batch_modify_quantity, batch_cancel, batch_lists,
batch_detail, order_results, order_history, filled_history, quota.

Control command:
  fill          order_no or seq_no, qty (default: the open quantity), price
                (default: the order's price, or the user's market_price):
                fills part of an open order; pushes the fill report, then the
                order-change report ("_oxtp" 50); replies "order" (the record)
                and "fill" (the fill record).
"""

import copy
import functools
import re
from decimal import Decimal

from ..protocol import CommandError, Refusal, notify_frame, ok_body, price_arg, time_text, today_text
from ..users import DEFAULT_MARKET_PRICE, logged_in
from . import NOT_MINE
from .order_book import (BATCH_NEW_ORDER, CANCELLATION, FAILED, FILL, NEW_ORDER, PRICE_CHANGE, QUANTITY_CHANGE,
                         WORKING, BookedOrder, account_book, batch_handler, date_arg, without_none)

STOCK_DOMAIN = 1
# The codes that a stock request may carry, per key.
STOCK_CODES = {
    "lino": ("0", "20", "30"),
    "losh": ("1", "2"),
    "txpt": ("0", "10", "1", "2", "21"),
    "txcn": ("0", "10", "20"),
    "txtr": ("0", "3", "4", "6", "10"),
}
LIMIT_PRICE = "0"
ODD_LOT_LINO = 20
PRICE_TEXT = re.compile(r"[0-9]+(\.[0-9]*)?|\.[0-9]+")

# "txen" and "txec" of the order reports; a client shows them as "[txen]txec".
REPORT_TEXTS = {
    NEW_ORDER: ("新單", "委託成功"),
    BATCH_NEW_ORDER: ("新單", "委託成功"),
    PRICE_CHANGE: ("改價", "改價成功"),
    QUANTITY_CHANGE: ("改量", "改量成功"),
    CANCELLATION: ("刪單", "刪單成功"),
    FILL: ("成交", "成交"),
}
ORDER_KEYS = ("lino", "sess", "losh", "symb", "txpt", "txpr", "txsh", "txcn", "txtr", "clor")


def _wire_price(price):
    return None if price is None else float(price)


def _request_price(text, key):
    if not isinstance(text, str) or not PRICE_TEXT.fullmatch(text) or Decimal(text) <= 0:
        raise Refusal(f"invalid {key}: {text!r}")
    return Decimal(text)


def _in_dates(date, start, end, open_end):
    """A single date means that day, or that day on when open_end."""
    if end is not None:
        return start <= date <= end
    return date >= start if open_end else date == start


def _stock_book(svc, conn, body, kind):
    """The logged-in user and the book of the stock account named by "comp" and "sett"."""
    user = logged_in(conn)
    user.check_refusal(kind)
    return user, account_book(svc.books, user, body, STOCK_DOMAIN, "no such stock account")


def _order_report(order, function):
    txen, txec = REPORT_TEXTS[function]
    return order.owner, notify_frame("XBFTXORD", dict(order.wire(), txen=txen, txec=txec))


def _check_new_order(fields):
    """The price of a new order (None when it has none); refuses fields a client never sends."""
    for key, codes in STOCK_CODES.items():
        if fields.get(key) not in codes:
            raise Refusal(f"invalid {key}: {fields.get(key)!r}")
    if fields.get("sess") not in (None, "0", "1"):
        raise Refusal(f"invalid sess: {fields['sess']!r}")
    if not isinstance(fields.get("symb"), str) or not fields["symb"]:
        raise Refusal("symb must not be empty")
    if type(fields.get("txsh")) is not int or fields["txsh"] < 1:
        raise Refusal(f"invalid txsh: {fields.get('txsh')!r}")
    if fields.get("clor") is not None and not isinstance(fields["clor"], str):
        raise Refusal("clor must be a text")
    if fields["txpt"] == LIMIT_PRICE:
        return _request_price(fields.get("txpr"), "txpr")
    if fields.get("txpr") is not None:
        raise Refusal("txpr must be null for this price type")
    return None


def _place(svc, user, book, fields, function):
    price = _check_new_order(fields)
    lino, sess, quantity = int(fields["lino"]), fields.get("sess"), fields["txsh"]
    now = time_text()
    record = {
        "_oxtp": function, "domn": STOCK_DOMAIN, "date": today_text(), "lino": lino, "sess": int(sess or "0"),
        "txse": svc.next_number("seq"), "comp": book.comp, "sett": book.sett, "comm": svc.next_number("order"),
        "asty": 1,
        # an odd-lot order without a session code is an emerging-market one
        "mark": "TAIEMG" if lino == ODD_LOT_LINO and sess is None else "TAI",
        "symb": fields["symb"], "losh": int(fields["losh"]), "txpt": int(fields["txpt"]),
        "txpr": _wire_price(price), "txsh": quantity, "txcn": int(fields["txcn"]), "txst": WORKING,
        "ttst": WORKING, "txtr": int(fields["txtr"]), "ttpt": int(fields["txpt"]), "txvp": _wire_price(price),
        "txun": 1 if lino == ODD_LOT_LINO else 1000, "txvs": quantity, "txex": 0, "txem": 0,
        "ttov": quantity, "ttor": _wire_price(price), "clor": fields.get("clor"), "tttm": now, "txtm": now,
    }
    order = BookedOrder(user.personal_id, record, price)
    book.orders[record["txse"]] = order
    reports = [_order_report(order, function)]
    if user.auto_fill and price is None:
        reports += _fill(svc, book, order, quantity, user.market_price)
    return order, reports


def _booked(book, seq_no):
    return book.orders.get(seq_no) if isinstance(seq_no, str) else None


def _open_order(book, fields):
    order = _booked(book, fields.get("txse"))
    if order is None:
        raise Refusal("order not found")
    for key in ("comm", "symb", "date"):
        if fields.get(key) not in (None, "", order.record[key]):
            raise Refusal(f"{key} does not match the order")
    if not order.is_open():
        raise Refusal("the order is no longer open")
    return order


def _change_price(svc, user, book, fields, function):
    order = _open_order(book, fields)
    text, price_type = fields.get("ttra"), fields.get("ttpt")
    if text is None and price_type is None:
        raise Refusal("neither ttra nor ttpt given")
    if price_type is None:
        price_type = LIMIT_PRICE
    elif price_type not in STOCK_CODES["txpt"]:
        raise Refusal(f"invalid ttpt: {price_type!r}")
    if price_type == LIMIT_PRICE:
        price = _request_price(text, "ttra")
    elif text is not None:
        raise Refusal("ttra must be absent for this price type")
    else:
        price = None
    before, open_qty = order.record["txvp"], order.record["txvs"]
    order.price = price
    order.record.update(ttpt=int(price_type), txvp=_wire_price(price), ttor=before)
    order.change(PRICE_CHANGE, ttov=open_qty, ttva=open_qty, ttor=before, ttra=_wire_price(price))
    return order, [_order_report(order, PRICE_CHANGE)]


def _change_quantity(svc, user, book, fields, function):
    """"ttva" is the open quantity after the change: less than now, 0 cancelling the rest."""
    order = _open_order(book, fields)
    quantity, before = fields.get("ttva"), order.record["txvs"]
    if type(quantity) is not int or not 0 <= quantity < before:
        raise Refusal(f"invalid ttva: {quantity!r} (open quantity {before})")
    order.cancelled = quantity == 0
    order.record.update(txvs=quantity, ttov=before)
    order.change(QUANTITY_CHANGE, ttov=before, ttva=quantity)
    return order, [_order_report(order, QUANTITY_CHANGE)]


def _cancel(svc, user, book, fields, function):
    order = _open_order(book, fields)
    before = order.record["txvs"]
    order.cancelled = True
    order.record.update(txvs=0, ttov=before)
    order.change(CANCELLATION, ttov=before, ttva=0)
    return order, [_order_report(order, CANCELLATION)]


def _fill(svc, book, order, quantity, price):
    """Fills part of an open order: its fill report, then its order-change report."""
    order.take_fill(quantity, price, "qty")
    record = order.record
    fill = without_none({
        "date": today_text(), "comp": book.comp, "sett": book.sett, "comm": record["comm"],
        "symb": record["symb"], "losh": record["losh"], "txtr": record["txtr"], "txse": record["txse"],
        "fxse": svc.next_number("fill"),
        "agpr": order.average_fill_price(), "agsh": quantity, "fxpr": float(price), "fxtm": record["tttm"],
        "clor": record.get("clor"),
    })
    book.fills.append(fill)
    return [(order.owner, notify_frame("XBFTXFIL", dict(fill, domn=STOCK_DOMAIN))), _order_report(order, FILL)]


def _stock_only(handler):
    """Futures/options requests ("domn" other than "1") are another subsystem's."""
    @functools.wraps(handler)
    def handle(svc, conn, oprn, body):
        if body.get("domn", "1") != "1":
            return NOT_MINE
        return handler(svc, conn, oprn, body)
    return handle


# "_oxtp" of a SetXBFTXOrd body -> (refusal kind, action, function type)
ORDER_ACTIONS = {
    "0": ("place", _place, NEW_ORDER),
    "15": ("modify_price", _change_price, PRICE_CHANGE),
    "20": ("modify_quantity", _change_quantity, QUANTITY_CHANGE),
    "30": ("cancel", _cancel, CANCELLATION),
}
# "_oxtp" of a batch write -> (refusal kind of the batch, that of each item, action, function type,
# the item keys that the body numbers)
BATCH_ACTIONS = {
    "10": ("batch_place", "place", _place, BATCH_NEW_ORDER, ORDER_KEYS),
    "15": ("batch_modify_price", "modify_price", _change_price, PRICE_CHANGE, ("txse", "ttra", "ttpt")),
    "20": ("batch_modify_quantity", "modify_quantity", _change_quantity, QUANTITY_CHANGE, ("txse", "ttva")),
    "30": ("batch_cancel", "cancel", _cancel, CANCELLATION, ("txse",)),
}


@_stock_only
def handle_order(svc, conn, oprn, body):
    logged_in(conn)
    oxtp = body.get("_oxtp")
    if not isinstance(oxtp, str) or oxtp not in ORDER_ACTIONS:
        raise Refusal(f"unknown _oxtp: {oxtp!r}")
    kind, action, function = ORDER_ACTIONS[oxtp]
    user, book = _stock_book(svc, conn, body, kind)
    order, reports = action(svc, user, book, body, function)
    svc.outbox.extend(reports)
    return ok_body(oprn, 1, XBFTXORD=order.wire())


def _refused_item(svc, book, fields, function, cause):
    """The result of a refused batch item: the order as it stands, or a record of its own."""
    order = None if function == BATCH_NEW_ORDER else _booked(book, fields.get("txse"))
    if order is not None:
        record = order.wire()
    else:
        seq_no = svc.next_number("seq") if function == BATCH_NEW_ORDER else fields.get("txse")
        record = {"domn": STOCK_DOMAIN, "date": today_text(), "comp": book.comp, "sett": book.sett,
                  "txse": seq_no if isinstance(seq_no, str) else ""}
        if isinstance(fields.get("symb"), str):
            record["symb"] = fields["symb"]
    record.update(_oxtp=function, ttst=FAILED, txec=cause)
    return record


handle_batch = _stock_only(batch_handler(_stock_book, BATCH_ACTIONS, _refused_item, "batch_lists", "batch_detail",
                                         refuse_empty=True))


@_stock_only
def handle_order_results(svc, conn, oprn, body):
    verb = body.get("_verb")
    history = type(verb) is int
    _, book = _stock_book(svc, conn, body, "order_history" if history else "order_results")
    start, end = date_arg(body, "date"), date_arg(body, "date1", required=False)
    details = verb == "1" or (history and verb == 1)
    picked = {key: body[key] for key in ("txse", "symb") if key in body}
    if "lino" in body:
        picked["lino"] = int(body["lino"]) if str(body["lino"]).isdigit() else body["lino"]
    records = [order.wire(details) for order in book.orders.values()
               if _in_dates(order.record["date"], start, end, history)
               and all(order.record.get(key) == value for key, value in picked.items())]
    if not records:
        return ok_body(oprn)   # the service's "no data": no "XBFTXORDS" block at all
    return ok_body(oprn, len(records), XBFTXORDS={"XBFTXORDS": records})


@_stock_only
def handle_fills(svc, conn, oprn, body):
    _, book = _stock_book(svc, conn, body, "filled_history")
    start, end = date_arg(body, "date"), date_arg(body, "date1", required=False)
    fills = [dict(fill) for fill in book.fills if _in_dates(fill["date"], start, end, True)]
    if not fills:
        return ok_body(oprn)
    return ok_body(oprn, len(fills), XBFTXFILS={"XBFTXFILS": fills})


def default_gauges(symbol):
    """Day-trade gauges 1 and 2 and the margin/short gauge 3 of a symbol."""
    date = today_text()
    return [
        {"ggno": 1, "symb": symbol, "ggdd": date, "ggso": 500000, "ggsr": 500000, "ggif": 0},
        {"ggno": 2, "symb": symbol, "ggdd": date, "gglo": 0, "gglr": 0},
        {"ggno": 3, "symb": symbol, "ggdd": date, "ggso": 5000, "ggsr": 5000, "gglo": 10000, "gglr": 10000,
         "gglx": 60, "ggsx": 90},
    ]


@_stock_only
def handle_quota(svc, conn, oprn, body):
    user, _ = _stock_book(svc, conn, body, "quota")
    symbol = body.get("symb")
    if not isinstance(symbol, str):
        raise Refusal("symb must be a text")
    gauges = copy.deepcopy(user.gauges[symbol]) if symbol in user.gauges else default_gauges(symbol)
    return ok_body(oprn, len(gauges), XBIFSINSS={"XBIFSINSS": [{"XPIGAUGES": {"XPIGAUGES": gauges}}]})


def find_order(svc, args):
    """The booked order named by "order_no" or "seq_no", and its book."""
    key, value = ("comm", args["order_no"]) if "order_no" in args else ("txse", args.get("seq_no"))
    if not isinstance(value, str):
        raise CommandError("order_no or seq_no must be a text")
    for book in svc.books.values():
        for order in book.orders.values():
            if order.record[key] == value:
                return order, book
    raise CommandError(f"no order with {key} {value!r}")


async def fill_command(svc, args):
    order, book = find_order(svc, args)
    price = args.get("price")
    if price is None:
        owner = svc.users.get(order.owner)
        price = order.price or (owner.market_price if owner else DEFAULT_MARKET_PRICE)
    reports = _fill(svc, book, order, args.get("qty", order.record["txvs"]), price_arg(price, "price"))
    await svc.deliver(reports)
    return {"order": order.wire(), "fill": book.fills[-1]}


def reset(svc):
    svc.books = {}   # (personal ID, comp, sett) -> Book


HANDLERS = {
    ("SetXBFTXOrd", "ICPXBF"): handle_order,
    ("BatXBFTXOrd", "ICPXBF"): handle_batch,
    ("GetXBFTXOrd", "ICPXBF"): handle_order_results,
    ("GetXBFTXFIL", "ICPXBF"): handle_fills,
    ("RepXBIFSINS", "ICPXBI"): handle_quota,
}
COMMANDS = {"fill": fill_command}
