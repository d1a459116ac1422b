"""The service's wire format: frames, reply bodies, refusals, and the checks of command arguments.

Every frame is a header JSON object immediately followed by a body JSON object. Replies carry the
header {"_requestID", "Z": 0, "_code": 0, "_oprn", "_time"} and a body with "TASystem": {"oprn"}
and "TAStatus": {"date", "time", "code", "count"[, "cause"]}; a refusal has a non-zero "code" and
the "cause" text. Pushes carry the header {"_c", "_t": "TASP.NOTIFY.<CODE>", "U"}.
"""

import datetime
import json
from decimal import Decimal, InvalidOperation

REFUSAL_CODE = 1
# "_oxtp" of the two batch queries, which are not signed.
BATCH_LIST, BATCH_DETAIL = "120", "100"

_decoder = json.JSONDecoder()


def dumps(value):
    return json.dumps(value, ensure_ascii=False, separators=(",", ":"))


def split_frame(text):
    """The header and body values of one frame; whatever follows the body is ignored."""
    header, end = _decoder.raw_decode(text)
    while end < len(text) and text[end] in " \t\r\n":
        end += 1
    body, _ = _decoder.raw_decode(text, end)
    return header, body


def today_text():
    return datetime.datetime.now().strftime("%Y%m%d")


def time_text():
    now = datetime.datetime.now()
    return now.strftime("%H%M%S") + f"{now.microsecond // 1000:03d}"


def status_block(code=0, count=0, cause=None):
    block = {"date": today_text(), "time": time_text(), "code": code, "count": count}
    if cause is not None:
        block["cause"] = cause
    return block


def ok_body(oprn, count=0, **blocks):
    body = {"TASystem": {"oprn": oprn}, "TAStatus": status_block(0, count)}
    body.update(blocks)
    return body


def refusal_body(oprn, code, cause):
    return {"TASystem": {"oprn": oprn}, "TAStatus": status_block(code, 0, cause)}


def notify_frame(code, body, topic=None):
    header = {"_c": "XCPNotify", "_t": topic or f"TASP.NOTIFY.{code}", "U": "fake"}
    return dumps(header) + dumps(body)


class Refusal(Exception):
    """Raised by a handler: the request gets a refusal reply with this cause and code."""

    def __init__(self, cause, code=REFUSAL_CODE):
        super().__init__(cause)
        self.cause = cause
        self.code = code


class CommandError(Exception):
    """Raised by a control command: its reply is {"ok": false, "error": text}."""


def refusal_code(value):
    code = int(value)
    if code == 0:
        raise CommandError("a refusal code must not be 0")
    return code


def price_arg(value, name):
    """A positive decimal from a command argument (number or text)."""
    try:
        price = Decimal(str(value))
    except (InvalidOperation, ValueError):
        raise CommandError(f"{name} must be a number")
    if not price.is_finite() or price <= 0:
        raise CommandError(f"{name} must be positive")
    return price


def text_arg(args, name):
    value = args.get(name)
    if not isinstance(value, str):
        raise CommandError(f"{name} must be a text")
    return value
