"""The order books that stock_trading and futopt_trading keep, one per account: the orders as
order-result records with their change steps, the fills and the batches; and the batch handler
that both subsystems serve "BatXBFTXOrd" with. Not a subsystem itself.

An order record carries "_oxtp" (the function type of its last change), "txvs" (the open
quantity), "txex"/"txem" (the filled quantity and money) and "ttst" (the status); each change adds
a step {"tttp", "tttm", ...} that replies with details show under "XBFTXSTTS".
"""

import re
import uuid
from decimal import ROUND_HALF_UP, Decimal

from ..protocol import BATCH_DETAIL, BATCH_LIST, CommandError, Refusal, ok_body, time_text, today_text
from ..users import logged_in

# Function types: "_oxtp" of order records and reports, "tttp" of their change steps.
NEW_ORDER, BATCH_NEW_ORDER, PRICE_CHANGE, QUANTITY_CHANGE, CANCELLATION, FILL = 0, 10, 15, 20, 30, 50
# Order status ("ttst"; "txst" keeps the first one). The fake's own convention; 4 is a failed item
# (clients fold 14, 24, ... into 4).
FAILED, WORKING, CANCELLED, PARTLY_FILLED, FILLED = 4, 10, 30, 40, 50
BATCH_LIMIT = 100
DATE_TEXT = re.compile(r"[0-9]{8}")


def without_none(record):
    return {k: v for k, v in record.items() if v is not None}


def date_arg(body, key, required=True):
    value = body.get(key)
    if value is None and not required:
        return None
    if not isinstance(value, str) or not DATE_TEXT.fullmatch(value):
        raise Refusal(f"invalid {key}: {value!r}")
    return value


def batch_items(body, keys):
    """The items of a batch write, whose keys the body numbers from 1 ("txse1", "txse2", ...)."""
    items, n = [], 1
    while any(f"{key}{n}" in body for key in keys):
        items.append({key: body[f"{key}{n}"] for key in keys if f"{key}{n}" in body})
        n += 1
    return items


class BookedOrder:
    """One order of a book."""

    def __init__(self, owner, record, price):
        self.owner = owner              # personal ID of the user who placed it
        self.record = record            # order-result wire record, as replies and reports show it
        self.price = price              # valid price (Decimal), None for an order without price
        self.steps = []                 # change steps, the "XBFTXSTTS" entries
        self.cancelled = False
        self.filled_value = Decimal(0)  # exact sum of fill price times quantity

    def is_open(self):
        return not self.cancelled and self.record["txvs"] > 0

    def status(self):
        if self.cancelled:
            return CANCELLED
        if self.record["txex"] == 0:
            return WORKING
        return FILLED if self.record["txvs"] == 0 else PARTLY_FILLED

    def change(self, function, **step):
        now = time_text()
        self.record.update(_oxtp=function, tttm=now, ttst=self.status())
        self.steps.append(without_none(dict(tttp=function, tttm=now, **step)))

    def take_fill(self, quantity, price, quantity_name):
        """Books a fill of part of the open quantity at `price`; `quantity_name` names the quantity
        in the refusal of a quantity out of range."""
        record = self.record
        if not self.is_open():
            raise CommandError("the order is no longer open")
        if type(quantity) is not int or not 1 <= quantity <= record["txvs"]:
            raise CommandError(f"{quantity_name} must be an integer from 1 to {record['txvs']}")
        self.filled_value += price * quantity
        record["txex"] += quantity
        record["txvs"] -= quantity
        record["txem"] = int(self.filled_value.quantize(Decimal(1), rounding=ROUND_HALF_UP))
        # a fill step holds amounts: the order's filled quantity and money, then this fill's
        self.change(FILL, ttov=record["txex"], ttor=record["txem"], ttva=quantity, ttra=float(price * quantity))

    def average_fill_price(self):
        return float((self.filled_value / self.record["txex"]).quantize(Decimal("0.0001")))

    def wire(self, details=False):
        record = without_none(self.record)
        if details:
            record["XBFTXSTTS"] = {"XBFTXSTTS": [dict(step) for step in self.steps]}
        return record


class Batch:
    def __init__(self, record):
        self.record = record   # its entry in the batch list
        self.items = []        # BookedOrder, or the result record of an item that was refused

    def item_records(self):
        return [item.wire() if isinstance(item, BookedOrder) else dict(item) for item in self.items]


class Book:
    """The orders, fills and batches of one account."""

    def __init__(self, comp, sett):
        self.comp = comp       # the branch as the account list has it (a number when all digits)
        self.sett = sett
        self.orders = {}       # sequence number -> BookedOrder, in the order of placement
        self.fills = []        # fill records
        self.batches = []


def account_book(books, user, body, domain, unknown_account):
    """The book in `books` of the user's account of `domain` that "comp" and "sett" name; refuses
    with `unknown_account` when the user has no such account."""
    comp, sett = body.get("comp"), body.get("sett")
    for account in user.accounts:
        if (account.get("domn") == domain and isinstance(comp, str)
                and str(account.get("comp")) == comp and account.get("ptid") == sett):
            key = (user.personal_id, comp, sett)
            if key not in books:
                books[key] = Book(account.get("comp"), sett)
            return books[key]
    raise Refusal(unknown_account)


def batch_handler(book_of, actions, refused_item, list_kind, detail_kind, refuse_empty):
    """A subsystem's "BatXBFTXOrd" handler, made of its own parts:
      book_of(svc, conn, body, kind)   the logged-in user and the book that the body names, after
                                       the user's refusal of `kind`
      actions       {"_oxtp" of a batch write: (refusal kind of the batch, that of each item,
                    action(svc, user, book, fields, function) -> (order, reports), function type,
                    the item keys that the body numbers)}
      refused_item(svc, book, fields, function, cause)   the result record of a refused item
      list_kind, detail_kind   refusal kinds of the batch list ("120") and the batch detail ("100")
      refuse_empty  whether a batch write without items is refused rather than booked empty
    Each item is done as the single operation would be; a refused item gives its record and no
    report. The reply lists one record per item; the reports of the items done follow it."""
    def handle(svc, conn, oprn, body):
        oxtp = body.get("_oxtp")
        if oxtp == BATCH_LIST:
            _, book = book_of(svc, conn, body, list_kind)
            date = date_arg(body, "date")
            batches = [dict(batch.record) for batch in book.batches if batch.record["date"] == date]
            return ok_body(oprn, len(batches), XBFTXORDS={"XBFTXORDS": batches})
        if oxtp == BATCH_DETAIL:
            _, book = book_of(svc, conn, body, detail_kind)
            for batch in book.batches:
                if batch.record["txse"] == body.get("txse") and batch.record["date"] == body.get("date"):
                    items = batch.item_records()
                    return ok_body(oprn, len(items), XBFTXORDS={"XBFTXORDS": items})
            raise Refusal("batch not found")
        logged_in(conn)
        if not isinstance(oxtp, str) or oxtp not in actions:
            raise Refusal(f"unknown _oxtp: {oxtp!r}")
        batch_kind, item_kind, action, function, keys = actions[oxtp]
        user, book = book_of(svc, conn, body, batch_kind)
        items = batch_items(body, keys)
        if not items and refuse_empty:
            raise Refusal("the batch has no items")
        if len(items) > BATCH_LIMIT:
            raise Refusal(f"at most {BATCH_LIMIT} items per batch")
        batch = Batch({"_oxtp": int(oxtp), "date": today_text(), "comp": book.comp, "sett": book.sett,
                       "txse": uuid.uuid4().hex.upper()})
        results = []
        for fields in items:
            try:
                user.check_refusal(item_kind)
                order, reports = action(svc, user, book, fields, function)
            except Refusal as refusal:
                refused = refused_item(svc, book, fields, function, refusal.cause)
                batch.items.append(refused)
                results.append(refused)
                continue
            batch.items.append(order)
            results.append(order.wire())
            svc.outbox.extend(reports)
        book.batches.append(batch)
        return ok_body(oprn, len(results), XBFTXORDS={"XBFTXORDS": results})
    return handle
