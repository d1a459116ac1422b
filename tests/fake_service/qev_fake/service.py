"""The state of the fake and how it answers one request frame: scripted replies first, then the
handler of a subsystem, else the echo reply."""

import asyncio
import datetime
import sys
from collections import deque

import websockets

from .protocol import CommandError, Refusal, dumps, ok_body, refusal_body, split_frame, text_arg
from .signatures import SIGNATURE_CAUSE, SIGNATURE_ERROR_CODE, check_signature, needs_signature
from .subsystems import HANDLERS, NOT_MINE, RESETS

RECEIVED_LIMIT = 100000


class Script:
    def __init__(self, args):
        self.oprn = text_arg(args, "oprn")
        self.intf = args.get("intf")
        self.match = dict(args.get("match") or {})
        self.reply = args.get("reply")
        self.times = args.get("times")
        self.delay = float(args.get("delay_ms") or 0) / 1000.0
        self.html = bool(args.get("html", False))
        self.no_reply = bool(args.get("no_reply", False))
        self.request_id = args.get("request_id")
        self.close = bool(args.get("close", False))
        self.hold = bool(args.get("hold", False))
        if self.times is not None and int(self.times) <= 0:
            raise CommandError("times must be positive")
        if self.hold and (self.no_reply or self.close or self.delay > 0):
            raise CommandError("hold goes with reply, html or the built-in answer only")
        if not (self.no_reply or self.close or self.html or self.hold or isinstance(self.reply, (dict, list, str))):
            raise CommandError("script needs reply, html, hold or no_reply")

    @property
    def built_in(self):
        """A held answer that the subsystems make, as without the script."""
        return self.hold and self.reply is None and not self.html

    def matches(self, oprn, intf, body):
        if oprn != self.oprn or (self.intf is not None and intf != self.intf):
            return False
        if self.match and not isinstance(body, dict):
            return False
        return all(body.get(k, _MISSING) == v for k, v in self.match.items())


_MISSING = object()


class Service:
    def __init__(self, verbose=False):
        self.verbose = verbose
        self.connections = {}   # connection number -> server.Connection, the open ones
        self.total = 0
        self.workdir = self.ca_cert = self.ca_key = None   # set once the PKI is there
        self.reset_state()

    def reset_state(self):
        self.users = {}
        self.scripts = []
        self.received = deque(maxlen=RECEIVED_LIMIT)
        self.no_pong = False
        self.ignore_close = False
        self.pings = 0
        self.handshakes = []
        self.handshake_replies = []
        self.counters = {"seq": 0, "order": 0, "fill": 0}
        self.outbox = []                    # reports of the request being handled: (personal ID, frame)
        self.held = []                      # answers of "hold" scripts: (connection, frame, reports)
        for reset in RESETS:
            reset(self)

    def log(self, text):
        if self.verbose:
            print(text, file=sys.stderr, flush=True)

    def next_number(self, kind):
        self.counters[kind] += 1
        n = self.counters[kind]
        return {"seq": f"{n:011d}", "order": f"F{n:04d}", "fill": f"{n:08d}"}[kind]

    async def deliver(self, reports):
        """Sends each report to every connection logged in as its owner."""
        for owner, frame in reports:
            for conn in list(self.connections.values()):
                if conn.user is not None and conn.user.personal_id == owner:
                    await self.send(conn, frame)

    # ---- requests

    def find_script(self, oprn, intf, body):
        for script in self.scripts:
            if script.matches(oprn, intf, body):
                if script.times is not None:
                    script.times -= 1
                    if script.times == 0:
                        self.scripts.remove(script)
                return script
        return None

    async def on_frame(self, conn, text):
        try:
            header, body = split_frame(text)
        except ValueError as exc:
            self.received.append({"conn": conn.number, "header": None, "body": None, "raw": text,
                                  "signature_ok": None, "error": str(exc)})
            if self.verbose:
                self.log(f"[{conn.number}] unreadable frame ({exc}): {text[:200]}")
            return
        signature_ok, reason = check_signature(self.users.values(), conn, body)
        self.received.append({"conn": conn.number, "header": header, "body": body, "raw": text,
                              "signature_ok": signature_ok, "signature_error": reason})
        if self.verbose:
            self.log(f"[{conn.number}] <- {text}")
        if not isinstance(header, dict) or not isinstance(header.get("_requestID"), str):
            return
        request_id = header["_requestID"]
        oprn = header.get("_oprn")
        intf = header.get("_intf")
        oprn = oprn if isinstance(oprn, str) else ""
        intf = intf if isinstance(intf, str) else ""
        if signature_ok is False or (signature_ok is None and needs_signature(oprn, body)
                                     and (conn.user is None or conn.user.require_signature)):
            await self.send(conn, self.reply_frame(request_id, oprn,
                                                   refusal_body(oprn, SIGNATURE_ERROR_CODE, SIGNATURE_CAUSE)))
            return
        script = self.find_script(oprn, intf, body)
        if script is not None and not script.built_in:
            await self.run_script(conn, script, request_id, oprn)
            return
        self.outbox = []
        try:
            reply = NOT_MINE
            for handler in HANDLERS.get((oprn, intf), ()):
                reply = handler(self, conn, oprn, body if isinstance(body, dict) else {})
                if reply is not NOT_MINE:
                    break
            if reply is NOT_MINE:
                reply = ok_body(oprn, Echo=body)
        except Refusal as refusal:
            reply = refusal_body(oprn, refusal.code, refusal.cause)
            self.outbox = []
        reports, self.outbox = self.outbox, []
        frame = self.reply_frame(request_id, oprn, reply)
        if script is not None:
            self.held.append((conn, frame, reports))
            return
        await self.send(conn, frame)
        await self.deliver(reports)

    async def release(self):
        """Sends the held answers, in the order they were held."""
        held, self.held = self.held, []
        for conn, frame, reports in held:
            await self.send(conn, frame)
            await self.deliver(reports)
        return len(held)

    def reply_frame(self, request_id, oprn, body, html=False):
        header = {"_requestID": request_id, "Z": 0, "_code": 0, "_oprn": oprn,
                  "_time": datetime.datetime.now().strftime("%H%M%S%f")[:9]}
        if html:
            header["Content-Type"] = "text/html"
            return dumps(header) + (body if isinstance(body, str) else
                                    "<html><head><title>503</title></head><body>Service Unavailable</body></html>")
        return dumps(header) + dumps(body)

    async def run_script(self, conn, script, request_id, oprn):
        if script.no_reply:
            return
        if script.close:
            await conn.ws.close()
            return
        if script.request_id is not None:
            request_id = str(script.request_id)
        if script.html:
            frame = self.reply_frame(request_id, oprn, script.reply, html=True)
        elif isinstance(script.reply, str):
            frame = script.reply.replace("$requestID", request_id)
        else:
            frame = self.reply_frame(request_id, oprn, script.reply)
        if script.hold:
            self.held.append((conn, frame, []))
        elif script.delay > 0:
            async def later():
                await asyncio.sleep(script.delay)
                await self.send(conn, frame)
            asyncio.get_running_loop().create_task(later())
        else:
            await self.send(conn, frame)

    async def send(self, conn, frame):
        if self.verbose:
            self.log(f"[{conn.number}] -> {frame[:2000]}")
        try:
            await conn.ws.send(frame)
        except websockets.ConnectionClosed:
            pass
