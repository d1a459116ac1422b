#!/usr/bin/python3
"""A fake of the trading service, for the tests, the benchmarks and the demo.

It speaks the service's protocol over one TLS WebSocket per client: every
frame is a header JSON object immediately followed by a body JSON object.

    fake_service.py [--port 0] [--workdir DIR] [--verbose] [--ignore-stdin]

It listens on 127.0.0.1 only (any path is accepted), with a server
certificate for DNS:localhost and IP:127.0.0.1 signed by a test CA; both are
made in the work directory (a temporary one when none is given) unless they
are already there. A second, plain TCP port on 127.0.0.1 takes control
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
Any other operation gets a success reply that echoes the request body under
the key "Echo" (transport tests and benchmarks use that).

Signatures: a request carrying "_sigs" and "_sign" is verified: "_sigf" must
list exactly the other body keys in ascending order, "_sigs" must be the
serial text of a registered certificate (the logged-in user's first), and
"_sign" must be the signature over the values of those keys joined by ","
(texts as they are, other values as compact JSON with sorted keys). A failed
check, or a missing signature on "SetXBFTXOrd", "BatXBFTXOrd" or
"AtxXBFTXORD" (unless the logged-in user has "require_signature": false),
gives a refusal with code 9001 and cause "signature verification failed".

Control protocol
----------------
One JSON object per line, {"cmd": NAME, ...arguments}; one reply line each,
{"ok": true, ...} or {"ok": false, "error": "..."}. Commands:

  add_user      personal_id, password, cert_pem (optional), accounts (list;
                default one stock and one futopt account), dma_allowed (false),
                login_ip ("127.0.0.1"; lmor is "FAKE//<login_ip>"),
                auec / auea (login notice texts, optional), auth_text
                (Ath3rdAUTHN text), recover (list of wire records for
                XCPRecover), require_signature (true), refuse ({kind: cause}
                or [kinds]; kinds: phase1, phase2, dma, token, recover,
                symbols). An account is either in wire form (has "comp") or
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
                answer), request_id (answer with this _requestID instead).
                Scripts win over built-in operations; the oldest matching
                script is used first.
  push          frame (raw text) or topic_code + body (+ topic, the whole
                "_t"), count (default 1), seq_key (body key that gets the push
                index as text); sent to every open connection as fast as
                possible; the reply comes when all are written.
  fault         mode: "close" (close frame to every connection), "drop" (cut
                every TCP connection without closing), "no_pong" (ignore pings
                on current and new connections), "clear" (answer pings again).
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
import datetime
import fcntl
import http
import ipaddress
import json
import os
import secrets
import shutil
import signal
import ssl
import sys
import tempfile
import threading
from collections import deque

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


def ensure_server_pki(workdir):
    """The test CA and the server certificate, made once per work directory."""
    paths = {name: os.path.join(workdir, name) for name in ("ca.pem", "ca.key", "server.pem", "server.key")}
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
            for stale in ("server.pem", "server.key"):
                if os.path.exists(paths[stale]):
                    os.remove(paths[stale])
        if not (os.path.exists(paths["server.pem"]) and os.path.exists(paths["server.key"])):
            key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
            cert = (x509.CertificateBuilder()
                    .subject_name(x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "localhost")]))
                    .issuer_name(ca_cert.subject)
                    .public_key(key.public_key())
                    .serial_number(x509.random_serial_number())
                    .not_valid_before(_now() - datetime.timedelta(days=1))
                    .not_valid_after(_now() + datetime.timedelta(days=825))
                    .add_extension(x509.SubjectAlternativeName([
                        x509.DNSName("localhost"),
                        x509.IPAddress(ipaddress.ip_address("127.0.0.1"))]), critical=False)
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
        refuse = args.get("refuse", {})
        if isinstance(refuse, list):
            refuse = {kind: f"refused: {kind}" for kind in refuse}
        self.refuse = dict(refuse)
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

    def check_refusal(self, kind):
        if kind in self.refuse:
            raise Refusal(self.refuse[kind])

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
        if self.times is not None and int(self.times) <= 0:
            raise CommandError("times must be positive")
        if not (self.no_reply or self.html or isinstance(self.reply, (dict, list, str))):
            raise CommandError("script needs reply, html or no_reply")

    def matches(self, oprn, intf, body):
        if oprn != self.oprn or (self.intf is not None and intf != self.intf):
            return False
        if self.match and not isinstance(body, dict):
            return False
        return all(body.get(k, _MISSING) == v for k, v in self.match.items())


_MISSING = object()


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
    now = datetime.datetime.now()
    block = {"date": now.strftime("%Y%m%d"), "time": now.strftime("%H%M%S") + f"{now.microsecond // 1000:03d}",
             "code": code, "count": count}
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


# One function per operation; later operations are added here.
HANDLERS = {
    ("AthMFAAUTHN", ""): handle_mfa_login,
    ("AthPWDAUTHN", ""): handle_dma_login,
    ("Ath3rdAUTHN", ""): handle_token,
    ("XCPRecover", ""): handle_recover,
    ("GetNFOMacomExt", "TAOBOConMgmt"): handle_symbols,
}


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
        self.pings = 0
        self.handshakes = []
        self.handshake_replies = []

    def log(self, text):
        if self.verbose:
            print(text, file=sys.stderr, flush=True)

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
        if signature_ok is False or (signature_ok is None and oprn in SIGNED_OPERATIONS
                                     and (conn.user is None or conn.user.require_signature)):
            await self.send(conn, self.reply_frame(request_id, oprn,
                                                   refusal_body(oprn, SIGNATURE_ERROR_CODE, SIGNATURE_CAUSE)))
            return
        script = self.find_script(oprn, intf, body)
        if script is not None:
            await self.run_script(conn, script, request_id, oprn)
            return
        handler = HANDLERS.get((oprn, intf))
        try:
            if handler is None:
                reply = ok_body(oprn, Echo=body)
            else:
                reply = handler(self, conn, oprn, body if isinstance(body, dict) else {})
        except Refusal as refusal:
            reply = refusal_body(oprn, refusal.code, refusal.cause)
        await self.send(conn, self.reply_frame(request_id, oprn, reply))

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
            header = dumps({"_c": "XCPNotify", "_t": args.get("topic", f"TASP.NOTIFY.{code}"), "U": "fake"})
            body = args.get("body", {})
            if seq_key:
                frames = []
                for i in range(count):
                    body = dict(body)
                    body[seq_key] = str(i)
                    frames.append(header + dumps(body))
            else:
                frames = [header + dumps(body)] * count
        conns = list(self.connections.values())
        for conn in conns:
            try:
                for frame in frames:
                    await conn.ws.send(frame)
            except websockets.ConnectionClosed:
                pass
        return {"connections": len(conns)}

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
        elif mode == "clear":
            self.no_pong = False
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
            frame = await super().read_frame(max_size)
            if frame.opcode == Opcode.PING:
                svc.pings += 1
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
    paths, ca_cert, ca_key = ensure_server_pki(workdir)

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
    parser.add_argument("--ignore-stdin", action="store_true", help="do not exit when stdin closes")
    asyncio.run(main_async(parser.parse_args()))


if __name__ == "__main__":
    main()
