"""The control port: one JSON object per line, {"cmd": NAME, ...arguments}; one reply line each,
{"ok": true, ...} or {"ok": false, "error": "..."}. Commands (the subsystems add their own, see
subsystems/):

  add_user      personal_id, password, cert_pem (optional), accounts (list;
                default one stock and one futopt account), dma_allowed (false),
                login_ip ("127.0.0.1"; lmor is "FAKE//<login_ip>"),
                auec / auea (login notice texts, optional), auth_text
                (Ath3rdAUTHN text), recover (list of wire records for
                XCPRecover), require_signature (true), refuse ({kind: cause
                or {"cause", "code" (1), "times" (until reset)}} or [kinds];
                the kinds are listed by the subsystem modules), auto_fill
                (false: orders without a price are filled whole at once at
                market_price, default 100), gauges ({symbol: [gauge records]},
                replacing the default ones). An account is either in wire form
                (has "comp") or {"branch_no", "account", "account_type"
                ("stock"/"futopt"), "name"} plus any wire keys that override
                the derived ones.
  issue_cert    personal_id, password (default: personal_id), cn (default:
                personal_id), serial (default: random 62-bit), days (validity
                from now, default 365; <= 0 gives an expired certificate),
                not_after (UTC epoch seconds, overrides days), key ("rsa" or
                "ec"), bits (2048), legacy (3DES/SHA-1 PKCS#12), file name.
                Makes a client certificate signed by the test CA and a PKCS#12
                file in <workdir>/issued-<pid> (removed when the service
                exits); replies p12_path, cert_pem, serial_text. A request
                with a personal_id only gets the certificate of that ID kept
                in <workdir>/client-<personal_id>.p12, made once per work
                directory (across resets and service processes).
  script        oprn, intf (optional), match ({body key: value}, optional),
                reply (a body object, or a raw frame text in which
                "$requestID" is replaced), times (default: until reset),
                delay_ms, html (answer with "Content-Type": "text/html" and an
                HTML body; a text reply is used as that body), no_reply (never
                answer), request_id (answer with this _requestID instead),
                close (close the connection instead of answering), hold
                (keep the answer until the next release; without reply or
                html the answer is the built-in one).
                Scripts win over built-in operations; the oldest matching
                script is used first.
  push          frame (raw text) or topic_code + body (+ topic, the whole
                "_t"), count (default 1), seq_key (body key that gets the push
                index as text); sent to every open connection as fast as
                possible; the reply comes when all are written.
  refuse        personal_id, kind, cause, code (1), times (default: until
                reset), clear (true: stop refusing that kind): refuse the
                user's next requests of that kind.
  fault         mode: "close" (close frame to every connection), "drop" (cut
                every TCP connection without closing), "no_pong" (ignore pings
                on current and new connections), "ignore_close" (never answer
                a close frame, on current and new connections: the peer has to
                give up and cut the connection), "clear" (answer pings and
                close frames again).
  send_raw      one of text, binary (base64), size (text frame of that many
                bytes), text_bytes (base64 payload sent as a text frame, not
                checked for UTF-8), raw (base64 bytes written to the TLS
                stream as they are), ping (text payload of a server ping);
                to every open connection.
  handshake_reply  status, headers ({name: value}), body (text), reason,
                times (default: until reset): answer the next WebSocket
                handshakes with this HTTP response instead of 101.
  release       sends the answers that "hold" scripts kept, in the order
                they were kept; replies "count".
  received      clear (false): replies "frames", the requests received so far
                (at most the last 100000), each {"conn", "header", "body",
                "raw", "signature_ok" (true/false/null), "signature_error"}.
  connections   replies "count" (open connections), "total" and
                "handshakes" ([{"path", "headers": [[name, value]...]}]).
  pings         replies "count", the pings received.
  reset         forget users, scripts, faults, counters and received frames,
                close every connection.
"""

import asyncio
import base64
import json

import websockets
from websockets.frames import Opcode

from .pki import issue_client_cert
from .protocol import CommandError, dumps, notify_frame, text_arg
from .service import Script
from . import subsystems
from .users import User


async def cmd_add_user(svc, args):
    user = User(args)
    svc.users[user.personal_id] = user
    return {"serial_text": user.serial}


async def cmd_issue_cert(svc, args):
    return issue_client_cert(svc.workdir, svc.ca_cert, svc.ca_key, args)


async def cmd_script(svc, args):
    svc.scripts.append(Script(args))
    return {}


async def cmd_push(svc, args):
    count = int(args.get("count", 1))
    seq_key = args.get("seq_key")
    if "frame" in args:
        frames = [text_arg(args, "frame")] * count
    else:
        code = text_arg(args, "topic_code")
        topic = args.get("topic")
        body = args.get("body", {})
        if seq_key:
            frames = [notify_frame(code, dict(body, **{seq_key: str(i)}), topic) for i in range(count)]
        else:
            frames = [notify_frame(code, body, topic)] * count
    conns = list(svc.connections.values())
    for conn in conns:
        try:
            for frame in frames:
                await conn.ws.send(frame)
        except websockets.ConnectionClosed:
            pass
    return {"connections": len(conns)}


async def cmd_refuse(svc, args):
    user = svc.users.get(text_arg(args, "personal_id"))
    if user is None:
        raise CommandError("no such user")
    kind = text_arg(args, "kind")
    if args.get("clear"):
        user.refuse.pop(kind, None)
    else:
        user.set_refusal(kind, {key: args[key] for key in ("cause", "code", "times") if key in args})
    return {}


async def cmd_fault(svc, args):
    mode = args.get("mode")
    conns = list(svc.connections.values())
    if mode == "close":
        if conns:
            await asyncio.wait([asyncio.ensure_future(c.ws.close()) for c in conns], timeout=2)
    elif mode == "drop":
        for conn in conns:
            conn.ws.transport.abort()
    elif mode == "no_pong":
        svc.no_pong = True
    elif mode == "ignore_close":
        svc.ignore_close = True
    elif mode == "clear":
        svc.no_pong = svc.ignore_close = False
    else:
        raise CommandError(f"unknown fault mode {mode!r}")
    return {"connections": len(conns)}


async def cmd_send_raw(svc, args):
    conns = list(svc.connections.values())
    for conn in conns:
        ws = conn.ws
        try:
            if "text" in args:
                await ws.send(text_arg(args, "text"))
            elif "binary" in args:
                await ws.send(base64.b64decode(args["binary"]))
            elif "size" in args:
                await ws.send("x" * int(args["size"]))
            elif "text_bytes" in args:
                await ws.write_frame(True, Opcode.TEXT, base64.b64decode(args["text_bytes"]))
            elif "raw" in args:
                ws.transport.write(base64.b64decode(args["raw"]))
            elif "ping" in args:
                await ws.ping(text_arg(args, "ping"))
            else:
                raise CommandError("send_raw needs text, binary, size, text_bytes, raw or ping")
        except websockets.ConnectionClosed:
            pass
    return {"connections": len(conns)}


async def cmd_handshake_reply(svc, args):
    status = int(args.get("status", 0))
    if not 100 <= status <= 999:
        raise CommandError("status must be an HTTP status code")
    times = args.get("times")
    svc.handshake_replies.append({"status": status, "headers": dict(args.get("headers") or {}),
                                  "body": args.get("body", ""), "reason": args.get("reason"),
                                  "times": None if times is None else int(times)})
    return {}


async def cmd_release(svc, args):
    return {"count": await svc.release()}


async def cmd_received(svc, args):
    frames = list(svc.received)
    if args.get("clear"):
        svc.received.clear()
    return {"frames": frames}


async def cmd_connections(svc, args):
    return {"count": len(svc.connections), "total": svc.total, "handshakes": svc.handshakes}


async def cmd_pings(svc, args):
    return {"count": svc.pings}


async def cmd_reset(svc, args):
    conns = list(svc.connections.values())
    svc.reset_state()
    if conns:
        await asyncio.wait([asyncio.ensure_future(c.ws.close()) for c in conns], timeout=2)
        for conn in conns:
            if not conn.ws.closed:
                conn.ws.transport.abort()
    return {}


COMMANDS = {
    "add_user": cmd_add_user,
    "issue_cert": cmd_issue_cert,
    "script": cmd_script,
    "push": cmd_push,
    "refuse": cmd_refuse,
    "fault": cmd_fault,
    "send_raw": cmd_send_raw,
    "handshake_reply": cmd_handshake_reply,
    "release": cmd_release,
    "received": cmd_received,
    "connections": cmd_connections,
    "pings": cmd_pings,
    "reset": cmd_reset,
}
if COMMANDS.keys() & subsystems.COMMANDS.keys():
    raise RuntimeError(f"subsystem commands hide built-in ones: {sorted(COMMANDS.keys() & subsystems.COMMANDS.keys())}")
COMMANDS.update(subsystems.COMMANDS)


async def control_client(svc, reader, writer):
    try:
        while True:
            line = await reader.readline()
            if not line:
                break
            try:
                request = json.loads(line)
                if not isinstance(request, dict):
                    raise CommandError("a command is a JSON object")
                name = request.pop("cmd", None)
                command = COMMANDS.get(name) if isinstance(name, str) else None
                if command is None:
                    raise CommandError(f"unknown command {name!r}")
                reply = {"ok": True}
                reply.update(await command(svc, request))
            except Exception as exc:  # a bad command must not end the control connection
                reply = {"ok": False, "error": str(exc) if isinstance(exc, CommandError)
                         else f"{type(exc).__name__}: {exc}"}
            writer.write(dumps(reply).encode() + b"\n")
            await writer.drain()
    except (ConnectionError, asyncio.IncompleteReadError):
        pass
    finally:
        writer.close()
