#!/usr/bin/python3
"""A fake of the trading service, for the tests, the benchmarks and the demo.

It speaks the service's protocol over one TLS WebSocket per client: every
frame is a header JSON object immediately followed by a body JSON object.

    fake_service.py [--port 0] [--workdir DIR] [--verbose] [--ignore-stdin]
                    [--server-name NAME]

It listens on 127.0.0.1 only (any path is accepted), with a server
certificate for DNS:localhost and IP:127.0.0.1 (for DNS:NAME only with
--server-name) signed by a test CA; both are made in the work directory (a
temporary one when none is given) unless they are already there. A second, plain TCP port on 127.0.0.1 takes control
commands. When ready it prints one JSON line to stdout:

    {"url": "wss://localhost:<port>/TASP/XCPXWS", "port": <port>,
     "control_port": <cport>, "ca_file": "<abs>/ca.pem", "workdir": "<abs>"}

It exits on SIGTERM, SIGINT or when its stdin reaches end of file (so a test
that dies never leaves it running; --ignore-stdin turns that off).

Requests and replies
--------------------
Replies carry the header {"_requestID", "Z": 0, "_code": 0, "_oprn", "_time"}
and a body with "TASystem": {"oprn"} and "TAStatus": {"date", "time", "code",
"count"[, "cause"]}. A refusal has a non-zero "code" and the "cause" text.
Pushes carry the header {"_c", "_t": "TASP.NOTIFY.<CODE>", "U"}.

Built-in operations (table HANDLERS, keyed by (operation, interface); the
interface is "" when the request has no "_intf"):
  AthMFAAUTHN   phase 1 ("auca" 0: "ptid" + password "auin") and phase 2
                ("auca" 100: "auth" = base64 RSA PKCS#1 v1.5 SHA-1 signature of
                "auin" (= "ptid") by the user's certificate, "ause" = its
                serial); phase 2 needs phase 1 of the same user on the same
                connection. Replies carry "XPSAUTHN" and
                "XPPPARTYS": {"XPPPARTYS": [accounts]}.
  AthPWDAUTHN   password-only login; the user needs "dma_allowed".
  Ath3rdAUTHN   needs a login on the connection; "XPSAUTHN": {"auth": text}.
  XCPRecover    needs a login; "RECs": {"RECs": [the user's "recover" list]}.
  GetNFOMacomExt/TAOBOConMgmt  needs a login; "NFOMACOMS": {"NFOMACOMS":
                [the records of DEFAULT_SYMBOLS for the request's "lino"]}.

Stock trading (interface "ICPXBF", "ICPXBI" for the quota; each needs a login
and a body whose "comp"/"sett" name one of the user's stock accounts; a
body whose "domn" is not "1" is a futures/options one and still gets the echo
reply). Each stock account has a book of orders, fills and batches. Orders are
kept as order-result records: "_oxtp" (function type of the last change: 0
new, 10 batch new, 15 price, 20 quantity, 30 cancel, 50 fill), "domn" 1,
"date" (today), "lino", "sess", "txse" (sequence number), "comp" (a number),
"sett", "comm" (order number), "mark" ("TAIEMG" for "lino" 20 without "sess"),
"symb", "losh", "txpt", "txpr", "txsh", "txcn", "txtr" (codes as integers),
"txst"/"ttst" (status: 10 working, 40 partly filled, 50 filled, 30
cancelled; 4 a refused batch item), "ttpt"/"txvp" (price type and price in
force), "txvs" (open quantity), "txex"/"txem" (filled quantity and money),
"ttov"/"ttor" (quantity and price before the last change), "clor", "tttm",
"txtm", and with details "XBFTXSTTS": {"XBFTXSTTS": [steps]}, one step per
change {"tttp", "tttm", "ttov", "ttva", "ttor", "ttra"} (a fill step holds
the order's filled quantity and money, then this fill's quantity and money).
Reports go to every connection logged in as the order's user, after the
reply: "XBFTXORD" (the record plus "txen"/"txec", e.g. "新單"/"委託成功") and
"XBFTXFIL" (the fill record plus "domn" 1).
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

Any other operation gets a success reply that echoes the request body under
the key "Echo" (transport tests and benchmarks use that).

Signatures: a request carrying "_sigs" and "_sign" is verified: "_sigf" must
list exactly the other body keys in ascending order, "_sigs" must be the
serial text of a registered certificate (the logged-in user's first), and
"_sign" must be the signature over the values of those keys joined by ","
(texts as they are, other values as compact JSON with sorted keys). A failed
check, or a missing signature on "SetXBFTXOrd", "BatXBFTXOrd" (but for the
batch list and detail) or "AtxXBFTXORD" (unless the logged-in user has
"require_signature": false), gives a refusal with code 9001 and cause
"signature verification failed".

Control protocol
----------------
One JSON object per line, {"cmd": NAME, ...arguments}; one reply line each,
{"ok": true, ...} or {"ok": false, "error": "..."}. Commands:

  add_user      personal_id, password, cert_pem (optional), accounts (list;
                default one stock and one futopt account), dma_allowed (false),
                login_ip ("127.0.0.1"; lmor is "FAKE//<login_ip>"),
                auec / auea (login notice texts, optional), auth_text
                (Ath3rdAUTHN text), recover (list of wire records for
                XCPRecover), require_signature (true), refuse ({kind: cause
                or {"cause", "code" (1), "times" (until reset)}} or [kinds];
                kinds: phase1, phase2, dma, token, recover, symbols and the
                stock ones above), auto_fill (false: orders without a price
                are filled whole at once at market_price, default 100),
                gauges ({symbol: [gauge records]}, replacing the default
                ones). An account is either in wire form (has "comp") or
                {"branch_no", "account", "account_type" ("stock"/"futopt"),
                "name"} plus any wire keys that override the derived ones.
  issue_cert    personal_id, password (default: personal_id), cn (default:
                personal_id), serial (default: random 62-bit), days (validity
                from now, default 365; <= 0 gives an expired certificate),
                not_after (UTC epoch seconds, overrides days), key ("rsa" or
                "ec"), bits (2048), legacy (3DES/SHA-1 PKCS#12), file name.
                Makes a client certificate signed by the test CA and a PKCS#12
                file in <workdir>/issued-<pid> (removed when the service
                exits); replies p12_path, cert_pem, serial_text.
  script        oprn, intf (optional), match ({body key: value}, optional),
                reply (a body object, or a raw frame text in which
                "$requestID" is replaced), times (default: until reset),
                delay_ms, html (answer with "Content-Type": "text/html" and an
                HTML body; a text reply is used as that body), no_reply (never
                answer), request_id (answer with this _requestID instead),
                close (close the connection instead of answering).
                Scripts win over built-in operations; the oldest matching
                script is used first.
  push          frame (raw text) or topic_code + body (+ topic, the whole
                "_t"), count (default 1), seq_key (body key that gets the push
                index as text); sent to every open connection as fast as
                possible; the reply comes when all are written.
  fill          order_no or seq_no, qty (default: the open quantity), price
                (default: the order's price, or the user's market_price):
                fills part of an open order; pushes the fill report, then the
                order-change report ("_oxtp" 50); replies "order" (the record)
                and "fill" (the fill record).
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
  received      clear (false): replies "frames", the requests received so far
                (at most the last 100000), each {"conn", "header", "body",
                "raw", "signature_ok" (true/false/null), "signature_error"}.
  connections   replies "count" (open connections), "total" and
                "handshakes" ([{"path", "headers": [[name, value]...]}]).
  pings         replies "count", the pings received.
  reset         forget users, scripts, faults, counters and received frames,
                close every connection.
"""

import argparse
import asyncio
import base64
import copy
import datetime
import fcntl
import functools
import glob
import http
import ipaddress
import json
import os
import re
import secrets
import shutil
import signal
import ssl
import sys
import tempfile
import threading
import uuid
from collections import deque
from decimal import ROUND_HALF_UP, Decimal, InvalidOperation

import websockets
from websockets.frames import Opcode
from websockets.legacy.server import WebSocketServerProtocol

from cryptography import x509
from cryptography.exceptions import InvalidSignature
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec, padding, rsa
from cryptography.hazmat.primitives.serialization import pkcs12
from cryptography.x509.oid import NameOID

WS_PATH = "/TASP/XCPXWS"
SIGNED_OPERATIONS = frozenset({"SetXBFTXOrd", "BatXBFTXOrd", "AtxXBFTXORD"})
SIGNATURE_KEYS = frozenset({"_sigs", "_sigf", "_sign"})
SIGNATURE_ERROR_CODE = 9001
SIGNATURE_CAUSE = "signature verification failed"
REFUSAL_CODE = 1
RECEIVED_LIMIT = 100000
DEFAULT_MARKET_PRICE = 100   # fill price of auto-filled orders without a price

DEFAULT_ACCOUNTS = [
    {"branch_no": "6460", "account": "26", "account_type": "stock", "name": "測試帳戶"},
    {"branch_no": "6460", "account": "1234567", "account_type": "futopt", "name": "測試帳戶"},
]

# Product records per "lino" of GetNFOMacomExt: 1 futures, 2 options, 31/32 their night sessions.
DEFAULT_SYMBOLS = {
    "1": [
        {"txsy": "TXFD4", "symb": "FITXD4", "sptp": None, "orsy": None, "type": 1},
        {"txsy": "MXFD4", "symb": "FIMTXD4", "sptp": None, "orsy": None, "type": 1},
        {"txsy": "", "symb": "FITX", "sptp": None, "orsy": None, "type": 1},
    ],
    "2": [
        {"txsy": "TXO18000D4", "symb": "TXO18000D4", "sptp": 10, "orsy": "", "type": 2},
        {"txsy": "TXO18000P4", "symb": "TXO18000P4", "sptp": 10, "orsy": "", "type": 2},
    ],
    "31": [
        {"txsy": "TXFD4", "symb": "FITXD4", "sptp": None, "orsy": None, "type": 1},
    ],
    "32": [
        {"txsy": "TXO18000D4", "symb": "TXO18000D4", "sptp": 10, "orsy": "", "type": 2},
    ],
}

_decoder = json.JSONDecoder()


def dumps(value):
    return json.dumps(value, ensure_ascii=False, separators=(",", ":"))


def signed_text(value):
    """How one body value enters the signed text."""
    if isinstance(value, str):
        return value
    return json.dumps(value, ensure_ascii=False, separators=(",", ":"), sort_keys=True)


def split_frame(text):
    """The header and body values of one frame; whatever follows the body is ignored."""
    header, end = _decoder.raw_decode(text)
    while end < len(text) and text[end] in " \t\r\n":
        end += 1
    body, _ = _decoder.raw_decode(text, end)
    return header, body


def serial_text(cert):
    # Serials of more than 8 octets have no text form on the client side either.
    return str(cert.serial_number & 0xFFFFFFFFFFFFFFFF)


class Refusal(Exception):
    def __init__(self, cause, code=REFUSAL_CODE):
        super().__init__(cause)
        self.cause = cause
        self.code = code


class CommandError(Exception):
    pass


# ---------------------------------------------------------------- certificates

def _write_atomic(path, data):
    tmp = f"{path}.{os.getpid()}.tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def _key_pem(key):
    return key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                             serialization.NoEncryption())


def _now():
    return datetime.datetime.now(datetime.timezone.utc)


def ensure_server_pki(workdir, server_name=None):
    """The test CA and the server certificate, made once per work directory. With server_name the
    server certificate is for DNS:<server_name> only."""
    server = f"server-{server_name}" if server_name else "server"
    paths = {name: os.path.join(workdir, name) for name in ("ca.pem", "ca.key")}
    paths.update({f"server.{ext}": os.path.join(workdir, f"{server}.{ext}") for ext in ("pem", "key")})
    with open(os.path.join(workdir, ".pki.lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if os.path.exists(paths["ca.pem"]) and os.path.exists(paths["ca.key"]):
            ca_cert = x509.load_pem_x509_certificate(open(paths["ca.pem"], "rb").read())
            ca_key = serialization.load_pem_private_key(open(paths["ca.key"], "rb").read(), None)
        else:
            ca_key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
            name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "Fake Trading Service Test CA")])
            ca_cert = (x509.CertificateBuilder()
                       .subject_name(name).issuer_name(name)
                       .public_key(ca_key.public_key())
                       .serial_number(x509.random_serial_number())
                       .not_valid_before(_now() - datetime.timedelta(days=1))
                       .not_valid_after(_now() + datetime.timedelta(days=3650))
                       .add_extension(x509.BasicConstraints(ca=True, path_length=None), critical=True)
                       .add_extension(x509.KeyUsage(digital_signature=True, content_commitment=False,
                                                    key_encipherment=False, data_encipherment=False,
                                                    key_agreement=False, key_cert_sign=True, crl_sign=True,
                                                    encipher_only=False, decipher_only=False), critical=True)
                       .sign(ca_key, hashes.SHA256()))
            _write_atomic(paths["ca.key"], _key_pem(ca_key))
            _write_atomic(paths["ca.pem"], ca_cert.public_bytes(serialization.Encoding.PEM))
            for stale in glob.glob(os.path.join(workdir, "server*.*")):  # signed by the CA they replace
                os.remove(stale)
        if not (os.path.exists(paths["server.pem"]) and os.path.exists(paths["server.key"])):
            key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
            cert = (x509.CertificateBuilder()
                    .subject_name(x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, server_name or "localhost")]))
                    .issuer_name(ca_cert.subject)
                    .public_key(key.public_key())
                    .serial_number(x509.random_serial_number())
                    .not_valid_before(_now() - datetime.timedelta(days=1))
                    .not_valid_after(_now() + datetime.timedelta(days=825))
                    .add_extension(x509.SubjectAlternativeName(
                        [x509.DNSName(server_name)] if server_name else
                        [x509.DNSName("localhost"), x509.IPAddress(ipaddress.ip_address("127.0.0.1"))]),
                        critical=False)
                    .add_extension(x509.BasicConstraints(ca=False, path_length=None), critical=True)
                    .add_extension(x509.ExtendedKeyUsage([x509.oid.ExtendedKeyUsageOID.SERVER_AUTH]),
                                   critical=False)
                    .sign(ca_key, hashes.SHA256()))
            _write_atomic(paths["server.key"], _key_pem(key))
            _write_atomic(paths["server.pem"], cert.public_bytes(serialization.Encoding.PEM))
    return paths, ca_cert, ca_key


def issued_dir(workdir):
    """Where this process puts the certificates it issues; removed when it exits."""
    path = os.path.join(workdir, f"issued-{os.getpid()}")
    os.makedirs(path, exist_ok=True)
    return path


def issue_client_cert(workdir, ca_cert, ca_key, args):
    personal_id = _text_arg(args, "personal_id")
    password = args.get("password", personal_id)
    cn = args.get("cn", personal_id)
    serial = args.get("serial") or secrets.randbits(62) + 1
    if args.get("key", "rsa") == "ec":
        key = ec.generate_private_key(ec.SECP256R1())
    else:
        key = rsa.generate_private_key(public_exponent=65537, key_size=int(args.get("bits", 2048)))
    if args.get("not_after") is not None:
        not_after = datetime.datetime.fromtimestamp(int(args["not_after"]), datetime.timezone.utc)
    else:
        not_after = _now() + datetime.timedelta(days=int(args.get("days", 365)))
    not_before = min(_now(), not_after) - datetime.timedelta(days=30)
    subject = x509.Name([x509.NameAttribute(NameOID.COUNTRY_NAME, "TW"),
                         x509.NameAttribute(NameOID.ORGANIZATION_NAME, "Fake Trading Service"),
                         x509.NameAttribute(NameOID.COMMON_NAME, cn)])
    cert = (x509.CertificateBuilder()
            .subject_name(subject).issuer_name(ca_cert.subject)
            .public_key(key.public_key())
            .serial_number(int(serial))
            .not_valid_before(not_before).not_valid_after(not_after)
            .sign(ca_key, hashes.SHA256()))
    if args.get("legacy"):
        encryption = (serialization.PrivateFormat.PKCS12.encryption_builder()
                      .kdf_rounds(2048)
                      .key_cert_algorithm(pkcs12.PBES.PBESv1SHA1And3KeyTripleDESCBC)
                      .hmac_hash(hashes.SHA1())
                      .build(password.encode()))
    else:
        encryption = serialization.BestAvailableEncryption(password.encode())
    p12 = pkcs12.serialize_key_and_certificates(cn.encode(), key, cert, [ca_cert], encryption)
    name = os.path.basename(args.get("file") or f"{personal_id}-{cert.serial_number}.p12")
    path = os.path.join(issued_dir(workdir), name)
    _write_atomic(path, p12)
    return {"p12_path": path, "cert_pem": cert.public_bytes(serialization.Encoding.PEM).decode(),
            "serial_text": serial_text(cert)}


# ---------------------------------------------------------------- state

class User:
    def __init__(self, args):
        self.personal_id = _text_arg(args, "personal_id")
        self.password = _text_arg(args, "password")
        self.cert = None
        if args.get("cert_pem"):
            try:
                self.cert = x509.load_pem_x509_certificate(args["cert_pem"].encode())
            except ValueError as exc:
                raise CommandError(f"cert_pem: {exc}")
        self.serial = serial_text(self.cert) if self.cert else None
        self.dma_allowed = bool(args.get("dma_allowed", False))
        self.login_ip = args.get("login_ip", "127.0.0.1")
        self.auec = args.get("auec")
        self.auea = args.get("auea")
        self.auth_text = args.get("auth_text", f"FAKE-AUTH-{self.personal_id}")
        self.recover = list(args.get("recover", []))
        self.require_signature = bool(args.get("require_signature", True))
        self.auto_fill = bool(args.get("auto_fill", False))
        self.market_price = _price_arg(args.get("market_price", DEFAULT_MARKET_PRICE), "market_price")
        gauges = args.get("gauges") or {}
        if not isinstance(gauges, dict) or not all(isinstance(v, list) for v in gauges.values()):
            raise CommandError("gauges must map symbols to lists of gauge records")
        self.gauges = gauges
        refuse = args.get("refuse", {})
        if isinstance(refuse, list):
            refuse = {kind: None for kind in refuse}
        if not isinstance(refuse, dict):
            raise CommandError("refuse must be a list of kinds or an object")
        self.refuse = {}
        for kind, how in refuse.items():
            self.set_refusal(kind, how)
        accounts = args.get("accounts")
        self.accounts = [self._wire_account(a) for a in (DEFAULT_ACCOUNTS if accounts is None else accounts)]

    def _wire_account(self, entry):
        if "comp" in entry:
            return dict(entry)
        branch = str(entry.get("branch_no", "6460"))
        wire = {
            "comp": int(branch) if branch.isdigit() else branch,
            "ptid": entry.get("account", ""),
            "domn": 2 if entry.get("account_type") == "futopt" else 1,
            "mode": 0,
            "chmm_21": self.login_ip if self.dma_allowed else None,
            "chmm_30": None,
            "chst_25": 0,
            "name": entry.get("name", ""),
        }
        wire.update({k: v for k, v in entry.items() if k not in ("branch_no", "account", "account_type", "name")})
        return wire

    def set_refusal(self, kind, how):
        """how: a cause text, None (a default cause) or {"cause", "code", "times"}."""
        if not isinstance(how, dict):
            how = {"cause": how}
        cause = how.get("cause")
        times = how.get("times")
        if times is not None and int(times) <= 0:
            raise CommandError("times must be positive")
        self.refuse[kind] = {"cause": f"refused: {kind}" if cause is None else str(cause),
                             "code": _refusal_code(how.get("code", REFUSAL_CODE)),
                             "times": None if times is None else int(times)}

    def check_refusal(self, kind):
        entry = self.refuse.get(kind)
        if entry is None:
            return
        if entry["times"] is not None:
            entry["times"] -= 1
            if entry["times"] == 0:
                del self.refuse[kind]
        raise Refusal(entry["cause"], entry["code"])

    def personal_info(self):
        info = {"ptid": self.personal_id, "lmor": f"FAKE//{self.login_ip}", "ausq": 0}
        if self.auec is not None:
            info["auec"] = self.auec
        if self.auea is not None:
            info["auea"] = self.auea
        return info


class Connection:
    def __init__(self, number, ws):
        self.number = number
        self.ws = ws
        self.phase1_user = None
        self.user = None


class Script:
    def __init__(self, args):
        self.oprn = _text_arg(args, "oprn")
        self.intf = args.get("intf")
        self.match = dict(args.get("match") or {})
        self.reply = args.get("reply")
        self.times = args.get("times")
        self.delay = float(args.get("delay_ms") or 0) / 1000.0
        self.html = bool(args.get("html", False))
        self.no_reply = bool(args.get("no_reply", False))
        self.request_id = args.get("request_id")
        self.close = bool(args.get("close", False))
        if self.times is not None and int(self.times) <= 0:
            raise CommandError("times must be positive")
        if not (self.no_reply or self.close or self.html or isinstance(self.reply, (dict, list, str))):
            raise CommandError("script needs reply, html or no_reply")

    def matches(self, oprn, intf, body):
        if oprn != self.oprn or (self.intf is not None and intf != self.intf):
            return False
        if self.match and not isinstance(body, dict):
            return False
        return all(body.get(k, _MISSING) == v for k, v in self.match.items())


_MISSING = object()


def _refusal_code(value):
    code = int(value)
    if code == 0:
        raise CommandError("a refusal code must not be 0")
    return code


def _price_arg(value, name):
    """A positive decimal from a command argument (number or text)."""
    try:
        price = Decimal(str(value))
    except (InvalidOperation, ValueError):
        raise CommandError(f"{name} must be a number")
    if not price.is_finite() or price <= 0:
        raise CommandError(f"{name} must be positive")
    return price


def _text_arg(args, name):
    value = args.get(name)
    if not isinstance(value, str):
        raise CommandError(f"{name} must be a text")
    return value


class HttpStatus:
    """What websockets needs of a status: value and phrase, also for codes http.HTTPStatus lacks."""

    def __init__(self, value, phrase):
        self.value = value
        self.phrase = phrase


# ---------------------------------------------------------------- the service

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


def _accounts_block(user):
    return {"XPPPARTYS": user.accounts}


def handle_mfa_login(svc, conn, oprn, body):
    ptid = body.get("ptid")
    user = svc.users.get(ptid)
    if user is None:
        raise Refusal("user not found")
    if body.get("auca") == 100:
        user.check_refusal("phase2")
        if conn.phase1_user is not user:
            raise Refusal("phase 1 login required")
        if user.cert is None:
            raise Refusal("no certificate registered")
        if body.get("auin") != ptid or body.get("ause") != user.serial:
            raise Refusal(SIGNATURE_CAUSE, SIGNATURE_ERROR_CODE)
        error = verify_rsa_sha1(user.cert, body.get("auth"), ptid)
        if error:
            raise Refusal(SIGNATURE_CAUSE, SIGNATURE_ERROR_CODE)
        conn.user = user
    else:
        user.check_refusal("phase1")
        if body.get("auin") != user.password:
            raise Refusal("password incorrect")
        conn.phase1_user = user
    return ok_body(oprn, len(user.accounts), XPSAUTHN=user.personal_info(), XPPPARTYS=_accounts_block(user))


def handle_dma_login(svc, conn, oprn, body):
    user = svc.users.get(body.get("ptid"))
    if user is None:
        raise Refusal("user not found")
    user.check_refusal("dma")
    if body.get("auin") != user.password:
        raise Refusal("password incorrect")
    if not user.dma_allowed:
        raise Refusal("direct market access not allowed")
    conn.user = user
    return ok_body(oprn, len(user.accounts), XPSAUTHN=user.personal_info(), XPPPARTYS=_accounts_block(user))


def _logged_in(conn):
    if conn.user is None:
        raise Refusal("not logged in")
    return conn.user


def handle_token(svc, conn, oprn, body):
    user = _logged_in(conn)
    user.check_refusal("token")
    return ok_body(oprn, 1, XPSAUTHN={"ptid": user.personal_id, "auth": user.auth_text})


def handle_recover(svc, conn, oprn, body):
    user = _logged_in(conn)
    user.check_refusal("recover")
    return ok_body(oprn, len(user.recover), RECs={"RECs": user.recover})


def handle_symbols(svc, conn, oprn, body):
    user = _logged_in(conn)
    user.check_refusal("symbols")
    items = DEFAULT_SYMBOLS.get(body.get("lino"), [])
    return ok_body(oprn, len(items), NFOMACOMS={"NFOMACOMS": items})


# ---------------------------------------------------------------- stock trading
#
# Every stock account of a user has a book: its orders (kept as order-result wire records), its
# fills and its batches. Sequence, order and fill numbers come from counters of the service, so
# they are unique across users and accounts.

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
DATE_TEXT = re.compile(r"[0-9]{8}")

# Function types: "_oxtp" of order records and reports, "tttp" of their change steps.
NEW_ORDER, BATCH_NEW_ORDER, PRICE_CHANGE, QUANTITY_CHANGE, CANCELLATION, FILL = 0, 10, 15, 20, 30, 50
# Order status ("ttst"; "txst" keeps the first one). The fake's own convention; 4 is a failed item
# (clients fold 14, 24, ... into 4).
FAILED, WORKING, CANCELLED, PARTLY_FILLED, FILLED = 4, 10, 30, 40, 50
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
BATCH_LIMIT = 100


def today_text():
    return datetime.datetime.now().strftime("%Y%m%d")


def time_text():
    now = datetime.datetime.now()
    return now.strftime("%H%M%S") + f"{now.microsecond // 1000:03d}"


def notify_frame(code, body, topic=None):
    header = {"_c": "XCPNotify", "_t": topic or f"TASP.NOTIFY.{code}", "U": "fake"}
    return dumps(header) + dumps(body)


def _without_none(record):
    return {k: v for k, v in record.items() if v is not None}


def _wire_price(price):
    return None if price is None else float(price)


def _request_price(text, key):
    if not isinstance(text, str) or not PRICE_TEXT.fullmatch(text) or Decimal(text) <= 0:
        raise Refusal(f"invalid {key}: {text!r}")
    return Decimal(text)


def _date_arg(body, key, required=True):
    value = body.get(key)
    if value is None and not required:
        return None
    if not isinstance(value, str) or not DATE_TEXT.fullmatch(value):
        raise Refusal(f"invalid {key}: {value!r}")
    return value


def _in_dates(date, start, end, open_end):
    """A single date means that day, or that day on when open_end."""
    if end is not None:
        return start <= date <= end
    return date >= start if open_end else date == start


class BookedOrder:
    """One stock order of a book."""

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
        self.steps.append(_without_none(dict(tttp=function, tttm=now, **step)))

    def wire(self, details=False):
        record = _without_none(self.record)
        if details:
            record["XBFTXSTTS"] = {"XBFTXSTTS": [dict(step) for step in self.steps]}
        return record


class Batch:
    def __init__(self, record):
        self.record = record   # its entry in the batch list
        self.items = []        # BookedOrder, or the result record of an item that was refused


class Book:
    """The orders, fills and batches of one stock account."""

    def __init__(self, comp, sett):
        self.comp = comp       # the branch as the account list has it (a number when all digits)
        self.sett = sett
        self.orders = {}       # sequence number -> BookedOrder, in the order of placement
        self.fills = []
        self.batches = []


def _stock_book(svc, conn, body, kind):
    """The logged-in user and the book of the stock account named by "comp" and "sett"."""
    user = _logged_in(conn)
    user.check_refusal(kind)
    comp, sett = body.get("comp"), body.get("sett")
    for account in user.accounts:
        if (account.get("domn") == STOCK_DOMAIN and isinstance(comp, str)
                and str(account.get("comp")) == comp and account.get("ptid") == sett):
            key = (user.personal_id, comp, sett)
            if key not in svc.books:
                svc.books[key] = Book(account.get("comp"), sett)
            return user, svc.books[key]
    raise Refusal("no such stock account")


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
    record = order.record
    if not order.is_open():
        raise CommandError("the order is no longer open")
    if type(quantity) is not int or not 1 <= quantity <= record["txvs"]:
        raise CommandError(f"qty must be an integer from 1 to {record['txvs']}")
    order.filled_value += price * quantity
    record["txex"] += quantity
    record["txvs"] -= quantity
    record["txem"] = int(order.filled_value.quantize(Decimal(1), rounding=ROUND_HALF_UP))
    # a fill step holds amounts: the order's filled quantity and money, then this fill's
    order.change(FILL, ttov=record["txex"], ttor=record["txem"], ttva=quantity, ttra=float(price * quantity))
    fill = _without_none({
        "date": today_text(), "comp": book.comp, "sett": book.sett, "comm": record["comm"],
        "symb": record["symb"], "losh": record["losh"], "txtr": record["txtr"], "txse": record["txse"],
        "fxse": svc.next_number("fill"),
        "agpr": float((order.filled_value / record["txex"]).quantize(Decimal("0.0001"))),
        "agsh": quantity, "fxpr": float(price), "fxtm": record["tttm"], "clor": record.get("clor"),
    })
    book.fills.append(fill)
    return [(order.owner, notify_frame("XBFTXFIL", dict(fill, domn=STOCK_DOMAIN))), _order_report(order, FILL)]


def _stock_only(handler):
    """Futures/options requests ("domn" other than "1") keep the echo reply."""
    @functools.wraps(handler)
    def handle(svc, conn, oprn, body):
        if body.get("domn", "1") != "1":
            return ok_body(oprn, Echo=body)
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
BATCH_LIST, BATCH_DETAIL = "120", "100"


@_stock_only
def handle_order(svc, conn, oprn, body):
    _logged_in(conn)
    oxtp = body.get("_oxtp")
    if not isinstance(oxtp, str) or oxtp not in ORDER_ACTIONS:
        raise Refusal(f"unknown _oxtp: {oxtp!r}")
    kind, action, function = ORDER_ACTIONS[oxtp]
    user, book = _stock_book(svc, conn, body, kind)
    order, reports = action(svc, user, book, body, function)
    svc.outbox.extend(reports)
    return ok_body(oprn, 1, XBFTXORD=order.wire())


def _batch_items(body, keys):
    items, n = [], 1
    while any(f"{key}{n}" in body for key in keys):
        items.append({key: body[f"{key}{n}"] for key in keys if f"{key}{n}" in body})
        n += 1
    return items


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


@_stock_only
def handle_batch(svc, conn, oprn, body):
    oxtp = body.get("_oxtp")
    if oxtp == BATCH_LIST:
        return _batch_list(svc, conn, oprn, body)
    if oxtp == BATCH_DETAIL:
        return _batch_detail(svc, conn, oprn, body)
    _logged_in(conn)
    if not isinstance(oxtp, str) or oxtp not in BATCH_ACTIONS:
        raise Refusal(f"unknown _oxtp: {oxtp!r}")
    batch_kind, item_kind, action, function, keys = BATCH_ACTIONS[oxtp]
    user, book = _stock_book(svc, conn, body, batch_kind)
    items = _batch_items(body, keys)
    if not items:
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
            refused = _refused_item(svc, book, fields, function, refusal.cause)
            batch.items.append(refused)
            results.append(refused)
            continue
        batch.items.append(order)
        results.append(order.wire())
        svc.outbox.extend(reports)
    book.batches.append(batch)
    return ok_body(oprn, len(results), XBFTXORDS={"XBFTXORDS": results})


def _batch_list(svc, conn, oprn, body):
    _, book = _stock_book(svc, conn, body, "batch_lists")
    date = _date_arg(body, "date")
    batches = [dict(batch.record) for batch in book.batches if batch.record["date"] == date]
    return ok_body(oprn, len(batches), XBFTXORDS={"XBFTXORDS": batches})


def _batch_detail(svc, conn, oprn, body):
    _, book = _stock_book(svc, conn, body, "batch_detail")
    for batch in book.batches:
        if batch.record["txse"] == body.get("txse") and batch.record["date"] == body.get("date"):
            items = [item.wire() if isinstance(item, BookedOrder) else dict(item) for item in batch.items]
            return ok_body(oprn, len(items), XBFTXORDS={"XBFTXORDS": items})
    raise Refusal("batch not found")


@_stock_only
def handle_order_results(svc, conn, oprn, body):
    verb = body.get("_verb")
    history = type(verb) is int
    _, book = _stock_book(svc, conn, body, "order_history" if history else "order_results")
    start, end = _date_arg(body, "date"), _date_arg(body, "date1", required=False)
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
    start, end = _date_arg(body, "date"), _date_arg(body, "date1", required=False)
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


# One function per operation; later operations are added here.
HANDLERS = {
    ("AthMFAAUTHN", ""): handle_mfa_login,
    ("AthPWDAUTHN", ""): handle_dma_login,
    ("Ath3rdAUTHN", ""): handle_token,
    ("XCPRecover", ""): handle_recover,
    ("GetNFOMacomExt", "TAOBOConMgmt"): handle_symbols,
    ("SetXBFTXOrd", "ICPXBF"): handle_order,
    ("BatXBFTXOrd", "ICPXBF"): handle_batch,
    ("GetXBFTXOrd", "ICPXBF"): handle_order_results,
    ("GetXBFTXFIL", "ICPXBF"): handle_fills,
    ("RepXBIFSINS", "ICPXBI"): handle_quota,
}


def needs_signature(oprn, body):
    """Order-writing requests must be signed; the batch list and detail queries are not."""
    if oprn == "BatXBFTXOrd" and isinstance(body, dict) and body.get("_oxtp") in (BATCH_LIST, BATCH_DETAIL):
        return False
    return oprn in SIGNED_OPERATIONS


def verify_rsa_sha1(cert, signature_b64, text):
    """None when the signature is good, else the reason."""
    if not isinstance(signature_b64, str):
        return "signature is not a text"
    try:
        signature = base64.b64decode(signature_b64, validate=True)
    except ValueError:
        return "signature is not base64"
    key = cert.public_key()
    if not isinstance(key, rsa.RSAPublicKey):
        return "certificate key is not RSA"
    try:
        key.verify(signature, text.encode(), padding.PKCS1v15(), hashes.SHA1())
    except InvalidSignature:
        return "signature does not verify"
    return None


class Service:
    def __init__(self, verbose=False):
        self.verbose = verbose
        self.connections = {}
        self.total = 0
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
        self.books = {}                     # (personal ID, comp, sett) -> Book
        self.counters = {"seq": 0, "order": 0, "fill": 0}
        self.outbox = []                    # reports of the request being handled: (personal ID, frame)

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

    # ---- signatures

    def check_signature(self, conn, body):
        """(ok, reason): ok is None when the body carries no signature."""
        if not isinstance(body, dict) or ("_sigs" not in body and "_sign" not in body):
            return None, None
        sigs, sigf, sign = body.get("_sigs"), body.get("_sigf"), body.get("_sign")
        if not all(isinstance(v, str) for v in (sigs, sigf, sign)):
            return False, "_sigs, _sigf and _sign must all be texts"
        fields = sigf.split(",") if sigf else []
        expected = sorted(k for k in body if k not in SIGNATURE_KEYS)
        if fields != expected:
            return False, f"_sigf {sigf!r} does not list the body keys {','.join(expected)!r}"
        candidates = [u for u in [conn.user] if u is not None and u.serial == sigs]
        candidates += [u for u in self.users.values() if u.serial == sigs and u is not conn.user]
        if not candidates:
            return False, f"no registered certificate has serial {sigs}"
        text = ",".join(signed_text(body[k]) for k in fields)
        reason = verify_rsa_sha1(candidates[0].cert, sign, text)
        return (reason is None), reason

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
        signature_ok, reason = self.check_signature(conn, body)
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
        if script is not None:
            await self.run_script(conn, script, request_id, oprn)
            return
        handler = HANDLERS.get((oprn, intf))
        self.outbox = []
        try:
            if handler is None:
                reply = ok_body(oprn, Echo=body)
            else:
                reply = handler(self, conn, oprn, body if isinstance(body, dict) else {})
        except Refusal as refusal:
            reply = refusal_body(oprn, refusal.code, refusal.cause)
            self.outbox = []
        reports, self.outbox = self.outbox, []
        await self.send(conn, self.reply_frame(request_id, oprn, reply))
        await self.deliver(reports)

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
        if script.delay > 0:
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

    # ---- control commands

    async def cmd_add_user(self, args):
        user = User(args)
        self.users[user.personal_id] = user
        return {"serial_text": user.serial}

    async def cmd_issue_cert(self, args):
        return issue_client_cert(self.workdir, self.ca_cert, self.ca_key, args)

    async def cmd_script(self, args):
        self.scripts.append(Script(args))
        return {}

    async def cmd_push(self, args):
        count = int(args.get("count", 1))
        seq_key = args.get("seq_key")
        if "frame" in args:
            frames = [_text_arg(args, "frame")] * count
        else:
            code = _text_arg(args, "topic_code")
            topic = args.get("topic")
            body = args.get("body", {})
            if seq_key:
                frames = [notify_frame(code, dict(body, **{seq_key: str(i)}), topic) for i in range(count)]
            else:
                frames = [notify_frame(code, body, topic)] * count
        conns = list(self.connections.values())
        for conn in conns:
            try:
                for frame in frames:
                    await conn.ws.send(frame)
            except websockets.ConnectionClosed:
                pass
        return {"connections": len(conns)}

    async def cmd_fill(self, args):
        order, book = self.find_order(args)
        price = args.get("price")
        if price is None:
            owner = self.users.get(order.owner)
            price = order.price or (owner.market_price if owner else DEFAULT_MARKET_PRICE)
        reports = _fill(self, book, order, args.get("qty", order.record["txvs"]), _price_arg(price, "price"))
        await self.deliver(reports)
        return {"order": order.wire(), "fill": book.fills[-1]}

    def find_order(self, args):
        """The booked order named by "order_no" or "seq_no", and its book."""
        key, value = ("comm", args["order_no"]) if "order_no" in args else ("txse", args.get("seq_no"))
        if not isinstance(value, str):
            raise CommandError("order_no or seq_no must be a text")
        for book in self.books.values():
            for order in book.orders.values():
                if order.record[key] == value:
                    return order, book
        raise CommandError(f"no order with {key} {value!r}")

    async def cmd_refuse(self, args):
        user = self.users.get(_text_arg(args, "personal_id"))
        if user is None:
            raise CommandError("no such user")
        kind = _text_arg(args, "kind")
        if args.get("clear"):
            user.refuse.pop(kind, None)
        else:
            user.set_refusal(kind, {key: args[key] for key in ("cause", "code", "times") if key in args})
        return {}

    async def cmd_fault(self, args):
        mode = args.get("mode")
        conns = list(self.connections.values())
        if mode == "close":
            if conns:
                await asyncio.wait([asyncio.ensure_future(c.ws.close()) for c in conns], timeout=2)
        elif mode == "drop":
            for conn in conns:
                conn.ws.transport.abort()
        elif mode == "no_pong":
            self.no_pong = True
        elif mode == "ignore_close":
            self.ignore_close = True
        elif mode == "clear":
            self.no_pong = self.ignore_close = False
        else:
            raise CommandError(f"unknown fault mode {mode!r}")
        return {"connections": len(conns)}

    async def cmd_send_raw(self, args):
        conns = list(self.connections.values())
        for conn in conns:
            ws = conn.ws
            try:
                if "text" in args:
                    await ws.send(_text_arg(args, "text"))
                elif "binary" in args:
                    await ws.send(base64.b64decode(args["binary"]))
                elif "size" in args:
                    await ws.send("x" * int(args["size"]))
                elif "text_bytes" in args:
                    await ws.write_frame(True, Opcode.TEXT, base64.b64decode(args["text_bytes"]))
                elif "raw" in args:
                    ws.transport.write(base64.b64decode(args["raw"]))
                elif "ping" in args:
                    await ws.ping(_text_arg(args, "ping"))
                else:
                    raise CommandError("send_raw needs text, binary, size, text_bytes, raw or ping")
            except websockets.ConnectionClosed:
                pass
        return {"connections": len(conns)}

    async def cmd_handshake_reply(self, args):
        status = int(args.get("status", 0))
        if not 100 <= status <= 999:
            raise CommandError("status must be an HTTP status code")
        times = args.get("times")
        self.handshake_replies.append({"status": status, "headers": dict(args.get("headers") or {}),
                                       "body": args.get("body", ""), "reason": args.get("reason"),
                                       "times": None if times is None else int(times)})
        return {}

    async def cmd_received(self, args):
        frames = list(self.received)
        if args.get("clear"):
            self.received.clear()
        return {"frames": frames}

    async def cmd_connections(self, args):
        return {"count": len(self.connections), "total": self.total, "handshakes": self.handshakes}

    async def cmd_pings(self, args):
        return {"count": self.pings}

    async def cmd_reset(self, args):
        conns = list(self.connections.values())
        self.reset_state()
        if conns:
            await asyncio.wait([asyncio.ensure_future(c.ws.close()) for c in conns], timeout=2)
            for conn in conns:
                if not conn.ws.closed:
                    conn.ws.transport.abort()
        return {}

    # ---- WebSocket side

    def early_response(self, path, headers):
        self.handshakes.append({"path": path, "headers": [list(item) for item in headers.raw_items()]})
        if not self.handshake_replies:
            return None
        reply = self.handshake_replies[0]
        if reply["times"] is not None:
            reply["times"] -= 1
            if reply["times"] <= 0:
                self.handshake_replies.pop(0)
        try:
            phrase = http.HTTPStatus(reply["status"]).phrase
        except ValueError:
            phrase = ""
        if reply["reason"] is not None:
            phrase = reply["reason"]
        body = reply["body"].encode() if isinstance(reply["body"], str) else b""
        return HttpStatus(reply["status"], phrase), list(reply["headers"].items()), body

    async def serve(self, ws, path=None):
        self.total += 1
        conn = Connection(self.total, ws)
        self.connections[conn.number] = conn
        self.log(f"[{conn.number}] open {path}")
        try:
            async for message in ws:
                if isinstance(message, bytes):
                    message = message.decode("utf-8", "replace")
                try:
                    await self.on_frame(conn, message)
                except websockets.ConnectionClosed:
                    raise
                except Exception as exc:  # a fault of the fake must not look like a dead service
                    print(f"fake_service: frame handling failed: {exc!r}", file=sys.stderr, flush=True)
        except websockets.ConnectionClosed:
            pass
        finally:
            self.connections.pop(conn.number, None)
            self.log(f"[{conn.number}] closed")


def make_protocol(svc):
    class Protocol(WebSocketServerProtocol):
        async def process_request(self, path, request_headers):
            return svc.early_response(path, request_headers)

        async def read_frame(self, max_size):
            while True:
                frame = await super().read_frame(max_size)
                if frame.opcode == Opcode.PING:
                    svc.pings += 1
                if not (frame.opcode == Opcode.CLOSE and svc.ignore_close):
                    return frame

        async def pong(self, data=b""):
            if not svc.no_pong:
                await super().pong(data)

    return Protocol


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
                command = getattr(svc, f"cmd_{name}", None) if isinstance(name, str) else None
                if command is None:
                    raise CommandError(f"unknown command {name!r}")
                reply = {"ok": True}
                reply.update(await command(request))
            except Exception as exc:  # a bad command must not end the control connection
                reply = {"ok": False, "error": str(exc) if isinstance(exc, CommandError)
                         else f"{type(exc).__name__}: {exc}"}
            writer.write(dumps(reply).encode() + b"\n")
            await writer.drain()
    except (ConnectionError, asyncio.IncompleteReadError):
        pass
    finally:
        writer.close()


def watch_stdin(loop, stop):
    def run():
        try:
            while os.read(0, 65536):
                pass
        except OSError:
            pass
        loop.call_soon_threadsafe(stop.set)
    threading.Thread(target=run, daemon=True).start()


async def main_async(args):
    created = args.workdir is None
    workdir = os.path.abspath(args.workdir or tempfile.mkdtemp(prefix="fake_service_"))
    os.makedirs(workdir, exist_ok=True)
    paths, ca_cert, ca_key = ensure_server_pki(workdir, args.server_name)

    svc = Service(verbose=args.verbose)
    svc.workdir, svc.ca_cert, svc.ca_key = workdir, ca_cert, ca_key

    tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    tls.load_cert_chain(paths["server.pem"], paths["server.key"])

    loop = asyncio.get_running_loop()
    stop = asyncio.Event()
    for sig in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(sig, stop.set)
    if not args.ignore_stdin:
        watch_stdin(loop, stop)

    ws_server = await websockets.serve(
        svc.serve, "127.0.0.1", args.port, ssl=tls, compression=None,
        create_protocol=make_protocol(svc), ping_interval=None, ping_timeout=None,
        close_timeout=2, max_size=2**26, max_queue=None)
    control_server = await asyncio.start_server(
        lambda r, w: control_client(svc, r, w), "127.0.0.1", 0, limit=2**26)
    port = ws_server.sockets[0].getsockname()[1]
    control_port = control_server.sockets[0].getsockname()[1]
    print(dumps({"url": f"wss://localhost:{port}{WS_PATH}", "port": port, "control_port": control_port,
                 "ca_file": paths["ca.pem"], "workdir": workdir}), flush=True)

    await stop.wait()
    control_server.close()
    for conn in list(svc.connections.values()):
        conn.ws.transport.abort()
    ws_server.close()
    shutil.rmtree(workdir if created else os.path.join(workdir, f"issued-{os.getpid()}"), ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description="Fake trading service (see the module docstring).")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--workdir")
    parser.add_argument("--verbose", action="store_true", help="log every frame to stderr")
    parser.add_argument("--server-name", help="the only name the server certificate is valid for")
    parser.add_argument("--ignore-stdin", action="store_true", help="do not exit when stdin closes")
    asyncio.run(main_async(parser.parse_args()))


if __name__ == "__main__":
    main()
