"""The fake trading service itself, driven by a plain websockets client."""

import asyncio
import base64
import datetime
import json
import socket

import pytest
import websockets
from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import padding, rsa
from cryptography.hazmat.primitives.serialization import pkcs12
from cryptography.x509.oid import NameOID

from control import FakeService, FakeServiceError, reply_body

_decoder = json.JSONDecoder()


def split(frame):
    header, end = _decoder.raw_decode(frame)
    body, _ = _decoder.raw_decode(frame, len(frame) - len(frame[end:].lstrip()))
    return header, body


def run(coro):
    return asyncio.run(asyncio.wait_for(coro, 20))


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
            assert status(reply)[0] == 0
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
    fake_service.script("Slow", reply_body("Slow"), delay_ms=300)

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
            await asyncio.wait_for(await ws.ping(), 2)
            await asyncio.to_thread(fake_service.fault, "no_pong")
            with pytest.raises(asyncio.TimeoutError):
                await asyncio.wait_for(await ws.ping(), 0.5)
        async with connect(fake_service) as ws:   # new connections too
            with pytest.raises(asyncio.TimeoutError):
                await asyncio.wait_for(await ws.ping(), 0.5)
            await asyncio.to_thread(fake_service.fault, "clear")
            await asyncio.wait_for(await ws.ping(), 2)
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
            await asyncio.wait_for(ws.ping(), 2)   # still open afterwards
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
        assert svc._proc.wait(10) == 0
    finally:
        svc.close()

