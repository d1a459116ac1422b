"""The fake trading service itself, driven by a plain websockets client."""

import asyncio
import base64
import datetime
import json
import socket
import sys

import pytest
import websockets
from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import padding, rsa
from cryptography.hazmat.primitives.serialization import pkcs12
from cryptography.x509.oid import NameOID

from control import LONG_WAIT, FakeService, FakeServiceError, reply_body

_decoder = json.JSONDecoder()

# Debian's cryptography has OpenSSL bindings (its _cffi_backend) for Debian's own interpreter only,
# the one the service always runs on. Without them this process can neither sign nor open a
# PKCS#12 file, and the tests that do are skipped.
try:
    import cryptography.hazmat.bindings.openssl.binding  # noqa: F401
    NO_OPENSSL_BINDINGS = None
except ModuleNotFoundError as missing:
    if missing.name != "_cffi_backend":
        raise
    NO_OPENSSL_BINDINGS = f"Debian's cryptography has no OpenSSL bindings for Python {sys.version.split()[0]}"
needs_openssl_bindings = pytest.mark.skipif(NO_OPENSSL_BINDINGS is not None, reason=str(NO_OPENSSL_BINDINGS))


def split(frame):
    header, end = _decoder.raw_decode(frame)
    body, _ = _decoder.raw_decode(frame, len(frame) - len(frame[end:].lstrip()))
    return header, body


def run(coro):
    # A guard against a hang, longer than the waits inside, so that these fail with their own message.
    return asyncio.run(asyncio.wait_for(coro, 3 * LONG_WAIT))


def connect(svc):
    return websockets.connect(svc.url, ssl=svc.ssl_context(), compression=None, ping_interval=None)


async def call(ws, oprn, body, rid="1", intf=None):
    header = {"_oprn": oprn, "_requestID": rid}
    if intf:
        header["_intf"] = intf
    await ws.send(json.dumps(header, separators=(",", ":")) + json.dumps(body, separators=(",", ":")))
    return split(await ws.recv())


def status(body):
    return body["TAStatus"]["code"], body["TAStatus"].get("cause")


@pytest.fixture(scope="module")
def client_identity():
    """An RSA key and a self-signed certificate whose CN is the personal ID."""
    if NO_OPENSSL_BINDINGS:
        pytest.skip(NO_OPENSSL_BINDINGS)
    key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
    name = x509.Name([x509.NameAttribute(NameOID.COUNTRY_NAME, "TW"),
                      x509.NameAttribute(NameOID.COMMON_NAME, "A123456789")])
    now = datetime.datetime.now(datetime.timezone.utc)
    cert = (x509.CertificateBuilder().subject_name(name).issuer_name(name).public_key(key.public_key())
            .serial_number(4660).not_valid_before(now - datetime.timedelta(days=1))
            .not_valid_after(now + datetime.timedelta(days=30)).sign(key, hashes.SHA256()))
    return key, cert.public_bytes(serialization.Encoding.PEM).decode()


def sign_text(key, text):
    return base64.b64encode(key.sign(text.encode(), padding.PKCS1v15(), hashes.SHA1())).decode()


def signed(body, key, serial="4660"):
    keys = sorted(body)
    values = [v if isinstance(v, str) else json.dumps(v, separators=(",", ":"), sort_keys=True, ensure_ascii=False)
              for v in (body[k] for k in keys)]
    return dict(body, _sigs=serial, _sigf=",".join(keys), _sign=sign_text(key, ",".join(values)))


def login_bodies(key, pid="A123456789", password="pw"):
    phase1 = {"_clid": "Grelm_Py_API,2.0.1", "_json": 1, "auca": 0, "auin": password, "auno": 0,
              "clerk": "32800", "domn": 0, "mode": 0, "ptid": pid}
    phase2 = {"_json": 1, "auca": 100, "auin": pid, "auno": 0, "ause": "4660", "auth": sign_text(key, pid),
              "clerk": "32800", "domn": 0, "mode": 0, "ptid": pid}
    return phase1, phase2


# ---------------------------------------------------------------- framing and echo

def test_echo_round_trip_keeps_request_id_and_body(fake_service):
    async def go():
        async with connect(fake_service) as ws:
            await ws.send('{"_intf":"ICPXBF","_oprn":"Anything","_requestID":"1234"} \n{"x":"中文","n":[1,2]}')
            header, body = split(await ws.recv())
            assert header["_requestID"] == "1234" and header["Z"] == 0 and header["_code"] == 0
            assert header["_oprn"] == "Anything"
            assert body["TASystem"] == {"oprn": "Anything"}
            assert status(body) == (0, None)
            assert body["Echo"] == {"x": "中文", "n": [1, 2]}
    run(go())
    (frame,) = fake_service.received()
    assert frame["header"]["_intf"] == "ICPXBF" and frame["body"]["x"] == "中文"
    assert frame["signature_ok"] is None
    assert fake_service.received(clear=True) and fake_service.received() == []


def test_handshake_is_recorded_with_path(fake_service):
    async def go():
        async with websockets.connect(fake_service.url.replace("/TASP/XCPXWS", "/other?q=1"),
                                      ssl=fake_service.ssl_context(), compression=None):
            assert fake_service.connections() == 1
    run(go())
    assert fake_service.wait_for(lambda: fake_service.connections() == 0)
    assert fake_service.handshakes()[-1]["path"] == "/other?q=1"


def test_unreadable_frame_is_recorded_and_connection_survives(fake_service):
    async def go():
        async with connect(fake_service) as ws:
            await ws.send('{"_oprn":"X","_requestID":"1"}')  # header only
            _, body = await call(ws, "Ping", {}, rid="2")
            assert body["Echo"] == {}
            await ws.send('{"_oprn":["odd"],"_requestID":"3"}[1]')  # odd header value, array body
            header, body = split(await ws.recv())
            assert header["_requestID"] == "3" and body["Echo"] == [1]
    run(go())
    first = fake_service.received()[0]
    assert first["header"] is None and "error" in first


# ---------------------------------------------------------------- logins

def test_certificate_login_both_phases(fake_service, client_identity):
    key, cert_pem = client_identity
    fake_service.add_user("A123456789", "pw", cert_pem=cert_pem,
                          accounts=[{"branch_no": "6460", "account": "26", "account_type": "stock", "name": "王"}],
                          auec="A01")
    phase1, phase2 = login_bodies(key)

    async def go():
        async with connect(fake_service) as ws:
            _, body = await call(ws, "AthMFAAUTHN", phase2, rid="0")
            assert status(body) == (1, "phase 1 login required")
            _, body = await call(ws, "AthMFAAUTHN", dict(phase1, auin="wrong"), rid="1")
            assert status(body) == (1, "password incorrect")
            _, body = await call(ws, "Ath3rdAUTHN", {"_json": 1, "auau": "GRELM"}, rid="2")
            assert status(body) == (1, "not logged in")
            _, body = await call(ws, "AthMFAAUTHN", phase1, rid="3")
            assert status(body)[0] == 0
            assert body["XPSAUTHN"] == {"ptid": "A123456789", "lmor": "FAKE//127.0.0.1", "ausq": 0, "auec": "A01"}
            _, body = await call(ws, "AthMFAAUTHN", dict(phase2, auth=sign_text(key, "other")), rid="4")
            assert status(body) == (9001, "signature verification failed")
            _, body = await call(ws, "AthMFAAUTHN", phase2, rid="5")
            assert status(body)[0] == 0
            assert body["XPPPARTYS"]["XPPPARTYS"] == [
                {"comp": 6460, "ptid": "26", "domn": 1, "mode": 0, "chmm_21": None, "chmm_30": None,
                 "chst_25": 0, "name": "王"}]
            _, body = await call(ws, "Ath3rdAUTHN", {"_json": 1, "auau": "GRELM"}, rid="6")
            assert body["XPSAUTHN"]["auth"] == "FAKE-AUTH-A123456789"
    run(go())


def test_password_only_login_and_queries_after_it(fake_service):
    fake_service.add_user("B1", "pw", dma_allowed=True, login_ip="10.0.0.7",
                          recover=[{"ptid": "26", "comp": 6460, "domn": 1, "mode": 0, "subj": "XBFTXORD",
                                    "count": 3}])
    fake_service.add_user("C1", "pw")
    dma = {"_clid": "Grelm_Py_API,2.0.1", "_json": 1, "auin": "pw", "auno": 0, "clerk": "32801"}

    async def go():
        async with connect(fake_service) as ws:
            _, body = await call(ws, "XCPRecover", {"_json": 1}, rid="0")
            assert status(body) == (1, "not logged in")
            _, body = await call(ws, "AthPWDAUTHN", dict(dma, ptid="C1"), rid="1")
            assert status(body) == (1, "direct market access not allowed")
            _, body = await call(ws, "AthPWDAUTHN", dict(dma, ptid="B1"), rid="2")
            assert status(body)[0] == 0 and body["XPSAUTHN"]["lmor"].endswith("//10.0.0.7")
            assert {a["domn"]: a["chmm_21"] for a in body["XPPPARTYS"]["XPPPARTYS"]} == {1: "10.0.0.7",
                                                                                          2: "10.0.0.7"}
            _, body = await call(ws, "XCPRecover", {"_json": 1}, rid="3")
            assert body["RECs"]["RECs"][0]["count"] == 3
            _, body = await call(ws, "GetNFOMacomExt", {"_json": 1, "lino": "31", "mark": "TAIMEX"},
                                 rid="4", intf="TAOBOConMgmt")
            assert body["NFOMACOMS"]["NFOMACOMS"] and status(body)[0] == 0
    run(go())


def test_refusal_kinds_of_a_user(fake_service):
    fake_service.add_user("D1", "pw", dma_allowed=True, refuse={"dma": "帳號停用"})

    async def go():
        async with connect(fake_service) as ws:
            _, body = await call(ws, "AthPWDAUTHN", {"ptid": "D1", "auin": "pw"})
            assert status(body) == (1, "帳號停用")
    run(go())


# ---------------------------------------------------------------- signatures

def test_signature_of_the_documented_example(fake_service, client_identity):
    key, cert_pem = client_identity
    fake_service.add_user("A123456789", "pw", cert_pem=cert_pem)
    # Texts stand bare, other values as compact JSON; keys in ascending order.
    body = {"b": 1, "a": "x y", "c": [1, 2]}
    body.update(_sigs="4660", _sigf="a,b,c", _sign=sign_text(key, "x y,1,[1,2]"))

    async def go():
        async with connect(fake_service) as ws:
            _, reply = await call(ws, "SetXBFTXOrd", body, intf="ICPXBF")
            assert status(reply) == (1, "not logged in")     # past the signature, at the order handler
    run(go())
    assert fake_service.received()[0]["signature_ok"] is True


@pytest.mark.parametrize("change, accepted", [
    (lambda b, key: signed(b, key), True),
    (lambda b, key: b, False),                                               # not signed at all
    (lambda b, key: dict(signed(b, key), qty=2), False),                    # key added after signing
    (lambda b, key: dict(signed(b, key), symb="2330"), False),              # value changed
    (lambda b, key: dict(signed(b, key), _sigs="999"), False),              # unknown serial
    (lambda b, key: dict(signed(b, key), _sign="%%%"), False),              # not base64
    (lambda b, key: dict(signed(b, key), _sigf="comp,symb"), False),        # field list misses keys
])
@pytest.mark.parametrize("oprn", ["SetXBFTXOrd", "BatXBFTXOrd", "AtxXBFTXORD"])
def test_signed_operations(fake_service, client_identity, oprn, change, accepted):
    key, cert_pem = client_identity
    fake_service.add_user("A123456789", "pw", cert_pem=cert_pem)
    body = {"_json": 1, "comp": "6460", "nest": {"z": 1, "a": "文"}, "price": 41.2, "qty": 1, "symb": "1101"}

    async def go():
        async with connect(fake_service) as ws:
            _, reply = await call(ws, oprn, change(body, key))
            return status(reply)
    code, cause = run(go())
    assert (code == 0) == accepted
    if not accepted:
        assert (code, cause) == (9001, "signature verification failed")


def test_unsigned_order_of_user_without_signature_requirement(fake_service):
    fake_service.add_user("B1", "pw", dma_allowed=True, require_signature=False)

    async def go():
        async with connect(fake_service) as ws:
            _, body = await call(ws, "SetXBFTXOrd", {"qty": 1})
            assert status(body) == (9001, "signature verification failed")
            await call(ws, "AthPWDAUTHN", {"ptid": "B1", "auin": "pw"})
            _, body = await call(ws, "SetXBFTXOrd", {"qty": 1})
            assert status(body)[0] == 0
    run(go())


# ---------------------------------------------------------------- scripts

def test_scripts(fake_service):
    fake_service.script("GetXBFTXOrd", reply_body("GetXBFTXOrd", code=7, cause="查無資料"), times=1)
    fake_service.script("Q", reply_body("Q", count=9), match={"lino": "2"})
    fake_service.script("R", '{"_requestID":"$requestID","Z":0,"_code":0}  {"raw":true}')
    fake_service.script("H", html=True)
    fake_service.script("N", no_reply=True)
    fake_service.script("U", reply_body("U"), request_id="999")
    fake_service.script("AthPWDAUTHN", reply_body("AthPWDAUTHN", code=5, cause="scripted"))

    async def go():
        async with connect(fake_service) as ws:
            assert status((await call(ws, "GetXBFTXOrd", {}, rid="1"))[1]) == (7, "查無資料")
            assert "Echo" in (await call(ws, "GetXBFTXOrd", {}, rid="2"))[1]          # used up
            assert (await call(ws, "Q", {"lino": "2"}))[1]["TAStatus"]["count"] == 9
            assert "Echo" in (await call(ws, "Q", {"lino": "1"}))[1]                 # no match
            header, body = await call(ws, "R", {}, rid="77")
            assert header["_requestID"] == "77" and body == {"raw": True}
            await ws.send('{"_oprn":"H","_requestID":"5"}{}')
            text = await ws.recv()
            header, end = _decoder.raw_decode(text)
            assert header["Content-Type"] == "text/html" and text[end:].startswith("<html>")
            await ws.send('{"_oprn":"N","_requestID":"6"}{}')
            header, _ = await call(ws, "U", {}, rid="7")
            assert header["_requestID"] == "999"                                     # N never answered
            assert status((await call(ws, "AthPWDAUTHN", {}))[1]) == (5, "scripted")
    run(go())


def test_delayed_script_lets_later_requests_pass(fake_service):
    # Long enough for the later request to pass on a busy machine.
    fake_service.script("Slow", reply_body("Slow"), delay_ms=3000)

    async def go():
        async with connect(fake_service) as ws:
            await ws.send('{"_oprn":"Slow","_requestID":"1"}{}')
            await ws.send('{"_oprn":"Fast","_requestID":"2"}{}')
            order = [split(await ws.recv())[0]["_requestID"] for _ in range(2)]
            assert order == ["2", "1"]
    run(go())


# ---------------------------------------------------------------- pushes

def test_push_many_in_order_to_every_connection(fake_service):
    async def go():
        async with connect(fake_service) as a, connect(fake_service) as b:
            reply = await asyncio.to_thread(fake_service.push, "XBFTXORD", {"_oxtp": 0, "domn": 1}, count=500,
                                            seq_key="txse")
            assert reply["connections"] == 2
            for ws in (a, b):
                frames = [split(await ws.recv()) for _ in range(500)]
                assert frames[0][0] == {"_c": "XCPNotify", "_t": "TASP.NOTIFY.XBFTXORD", "U": "fake"}
                assert [body["txse"] for _, body in frames] == [str(i) for i in range(500)]
            await asyncio.to_thread(fake_service.push, frame='{"_requestID":"424242","Z":0,"_code":0}{}')
            assert split(await a.recv())[0]["_requestID"] == "424242"
    run(go())


# ---------------------------------------------------------------- faults and raw frames

def test_close_sends_a_close_frame_and_drop_does_not(fake_service):
    async def go(mode):
        ws = await connect(fake_service)
        await asyncio.to_thread(fake_service.fault, mode)
        with pytest.raises(websockets.ConnectionClosed) as closed:
            await ws.recv()
        return closed.value.rcvd
    assert run(go("close")).code == 1000
    assert run(go("drop")) is None


def test_no_pong_until_cleared_and_pings_are_counted(fake_service):
    async def go():
        async with connect(fake_service) as ws:
            await asyncio.wait_for(await ws.ping(), LONG_WAIT)
            await asyncio.to_thread(fake_service.fault, "no_pong")
            with pytest.raises(asyncio.TimeoutError):
                await asyncio.wait_for(await ws.ping(), 0.5)
        async with connect(fake_service) as ws:   # new connections too
            with pytest.raises(asyncio.TimeoutError):
                await asyncio.wait_for(await ws.ping(), 0.5)
            await asyncio.to_thread(fake_service.fault, "clear")
            await asyncio.wait_for(await ws.ping(), LONG_WAIT)
    run(go())
    assert fake_service.pings() == 4


@pytest.mark.parametrize("what, expect", [
    ({"text": "hello"}, "hello"),
    ({"binary": base64.b64encode(b"\x00\xff").decode()}, b"\x00\xff"),
    ({"size": 3 * 2**20}, "x" * (3 * 2**20)),
    ({"raw": base64.b64encode(b"\x81\x02hi").decode()}, "hi"),      # a hand-made text frame
])
def test_send_raw_frames(fake_service, what, expect):
    async def go():
        async with websockets.connect(fake_service.url, ssl=fake_service.ssl_context(), max_size=None) as ws:
            await asyncio.to_thread(fake_service.send_raw, **what)
            assert await ws.recv() == expect
    run(go())


@pytest.mark.parametrize("what", [
    {"text_bytes": base64.b64encode(b"bad \xff utf-8").decode()},   # invalid UTF-8 in a text frame
    {"raw": base64.b64encode(b"\x00\x01garbage").decode()},          # bytes that are no WebSocket frame
])
def test_send_raw_breaks_the_connection(fake_service, what):
    async def go():
        ws = await connect(fake_service)
        await asyncio.to_thread(fake_service.send_raw, **what)
        with pytest.raises(websockets.ConnectionClosedError):
            await ws.recv()
    run(go())


def test_server_ping_is_answered_by_the_client(fake_service):
    async def go():
        async with connect(fake_service) as ws:
            await asyncio.to_thread(fake_service.send_raw, ping="hb")
            await asyncio.wait_for(ws.ping(), LONG_WAIT)   # still open afterwards
    run(go())


def test_handshake_replies(fake_service):
    fake_service.handshake_reply(302, headers={"Location": fake_service.url + "?moved"}, times=1)

    async def go():
        async with connect(fake_service):
            pass
    run(go())
    assert [h["path"] for h in fake_service.handshakes()] == ["/TASP/XCPXWS", "/TASP/XCPXWS?moved"]

    fake_service.handshake_reply(404, times=1)
    with pytest.raises(websockets.InvalidStatusCode) as refused:
        run(go())
    assert refused.value.status_code == 404

    fake_service.handshake_reply(299, body="odd")   # a code without a reason phrase
    with socket.create_connection(("127.0.0.1", fake_service.port)) as raw, \
            fake_service.ssl_context().wrap_socket(raw, server_hostname="localhost") as tls:
        tls.sendall(b"GET /TASP/XCPXWS HTTP/1.1\r\nHost: localhost\r\nConnection: Upgrade\r\n"
                    b"Upgrade: websocket\r\nSec-WebSocket-Version: 13\r\n"
                    b"Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n")
        assert tls.recv(4096).startswith(b"HTTP/1.1 299 \r\n")


# ---------------------------------------------------------------- control side

def test_control_errors_and_reset(fake_service):
    with pytest.raises(FakeServiceError, match="unknown command"):
        fake_service.call("nonsense")
    with pytest.raises(FakeServiceError, match="unknown fault mode"):
        fake_service.fault("sideways")
    with pytest.raises(FakeServiceError, match="personal_id"):
        fake_service.add_user(None, "pw")
    with pytest.raises(FakeServiceError, match="cert_pem"):
        fake_service.add_user("X", "pw", cert_pem="not a pem")
    fake_service.add_user("E1", "pw", dma_allowed=True)
    fake_service.script("AthPWDAUTHN", reply_body("AthPWDAUTHN", code=3, cause="x"))

    async def go():
        ws = await connect(fake_service)
        await asyncio.to_thread(fake_service.reset)
        with pytest.raises(websockets.ConnectionClosed):
            await ws.recv()
        async with connect(fake_service) as ws:
            _, body = await call(ws, "AthPWDAUTHN", {"ptid": "E1", "auin": "pw"})
            assert status(body) == (1, "user not found")          # user and script are gone
    run(go())
    assert fake_service.pings() == 0


@needs_openssl_bindings
def test_issued_certificate_opens_with_its_password(fake_service):
    issued = fake_service.issue_cert("F123", password="secret", serial=1000, days=-1)
    with open(issued["p12_path"], "rb") as f:
        key, cert, _ = pkcs12.load_key_and_certificates(f.read(), b"secret")
    assert issued["serial_text"] == "1000" and cert.serial_number == 1000
    assert "CN=F123" in cert.subject.rfc4514_string()
    assert cert.not_valid_after < datetime.datetime.utcnow()
    legacy = fake_service.issue_cert("F123", legacy=True, file="legacy.p12")
    with open(legacy["p12_path"], "rb") as f:
        assert pkcs12.load_key_and_certificates(f.read(), b"F123")[1].serial_number > 0


def test_exits_when_stdin_closes():
    svc = FakeService()
    try:
        svc._proc.stdin.close()
        assert svc._proc.wait(LONG_WAIT) == 0
    finally:
        svc.close()



# ---------------------------------------------------------------- stock trading

# The keys of an order-result record, and of a fill record, in the service's order.
ORDER_RESULT_KEYS = ("_oxtp", "domn", "date", "lino", "sess", "txse", "comp", "sett", "comm", "asty", "mark", "symb",
                     "losh", "txpt", "txpr", "txsh", "txcn", "txst", "ttst", "txtr", "ttpt", "txvp", "txun", "txvs",
                     "txex", "txem", "ttov", "ttor", "clor", "tttm", "txtm", "ttec", "txec", "XBFTXSTTS")
FILL_KEYS = ("date", "comp", "sett", "comm", "symb", "losh", "txtr", "txse", "fxse", "agpr", "agsh", "fxpr", "fxtm",
             "clor")
STEP_KEYS = {"tttp", "tttm", "ttov", "ttva", "ttor", "ttra"}
# What the client writes around every stock request: account, common block after a certificate login.
STOCK = {"_json": 1, "comp": "6460", "sett": "26", "domn": "1", "sbdm": "0", "clerk": "32800"}


def new_order(**changes):
    """A new-order body: buy 2000 shares of 2330 at 580, limit, ROD, cash."""
    return {**STOCK, "_oxtp": "0", "lino": "0", "losh": "1", "symb": "2330", "txpt": "0", "txpr": "580",
            "txsh": 2000, "txcn": "0", "txtr": "0", **changes}


def today():
    return datetime.datetime.now().strftime("%Y%m%d")


def written(record, *keys):
    return {key: record.get(key) for key in keys}


class Trader:
    """A connection logged in with the test certificate; order-writing bodies go out signed."""

    def __init__(self, svc, key):
        self.svc, self.key, self.ws, self.rid = svc, key, None, 0

    async def __aenter__(self):
        self.ws = await connect(self.svc)
        for body in login_bodies(self.key):
            _, reply = await call(self.ws, "AthMFAAUTHN", body, rid="login")
            assert status(reply) == (0, None)
        return self

    async def __aexit__(self, *exc):
        await self.ws.close()

    async def request(self, oprn, body, intf="ICPXBF", sign=None):
        self.rid += 1
        if sign is None:
            sign = oprn in ("SetXBFTXOrd", "BatXBFTXOrd") and body.get("_oxtp") not in ("120", "100")
        header, reply = await call(self.ws, oprn, signed(body, self.key) if sign else body, rid=str(self.rid), intf=intf)
        assert header["_requestID"] == str(self.rid) and reply["TASystem"] == {"oprn": oprn}
        return reply

    async def order(self, body):
        """Sends an order-writing body; returns the order record of the reply and the report after it."""
        reply = await self.request("SetXBFTXOrd", body)
        assert status(reply) == (0, None), reply
        (code, report), = await self.pushes(1)
        assert code == "XBFTXORD"
        return reply["XBFTXORD"], report

    async def pushes(self, count):
        """The next pushed reports as (code, body)."""
        frames = []
        for _ in range(count):
            header, body = split(await asyncio.wait_for(self.ws.recv(), LONG_WAIT))
            assert header["_c"] == "XCPNotify" and header["U"] == "fake", header
            frames.append((header["_t"].rsplit(".", 1)[1], body))
        return frames

    async def silent(self):
        with pytest.raises(asyncio.TimeoutError):
            await asyncio.wait_for(self.ws.recv(), 0.2)


@pytest.fixture
def stock_user(fake_service, client_identity):
    """The certificate user with the default accounts (stock 6460-26, futures 6460-1234567); its key."""
    key, cert_pem = client_identity
    fake_service.add_user("A123456789", "pw", cert_pem=cert_pem)
    return key


def test_placement_replies_with_the_record_then_reports_to_that_user_only(fake_service, stock_user):
    fake_service.add_user("B1", "pw", dma_allowed=True)

    async def go():
        async with Trader(fake_service, stock_user) as t, connect(fake_service) as other:
            await call(other, "AthPWDAUTHN", {"ptid": "B1", "auin": "pw"})
            reply = await t.request("SetXBFTXOrd", new_order(clor="自訂1"))
            assert status(reply) == (0, None) and reply["TAStatus"]["count"] == 1
            record = reply["XBFTXORD"]
            assert set(record) == set(ORDER_RESULT_KEYS) - {"ttec", "txec", "XBFTXSTTS"}
            assert written(record, "_oxtp", "domn", "date", "lino", "sess", "comp", "sett", "symb", "losh", "txpt",
                           "txpr", "txsh", "txcn", "txtr", "txst", "ttst", "txvp", "txvs", "txex", "txem", "txun",
                           "clor") == {
                "_oxtp": 0, "domn": 1, "date": today(), "lino": 0, "sess": 0, "comp": 6460, "sett": "26",
                "symb": "2330", "losh": 1, "txpt": 0, "txpr": 580.0, "txsh": 2000, "txcn": 0, "txtr": 0, "txst": 10,
                "ttst": 10, "txvp": 580.0, "txvs": 2000, "txex": 0, "txem": 0, "txun": 1000, "clor": "自訂1"}
            assert len(record["txse"]) == 11 and record["comm"]
            (code, report), = await t.pushes(1)
            assert code == "XBFTXORD"
            assert (report.pop("txen"), report.pop("txec")) == ("新單", "委託成功") and report == record
            second, _ = await t.order(new_order(txpr="581"))
            assert second["txse"] > record["txse"] and second["comm"] != record["comm"]
            with pytest.raises(asyncio.TimeoutError):       # not logged in as the order's user
                await asyncio.wait_for(other.recv(), 0.2)
    run(go())
    orders = fake_service.received(oprn="SetXBFTXOrd")
    assert [f["signature_ok"] for f in orders] == [True, True]


@pytest.mark.parametrize("market, sess, lino, mark, unit", [
    ({"lino": "20", "sess": "1", "txsh": 999}, 1, 20, "TAI", 1),          # odd lot
    ({"lino": "20", "sess": "0", "txsh": 10}, 0, 20, "TAI", 1),           # intraday odd lot
    ({"lino": "20", "txsh": 10}, 0, 20, "TAIEMG", 1),                     # emerging odd lot: no session code
    ({"lino": "30"}, 0, 30, "TAI", 1000),                                 # fixing
])
def test_market_of_a_placement(fake_service, stock_user, market, sess, lino, mark, unit):
    async def go():
        async with Trader(fake_service, stock_user) as t:
            record, _ = await t.order(new_order(**market))
            assert written(record, "sess", "lino", "mark", "txun") == {"sess": sess, "lino": lino, "mark": mark,
                                                                       "txun": unit}
    run(go())


@pytest.mark.parametrize("body, cause", [
    (new_order(txpr=None), "invalid txpr: None"),                         # a limit order needs a price
    (new_order(txpr="5x"), "invalid txpr: '5x'"),
    (new_order(txpt="10"), "txpr must be null for this price type"),      # a market order has none
    (new_order(txsh=0), "invalid txsh: 0"),
    (new_order(symb=""), "symb must not be empty"),
    (new_order(lino="10"), "invalid lino: '10'"),
    (new_order(losh="UnDefined"), "invalid losh: 'UnDefined'"),
    (new_order(sett="1234567"), "no such stock account"),                 # the futures account
    (new_order(_oxtp="99"), "unknown _oxtp: '99'"),
    (new_order(_oxtp=[0]), "unknown _oxtp: [0]"),                         # odd JSON types get an answer too
    ({**STOCK, "_oxtp": "15", "txse": ["x"], "ttra": "1"}, "order not found"),
    ({**STOCK, "_oxtp": "30", "txse": "00000000999", "comm": "", "date": "20240102", "asty": "1", "symb": "2330"},
     "order not found"),
])
def test_order_refusals(fake_service, stock_user, body, cause):
    async def go():
        async with Trader(fake_service, stock_user) as t:
            reply = await t.request("SetXBFTXOrd", body)
            assert status(reply) == (1, cause) and "XBFTXORD" not in reply
            await t.silent()
    run(go())


def test_futures_bodies_are_left_to_futures_trading(fake_service, stock_user):
    async def go():
        async with Trader(fake_service, stock_user) as t:
            # a stock order body with the futures domain: the futures handler checks it, not stock's
            reply = await t.request("SetXBFTXOrd", new_order(domn="2", sett="1234567"))
            assert status(reply) == (1, "invalid lino: '0'")
    run(go())


def test_changes_and_cancellation(fake_service, stock_user):
    async def go():
        async with Trader(fake_service, stock_user) as t:
            placed, _ = await t.order(new_order(txsh=5000, txpr="100"))
            ident = {"txse": placed["txse"], "comm": placed["comm"], "date": placed["date"], "asty": "1",
                     "symb": "2330"}
            record, report = await t.order({**STOCK, **ident, "_oxtp": "15", "ttra": "101.5", "ttpt": "0"})
            assert written(record, "_oxtp", "txvp", "ttor", "ttpt", "txpr", "ttst") == {
                "_oxtp": 15, "txvp": 101.5, "ttor": 100.0, "ttpt": 0, "txpr": 100.0, "ttst": 10}
            assert report["txen"] == "改價" and report["txvp"] == 101.5
            record, _ = await t.order({**STOCK, **ident, "_oxtp": "15", "ttpt": "1"})   # to limit-up, no price
            assert written(record, "ttpt", "txvp", "ttor") == {"ttpt": 1, "txvp": None, "ttor": 101.5}
            record, report = await t.order({**STOCK, **ident, "_oxtp": "20", "ttva": 3000})
            assert written(record, "_oxtp", "txvs", "ttov", "txsh") == {"_oxtp": 20, "txvs": 3000, "ttov": 5000,
                                                                         "txsh": 5000}
            assert report["txen"] == "改量"
            reply = await t.request("SetXBFTXOrd", {**STOCK, **ident, "_oxtp": "20", "ttva": 3000})
            assert status(reply) == (1, "invalid ttva: 3000 (open quantity 3000)")
            reply = await t.request("SetXBFTXOrd", {**STOCK, **ident, "_oxtp": "30", "comm": "X9999"})
            assert status(reply) == (1, "comm does not match the order")
            record, report = await t.order({**STOCK, **ident, "_oxtp": "30"})
            assert written(record, "_oxtp", "txvs", "ttov", "ttst") == {"_oxtp": 30, "txvs": 0, "ttov": 3000,
                                                                         "ttst": 30}
            assert (report["txen"], report["txec"]) == ("刪單", "刪單成功")
            for change in ({"_oxtp": "30"}, {"_oxtp": "15", "ttra": "99"}):
                reply = await t.request("SetXBFTXOrd", {**STOCK, **ident, **change})
                assert status(reply) == (1, "the order is no longer open")
            await t.silent()
    run(go())


def test_fills_report_and_update_the_order(fake_service, stock_user):
    async def go():
        async with Trader(fake_service, stock_user) as t:
            placed, _ = await t.order(new_order(txsh=3000, txpr="580", clor="u1"))
            done = await asyncio.to_thread(fake_service.fill, order_no=placed["comm"], qty=1000, price=579.5)
            done_first = done["fill"]["fxse"]
            (code, fill), (change_code, change) = await t.pushes(2)
            assert (code, change_code) == ("XBFTXFIL", "XBFTXORD")
            assert set(fill) == set(FILL_KEYS) | {"domn"} and fill.pop("domn") == 1 and fill == done["fill"]
            assert written(fill, "comp", "sett", "comm", "symb", "losh", "txtr", "txse", "agsh", "fxpr", "agpr",
                           "clor") == {"comp": 6460, "sett": "26", "comm": placed["comm"], "symb": "2330", "losh": 1,
                                       "txtr": 0, "txse": placed["txse"], "agsh": 1000, "fxpr": 579.5,
                                       "agpr": 579.5, "clor": "u1"}
            assert written(change, "_oxtp", "txvs", "txex", "txem", "ttst", "txen") == {
                "_oxtp": 50, "txvs": 2000, "txex": 1000, "txem": 579500, "ttst": 40, "txen": "成交"}
            # the rest, at the order's own price by default
            done = await asyncio.to_thread(fake_service.fill, seq_no=placed["txse"])
            (_, fill), (_, change) = await t.pushes(2)
            assert (fill["agsh"], fill["fxpr"], fill["agpr"]) == (2000, 580.0, 579.8333)
            assert written(change, "txvs", "txex", "txem", "ttst") == {"txvs": 0, "txex": 3000, "txem": 1739500,
                                                                         "ttst": 50}
            assert fill == {**done["fill"], "domn": 1} and fill["fxse"] > done_first
            with pytest.raises(FakeServiceError, match="no longer open"):
                await asyncio.to_thread(fake_service.fill, order_no=placed["comm"])
            reply = await t.request("SetXBFTXOrd", {**STOCK, "_oxtp": "30", "txse": placed["txse"]})
            assert status(reply) == (1, "the order is no longer open")
    run(go())
    for args, error in [({"order_no": "nope"}, "no order with comm 'nope'"), ({}, "order_no or seq_no"),
                        ({"order_no": "F0001", "price": -1}, "price must be positive")]:
        with pytest.raises(FakeServiceError, match=error):
            fake_service.fill(**args)


def test_batches(fake_service, stock_user):
    items = [dict(lino="0", sess="0", losh="1", symb="2330", txpt="0", txpr="580", txsh=1000, txcn="0", txtr="0"),
             dict(lino="0", sess="0", losh="2", symb="2317", txpt="0", txpr=None, txsh=1000, txcn="0", txtr="0"),
             dict(lino="20", sess="1", losh="1", symb="2330", txpt="10", txpr=None, txsh=5, txcn="20", txtr="0",
                  clor="b3")]
    place = {**STOCK, "_oxtp": "10"}
    for n, item in enumerate(items, 1):
        place.update({f"{key}{n}": value for key, value in item.items()})

    async def go():
        async with Trader(fake_service, stock_user) as t:
            reply = await t.request("BatXBFTXOrd", place)
            results = reply["XBFTXORDS"]["XBFTXORDS"]
            assert status(reply) == (0, None) and len(results) == 3
            assert [(r["_oxtp"], r["ttst"], r["symb"]) for r in results] == [(10, 10, "2330"), (10, 4, "2317"),
                                                                             (10, 10, "2330")]
            assert results[1]["txec"] == "invalid txpr: None" and "comm" not in results[1]
            assert written(results[2], "lino", "sess", "txcn", "txpt", "clor") == {"lino": 20, "sess": 1, "txcn": 20,
                                                                                   "txpt": 10, "clor": "b3"}
            reports = await t.pushes(2)                      # none for the refused item
            assert [(code, r["_oxtp"], r["txse"]) for code, r in reports] == [
                ("XBFTXORD", 10, results[0]["txse"]), ("XBFTXORD", 10, results[2]["txse"])]

            listed = await t.request("BatXBFTXOrd", {**STOCK, "_oxtp": "120", "date": today()})
            (batch,) = listed["XBFTXORDS"]["XBFTXORDS"]
            assert set(batch) == {"_oxtp", "date", "comp", "sett", "txse"}
            assert written(batch, "_oxtp", "date", "comp", "sett") == {"_oxtp": 10, "date": today(), "comp": 6460,
                                                                       "sett": "26"}
            detail = await t.request("BatXBFTXOrd", {**STOCK, "_oxtp": "100", "date": batch["date"],
                                                     "txse": batch["txse"]})
            assert [r["txse"] for r in detail["XBFTXORDS"]["XBFTXORDS"]] == [r["txse"] for r in results]

            first, third = results[0]["txse"], results[2]["txse"]
            fixed = {"domn": "1", "sbdm": "0", "lino": "0", "sess": "0"}
            reply = await t.request("BatXBFTXOrd", {**STOCK, **fixed, "_oxtp": "15", "txse1": first, "ttra1": "575",
                                                    "ttpt1": "0"})
            assert reply["XBFTXORDS"]["XBFTXORDS"][0]["txvp"] == 575.0
            reports = await t.pushes(1)
            reply = await t.request("BatXBFTXOrd", {**STOCK, **fixed, "_oxtp": "20", "txse1": third, "ttva1": 2})
            assert reply["XBFTXORDS"]["XBFTXORDS"][0]["txvs"] == 2
            reports += await t.pushes(1)
            reply = await t.request("BatXBFTXOrd", {**STOCK, **fixed, "_oxtp": "30", "txse1": first,
                                                    "txse2": "00000000999", "txse3": third})
            cancelled = reply["XBFTXORDS"]["XBFTXORDS"]
            assert [(r["txse"], r["ttst"], r.get("txec")) for r in cancelled] == [
                (first, 30, None), ("00000000999", 4, "order not found"), (third, 30, None)]
            reports += await t.pushes(2)
            assert [(r["_oxtp"], r["txse"]) for _, r in reports] == [(15, first), (20, third), (30, first),
                                                                     (30, third)]
            listed = await t.request("BatXBFTXOrd", {**STOCK, "_oxtp": "120", "date": today()})
            assert [b["_oxtp"] for b in listed["XBFTXORDS"]["XBFTXORDS"]] == [10, 15, 20, 30]
            await t.silent()
    run(go())
    batches = fake_service.received(oprn="BatXBFTXOrd")
    kinds = [f["body"].get("_oxtp") for f in batches]
    signed_ok = [f["signature_ok"] for f in batches]
    assert list(zip(kinds, signed_ok)) == [("10", True), ("120", None), ("100", None), ("15", True), ("20", True),
                                           ("30", True), ("120", None)]


def test_batch_writes_need_a_signature_and_items(fake_service, stock_user):
    async def go():
        async with Trader(fake_service, stock_user) as t:
            reply = await t.request("BatXBFTXOrd", {**STOCK, "_oxtp": "30", "txse1": "1"}, sign=False)
            assert status(reply) == (9001, "signature verification failed")
            reply = await t.request("BatXBFTXOrd", {**STOCK, "_oxtp": "30"})
            assert status(reply) == (1, "the batch has no items")
            too_many = {**STOCK, "_oxtp": "30", **{f"txse{n}": str(n) for n in range(1, 102)}}
            assert status(await t.request("BatXBFTXOrd", too_many)) == (1, "at most 100 items per batch")
            detail = {**STOCK, "_oxtp": "100", "date": today(), "txse": "NONE"}
            assert status(await t.request("BatXBFTXOrd", detail)) == (1, "batch not found")
    run(go())


def test_query_replies(fake_service, stock_user):
    async def go():
        async with Trader(fake_service, stock_user) as t:
            query = {**STOCK, "date": today(), "_zero": 0}
            empty = await t.request("GetXBFTXOrd", query)
            assert status(empty) == (0, None) and empty["TAStatus"]["count"] == 0 and "XBFTXORDS" not in empty
            assert "XBFTXFILS" not in await t.request("GetXBFTXFIL", query)

            first, _ = await t.order(new_order())
            second, _ = await t.order(new_order(symb="2317", txpr="100"))
            await asyncio.to_thread(fake_service.fill, order_no=first["comm"], qty=1000)
            await t.pushes(2)
            await t.order({**STOCK, "_oxtp": "20", "txse": first["txse"], "ttva": 0})    # cancels the rest

            plain = (await t.request("GetXBFTXOrd", query))["XBFTXORDS"]["XBFTXORDS"]
            assert [r["txse"] for r in plain] == [first["txse"], second["txse"]]
            assert all("XBFTXSTTS" not in r for r in plain)
            assert written(plain[0], "ttst", "txvs", "txex", "txem") == {"ttst": 30, "txvs": 0, "txex": 1000,
                                                                         "txem": 580000}
            detail = (await t.request("GetXBFTXOrd", {**query, "_verb": "1"}))["XBFTXORDS"]["XBFTXORDS"]
            steps = detail[0]["XBFTXSTTS"]["XBFTXSTTS"]
            assert all({"tttp", "tttm"} <= set(step) <= STEP_KEYS for step in steps)
            assert [written(s, "tttp", "ttov", "ttor", "ttva", "ttra") for s in steps] == [
                {"tttp": 50, "ttov": 1000, "ttor": 580000, "ttva": 1000, "ttra": 580000.0},
                {"tttp": 20, "ttov": 1000, "ttor": None, "ttva": 0, "ttra": None}]
            assert detail[1]["XBFTXSTTS"] == {"XBFTXSTTS": []}
            only = await t.request("GetXBFTXOrd", {**query, "symb": "2317"})
            assert [r["txse"] for r in only["XBFTXORDS"]["XBFTXORDS"]] == [second["txse"]]

            history = {**STOCK, "date": today(), "_verb": 1, "_zero": 0}
            rows = (await t.request("GetXBFTXOrd", history))["XBFTXORDS"]["XBFTXORDS"]
            assert len(rows) == 2 and "XBFTXSTTS" in rows[0]
            for dates, found in [({"date": "20000101"}, 2), ({"date": "20000101", "date1": "20000131"}, 0),
                                 ({"date1": "20991231"}, 2), ({"date": "29990101"}, 0)]:
                reply = await t.request("GetXBFTXOrd", {**history, **dates})
                assert reply["TAStatus"]["count"] == found and ("XBFTXORDS" in reply) == bool(found)
            bad = await t.request("GetXBFTXOrd", {**history, "date": "2024/01/02"})
            assert status(bad) == (1, "invalid date: '2024/01/02'")

            fills = await t.request("GetXBFTXFIL", {**STOCK, "date": today(), "_zero": 0})
            (fill,) = fills["XBFTXFILS"]["XBFTXFILS"]
            assert set(fill) == set(FILL_KEYS) - {"clor"} and fill["comm"] == first["comm"]

            quota = await t.request("RepXBIFSINS", {**STOCK, "lino": "0", "symb": "2330", "_mref": "2"}, intf="ICPXBI")
            gauges = quota["XBIFSINSS"]["XBIFSINSS"][0]["XPIGAUGES"]["XPIGAUGES"]
            assert [g["ggno"] for g in gauges] == [1, 2, 3]
            assert all(g["symb"] == "2330" and g["ggdd"] == today() for g in gauges)
            assert set(gauges[2]) == {"ggno", "symb", "ggdd", "ggso", "ggsr", "gglo", "gglr", "gglx", "ggsx"}
            assert set(gauges[0]) | set(gauges[1]) <= {"ggno", "symb", "ggdd", "ggso", "ggsr", "gglo", "gglr", "ggif"}
    run(go())


def test_refusal_modes_auto_fill_and_own_gauges(fake_service, client_identity):
    key, cert_pem = client_identity
    gauge = {"ggno": 3, "symb": "2330", "ggdd": "20240102", "gglx": 0}
    fake_service.add_user("A123456789", "pw", cert_pem=cert_pem, auto_fill=True, market_price="66.5",
                          refuse={"order_results": "系統忙碌", "quota": {"cause": "維護中", "code": 7, "times": 1}},
                          gauges={"2330": [gauge]})
    fake_service.refuse("A123456789", "place", cause="餘額不足", times=1)
    with pytest.raises(FakeServiceError, match="no such user"):
        fake_service.refuse("nobody", "place")

    async def go():
        async with Trader(fake_service, key) as t:
            market = new_order(txpt="10", txpr=None)
            assert status(await t.request("SetXBFTXOrd", market)) == (1, "餘額不足")
            await t.silent()
            record, report = await t.order(market)              # the refusal was for one placement only
            (code, fill), (_, change) = await t.pushes(2)        # filled whole at the user's market price
            assert (code, fill["fxpr"], fill["agsh"]) == ("XBFTXFIL", 66.5, 2000)
            assert written(change, "ttst", "txvs", "txem") == {"ttst": 50, "txvs": 0, "txem": 133000}
            limit, _ = await t.order(new_order())                # a limit order waits for a fill command
            await t.silent()
            assert status(await t.request("GetXBFTXOrd", {**STOCK, "date": today(), "_zero": 0})) == (1, "系統忙碌")
            await asyncio.to_thread(fake_service.refuse, "A123456789", "order_results", clear=True)
            assert "XBFTXORDS" in await t.request("GetXBFTXOrd", {**STOCK, "date": today(), "_zero": 0})
            quota = {**STOCK, "lino": "0", "symb": "2330", "_mref": "2"}
            assert status(await t.request("RepXBIFSINS", quota, intf="ICPXBI")) == (7, "維護中")
            reply = await t.request("RepXBIFSINS", quota, intf="ICPXBI")
            assert reply["XBIFSINSS"]["XBIFSINSS"][0]["XPIGAUGES"]["XPIGAUGES"] == [gauge]
            await asyncio.to_thread(fake_service.refuse, "A123456789", "cancel", cause="已收盤")
            batch = {**STOCK, "_oxtp": "30", "txse1": limit["txse"]}
            (item,) = (await t.request("BatXBFTXOrd", batch))["XBFTXORDS"]["XBFTXORDS"]
            assert (item["txse"], item["ttst"], item["txec"]) == (limit["txse"], 4, "已收盤")
    run(go())


def test_replies_decode_with_the_client_records(fake_service, stock_user):
    """The fake's records as the module's own decoders read them (needs the built test probe)."""
    probe = pytest.importorskip("_qev_stock_probe")

    async def go():
        async with Trader(fake_service, stock_user) as t:
            record, report = await t.order(new_order(lino="20", sess="1", txsh=500, clor="p"))
            await asyncio.to_thread(fake_service.fill, order_no=record["comm"], qty=200, price=581)
            (_, fill), _ = await t.pushes(2)
            await t.request("BatXBFTXOrd", {**STOCK, "_oxtp": "30", "txse1": record["txse"]})
            await t.pushes(1)
            listed = await t.request("BatXBFTXOrd", {**STOCK, "_oxtp": "120", "date": today()})
            detail = await t.request("GetXBFTXOrd", {**STOCK, "date": today(), "_verb": "1", "_zero": 0})
            quota = await t.request("RepXBIFSINS", {**STOCK, "lino": "0", "symb": "2330", "_mref": "2"},
                                    intf="ICPXBI")
            return record, report, fill, listed, detail, quota
    record, report, fill, listed, detail, quota = run(go())

    placed = probe.order_result(json.dumps(record))
    assert (repr(placed.market_type), repr(placed.buy_sell), placed.price, placed.quantity) == (
        "MarketType.Odd", "BSAction.Buy", 580.0, 500)
    assert (placed.status, placed.is_pre_order, placed.user_def, placed.details) == (10, False, "p", None)
    assert probe.order_result(json.dumps(report)).error_message == "委託成功"
    (now,) = probe.order_results(json.dumps(detail))
    assert (now.status, now.filled_qty, now.filled_money, now.after_qty) == (30, 200, 116200, 0)
    assert [(d.function_type, d.after_price, d.filled_money) for d in now.details] == [(50, 581.0, 116200.0),
                                                                                      (30, None, None)]
    decoded = probe.filled(json.dumps(fill))
    assert (decoded.branch_no, decoded.filled_qty, decoded.filled_price, decoded.order_no) == (
        "6460", 200, 581.0, record["comm"])
    batch = probe.batch(json.dumps(listed["XBFTXORDS"]["XBFTXORDS"][0]))
    assert (batch.function_type, batch.branch_no, batch.date) == (30, "6460", today())
    assert probe.margin_quota(json.dumps(quota)).margin_ratio == 60
    assert probe.daytrade(json.dumps(quota)).daytrade_orig_quota == 500000
