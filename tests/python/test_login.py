"""CoreSDK login, dma_login, logout, exchange_realtime_token and recover_event_data against the fake
trading service (and the local token service and CONNECT proxy of tests/realtime)."""
import base64
import datetime
import glob
import os
import subprocess
import sys
import textwrap

import pytest

import _dorvi_qev
from _dorvi_qev import CoreSDK
from control import LONG_WAIT, reply_body
from helpers_events import Recorder

HERE = os.path.dirname(os.path.abspath(__file__))
REALTIME = os.path.join(HERE, os.pardir, "realtime")
PID = "A123456789"
PASSWORD = "pw-S3cret!"
NOT_LOGGED_IN = "Not Login Error"
IP_MISMATCH = "您的登入IP不符，請聯絡營業員"


pytestmark = pytest.mark.usefixtures("in_tmp")


def make_user(svc, personal_id=PID, password=PASSWORD, cert=None, **user):
    """Registers a user with a new certificate (password = personal ID unless given); returns the cert."""
    cert = cert or svc.issue_cert(personal_id)
    svc.add_user(personal_id, password, cert_pem=cert["cert_pem"], **user)
    return cert


def frames(svc, oprn=None):
    """The request frames received (those of `oprn` when given)."""
    if oprn is not None:
        return svc.received(oprn=oprn)
    return [f for f in svc.received() if f["header"]]


def login(sdk, cert, personal_id=PID, password=PASSWORD, **kwargs):
    return sdk.login(personal_id, password, cert["p12_path"], **kwargs)


def accounts_of(result):
    return [(a.name, a.branch_no, a.account, a.account_type) for a in result.data]


# ---------------------------------------------------------------- certificate login

def test_login_returns_the_accounts_that_pass_the_filter(fake_service):
    accounts = [
        {"branch_no": "6460", "account": "26", "account_type": "stock", "name": "王小明"},
        {"branch_no": "6460", "account": "1234567", "account_type": "futopt", "name": "王小明"},
        {"branch_no": "6461", "account": "27", "account_type": "stock", "name": "王小明", "mode": 10000},
        {"branch_no": "6461", "account": "28", "account_type": "stock", "name": "王小明", "chst_25": 1},
        {"branch_no": "9", "account": "29", "account_type": "stock", "name": "林"},
    ]
    cert = make_user(fake_service, accounts=accounts)
    result = login(CoreSDK(fake_service.url), cert)
    assert result.is_success is True and result.message is None
    assert accounts_of(result) == [("王小明", "6460", "26", "stock"), ("王小明", "6460", "1234567", "futopt"),
                                   ("林", "9", "29", "stock")]
    assert [type(a).__name__ for a in result.data] == ["Account"] * 3
    assert repr(result).startswith("Result {\n  is_success: True,\n  message: None,\n  data: [Account {\n"
                                   "    name: \"王小明\",\n    branch_no: \"6460\",")


def signed_by_certificate_key(cert_pem, text, signature):
    """Whether `signature` (base64) signs `text` with the key of the certificate (RSA PKCS#1 v1.5,
    SHA-1). The openssl command checks it: Debian's cryptography has no OpenSSL bindings for the
    other interpreters that the tests run on."""
    with open("cert.pem", "w") as cert, open("text", "w") as data, open("signature", "wb") as sig:
        cert.write(cert_pem)
        data.write(text)
        sig.write(base64.b64decode(signature, validate=True))
    subprocess.run(["openssl", "x509", "-in", "cert.pem", "-pubkey", "-noout", "-out", "public.pem"], check=True)
    checked = subprocess.run(["openssl", "dgst", "-sha1", "-verify", "public.pem", "-signature", "signature", "text"],
                             capture_output=True, text=True)
    return (checked.returncode, checked.stdout) == (0, "Verified OK\n")


def test_login_requests_and_signature(fake_service):
    cert = make_user(fake_service)
    assert login(CoreSDK(fake_service.url), cert).is_success
    phase1, phase2 = frames(fake_service, "AthMFAAUTHN")
    assert "_intf" not in phase1["header"] and "_intf" not in phase2["header"]
    assert phase1["body"] == {"_clid": "Grelm_Py_API,2.0.1", "_json": 1, "auca": 0, "auin": PASSWORD, "auno": 0,
                              "clerk": "32800", "domn": 0, "mode": 0, "ptid": PID}
    body = phase2["body"]
    assert {k: v for k, v in body.items() if k != "auth"} == {
        "_json": 1, "auca": 100, "auin": PID, "auno": 0, "ause": cert["serial_text"], "clerk": "32800",
        "domn": 0, "mode": 0, "ptid": PID}
    assert phase1["signature_ok"] is None and phase2["signature_ok"] is None  # login bodies are never signed
    # The personal ID signed with the certificate's key (RSA PKCS#1 v1.5, SHA-1), as the service checks it.
    assert signed_by_certificate_key(cert["cert_pem"], PID, body["auth"])
    assert not signed_by_certificate_key(cert["cert_pem"], "B123456789", body["auth"])
    assert len(body["auth"]) == 344


def test_login_loads_the_symbol_maps_options_first(fake_service):
    cert = make_user(fake_service)
    assert login(CoreSDK(fake_service.url), cert).is_success
    queries = frames(fake_service, "GetNFOMacomExt")
    assert [q["header"]["_intf"] for q in queries] == ["TAOBOConMgmt"] * 4
    assert [q["body"] for q in queries] == [{"_json": 1, "lino": lino, "mark": "TAIMEX"}
                                            for lino in ("2", "32", "1", "31")]


def test_failed_symbol_queries_do_not_fail_the_login(fake_service):
    cert = make_user(fake_service, refuse=["symbols"])
    sdk = CoreSDK(fake_service.url)
    result = login(sdk, cert)
    assert result.is_success and len(result.data) == 2
    # A refused first query ends each load: one query for options, one for futures.
    assert [q["body"]["lino"] for q in frames(fake_service, "GetNFOMacomExt")] == ["2", "1"]


def test_certificate_password_defaults_to_the_personal_id(fake_service):
    cert = make_user(fake_service)  # issued with the personal ID as its password
    sdk = CoreSDK(fake_service.url)
    assert login(sdk, cert).is_success
    assert login(sdk, cert, cert_pass=None).is_success
    assert login(sdk, cert, cert_pass="other").message == "Certifivate Key error"
    own = fake_service.issue_cert(PID, password="cert-pw")
    fake_service.add_user(PID, PASSWORD, cert_pem=own["cert_pem"])
    assert login(sdk, own, cert_pass="cert-pw").is_success
    assert sdk.login(PID, PASSWORD, own["p12_path"], "cert-pw").is_success
    assert login(sdk, own).message == "Certifivate Key error"


def expired_cert(svc):
    return svc.issue_cert(PID, not_after=int(datetime.datetime.now().timestamp()) - 60)


@pytest.mark.parametrize("case, message", [
    ("wrong password", "Login Error, password incorrect"),
    ("phase 1 refused", "Login Error, 系統維護中"),
    ("phase 2 refused", "Login Error, 憑證已註銷"),
    ("unknown user", "Login Error, user not found"),
    ("expired certificate", "Cert Expired"),
    ("subject mismatch", "Cert Subject and ID error"),
    ("no trade account", "無簽署完成API使用風險暨聲明書帳號，請與營業員聯絡"),
    ("missing file", "The cert file location my be wrong No such file or directory"),
    ("not a certificate", "Cert file read error"),
    ("NUL in the path", "Cert file read error"),
])
def test_login_failures(fake_service, tmp_path, case, message):
    cert = fake_service.issue_cert(PID)
    user = {}
    personal_id, password = PID, PASSWORD
    if case == "wrong password":
        password = "wrong"
    elif case == "phase 1 refused":
        user["refuse"] = {"phase1": "系統維護中"}
    elif case == "phase 2 refused":
        user["refuse"] = {"phase2": "憑證已註銷"}
    elif case == "unknown user":
        personal_id = "B987654321"
        cert = fake_service.issue_cert(personal_id)
    elif case == "expired certificate":
        cert = expired_cert(fake_service)
    elif case == "subject mismatch":
        cert = fake_service.issue_cert(PID, cn="B987654321", password=PID)
    elif case == "no trade account":
        user["accounts"] = [{"branch_no": "1", "account": "2", "account_type": "stock", "name": "n", "mode": 10000}]
    elif case == "missing file":
        cert = dict(cert, p12_path=str(tmp_path / "absent.p12"))
    elif case == "not a certificate":
        (tmp_path / "cert.pem").write_text(cert["cert_pem"])
        cert = dict(cert, p12_path=str(tmp_path / "cert.pem"))
    elif case == "NUL in the path":
        cert = dict(cert, p12_path=cert["p12_path"] + "\0junk")  # cut at the NUL, a good file
    fake_service.add_user(PID, PASSWORD, cert_pem=cert["cert_pem"], **user)
    sdk = CoreSDK(fake_service.url)
    result = login(sdk, cert, personal_id=personal_id, password=password)
    assert (result.is_success, result.message, result.data) == (False, message, None)
    assert str(result).endswith(f"message: {message},\n  data: None\n}}")
    # Only an accepted second phase logs in; the account check comes after it.
    logged_in = case == "no trade account"
    assert sdk.recover_event_data().is_success is logged_in
    sent = [f["header"]["_oprn"] for f in frames(fake_service)]
    phases = {"missing file": 0, "not a certificate": 0, "NUL in the path": 0, "wrong password": 1,
              "phase 1 refused": 1, "unknown user": 1, "expired certificate": 1, "subject mismatch": 1}.get(case, 2)
    assert sent[:phases] == ["AthMFAAUTHN"] * phases and sent.count("AthMFAAUTHN") == phases
    assert "GetNFOMacomExt" not in sent


def test_expired_certificate_is_checked_after_the_first_phase(fake_service):
    cert = expired_cert(fake_service)
    fake_service.add_user(PID, PASSWORD, cert_pem=cert["cert_pem"], auec="A01")
    sdk = CoreSDK(fake_service.url)
    events = Recorder()
    sdk.set_on_event(events)
    assert login(sdk, cert).message == "Cert Expired"
    events.wait_for(("201", "A01，"))


def test_login_events_and_notice(fake_service, capfd):
    cert = make_user(fake_service, auec="A01", auea="密碼即將到期")
    sdk = CoreSDK(fake_service.url)
    events = Recorder()
    sdk.set_on_event(events)
    assert login(sdk, cert).is_success
    calls = events.wait_for(("200", "logged in"))
    assert calls.index(("201", "A01，密碼即將到期")) < calls.index(("200", "logged in"))
    assert "A01，密碼即將到期\n" in capfd.readouterr().out


def test_a_login_without_notice_sends_none(fake_service, capfd):
    cert = make_user(fake_service)
    sdk = CoreSDK(fake_service.url)
    events = Recorder()
    sdk.set_on_event(events)
    assert login(sdk, cert).is_success
    calls = events.wait_for(("200", "logged in"))
    assert [c for c, _ in calls if c == "201"] == []
    assert "，" not in capfd.readouterr().out


def test_refused_second_phase_reports_login_failed_at_the_next_disconnect(fake_service):
    cert = make_user(fake_service, refuse={"phase2": "no"})
    sdk = CoreSDK(fake_service.url)
    events = Recorder()
    sdk.set_on_event(events)
    assert login(sdk, cert).message == "Login Error, no"
    fake_service.fault("close")
    calls = events.wait_for(("303", "login failed"))
    assert ("300", "disconnect") not in calls and ("200", "logged in") not in calls


CLOSED = "Login Error, Unable to make method calls because underlying connection is closed"


def after_construction(calls):
    """The events after the construction's "connected", which may pass before the callable is set."""
    return calls[1:] if calls[:1] == [("100", "connected")] else calls


@pytest.mark.parametrize("auca, held_event", [(0, "300"), (100, "303")])
def test_connection_dropped_during_a_login_phase(fake_service, auca, held_event):
    cert = make_user(fake_service)
    fake_service.script("AthMFAAUTHN", match={"auca": auca}, close=True, times=1)
    sdk = CoreSDK(fake_service.url)
    events = Recorder()
    sdk.set_on_event(events)
    result = login(sdk, cert)
    assert (result.is_success, result.message, result.data) == (False, CLOSED, None)
    assert sdk.recover_event_data().message == NOT_LOGGED_IN
    assert [f["body"]["auca"] for f in frames(fake_service, "AthMFAAUTHN")] == [0, 100][:1 + (auca == 100)]
    events.wait_until(lambda calls: len(after_construction(calls)) == 1)
    # Only a failed second phase sends "login failed". Whether it or the disconnect comes first is a
    # race, so it shows at the disconnect of a later login that fails without an event of its own.
    fake_service.refuse(PID, "phase1", cause="x", times=1)
    assert login(sdk, cert).message == "Login Error, x"
    fake_service.fault("close")
    calls = after_construction(events.wait_until(lambda calls: len(after_construction(calls)) == 3))
    assert [c for c, _ in calls[1:]] == ["100", held_event]
    assert ("200", "logged in") not in calls
    # Each login opened a connection of its own; the next one does too, and succeeds.
    assert login(sdk, cert).is_success
    assert len({f["conn"] for f in frames(fake_service)}) == 3


ACCOUNT = {"comp": 6460, "ptid": "26", "domn": 1, "mode": 0, "chst_25": 0, "name": "n"}


def phase_reply(xpsauthn=True, accounts=True):
    blocks = {}
    if xpsauthn:
        blocks["XPSAUTHN"] = {"ptid": PID, "lmor": "FAKE//127.0.0.1", "ausq": 0}
    if accounts:
        blocks["XPPPARTYS"] = {"XPPPARTYS": [ACCOUNT]}
    return reply_body("AthMFAAUTHN", **blocks)


@pytest.mark.parametrize("auca, reply, message, logged_in", [
    (0, phase_reply(xpsauthn=False), "Login Error", False),
    (100, phase_reply(xpsauthn=False), "Login Error", True),
    (100, phase_reply(accounts=False), "查無資料", True),
    (100, reply_body("AthMFAAUTHN", XPSAUTHN={"ptid": PID}, XPPPARTYS=[ACCOUNT]), "查無資料", True),
])
def test_login_replies_without_their_blocks(fake_service, auca, reply, message, logged_in):
    cert = make_user(fake_service)
    fake_service.script("AthMFAAUTHN", match={"auca": auca}, reply=reply)
    sdk = CoreSDK(fake_service.url)
    events = Recorder()
    sdk.set_on_event(events)
    result = login(sdk, cert)
    assert (result.is_success, result.message, result.data) == (False, message, None)
    assert len(frames(fake_service, "AthMFAAUTHN")) == (2 if auca == 100 else 1)
    # Logged in or not: the recovery call goes out (the service, which saw no login, refuses it) or not.
    assert (sdk.recover_event_data().message == NOT_LOGGED_IN) is not logged_in
    assert len(frames(fake_service, "XCPRecover")) == logged_in
    fake_service.fault("close")
    calls = events.wait_for(("300", "disconnect"))
    # Only a second phase reply that decodes announces the login.
    announced = logged_in and message != "Login Error"
    assert [c for c, _ in after_construction(calls)] == ["200"] * announced + ["300"]
    assert frames(fake_service, "GetNFOMacomExt") == []


# ---------------------------------------------------------------- direct-market-access login

def write_settings(text='{"ip": "127.0.0.1"}'):
    with open("dma_setting.json", "w") as f:
        f.write(text)


def test_dma_login(fake_service):
    write_settings()
    fake_service.add_user(PID, PASSWORD, dma_allowed=True, auec="B02")
    sdk = CoreSDK(fake_service.url)
    events = Recorder()
    sdk.set_on_event(events)
    result = sdk.dma_login(PID, PASSWORD)
    assert result.is_success, result.message
    assert accounts_of(result) == [("測試帳戶", "6460", "26", "stock"), ("測試帳戶", "6460", "1234567", "futopt")]
    calls = events.wait_for(("200", "logged in"))
    assert ("201", "B02，") in calls
    (request,) = frames(fake_service, "AthPWDAUTHN")
    assert request["body"] == {"_clid": "Grelm_Py_API,2.0.1", "_json": 1, "auin": PASSWORD, "auno": 0,
                               "clerk": "32801", "ptid": PID}
    assert [q["body"]["lino"] for q in frames(fake_service, "GetNFOMacomExt")] == ["2", "32", "1", "31"]
    # Later requests carry this login's clerk code.
    assert sdk.recover_event_data().is_success
    (recover,) = frames(fake_service, "XCPRecover")
    assert recover["body"] == {"_json": 1, "clerk": "32801", "domn": "1", "sbdm": "0"}


@pytest.mark.parametrize("settings, message", [
    (None, "The DMA settint file location my be wrong ./dma_setting.json"),
    ("", None),  # the JSON reader's own description
    ("{} []", None),
    (b"\xff\xfe", "Cert file read error"),
])
def test_dma_settings_file_is_checked_before_connecting(fake_service, settings, message):
    if isinstance(settings, bytes):
        with open("dma_setting.json", "wb") as f:
            f.write(settings)
    elif settings is not None:
        write_settings(settings)
    fake_service.add_user(PID, PASSWORD, dma_allowed=True)
    sdk = CoreSDK(fake_service.url)
    result = sdk.dma_login(PID, PASSWORD)
    assert result.is_success is False
    assert result.message == message if message else result.message
    assert frames(fake_service) == []


@pytest.mark.parametrize("settings", ["{}", "[]", "0", " \n{\"a\": [1]}\n"])
def test_any_single_json_value_is_a_settings_file(fake_service, settings):
    write_settings(settings)
    fake_service.add_user(PID, PASSWORD, dma_allowed=True)
    assert CoreSDK(fake_service.url).dma_login(PID, PASSWORD).is_success


def wire_account(account, chmm_21=None, chmm_30=None):
    return {"comp": 6460, "ptid": account, "domn": 1, "mode": 0, "chmm_21": chmm_21, "chmm_30": chmm_30,
            "chst_25": 0, "name": "n"}


@pytest.mark.parametrize("login_ip, accounts, expected", [
    ("10.0.0.1", [wire_account("1", chmm_21="10.0.0.1"), wire_account("2", chmm_30="10.0.0.1"),
                  wire_account("3", chmm_21="10.0.0.2")], ["1", "2"]),
    ("10.0.0.1", [wire_account("1", chmm_21="10.0.0.2", chmm_30="10.0.0.3")],
     "您無申請DMA權限或與申請IP不符，請與營業員聯絡"),
    ("", [wire_account("1", chmm_21=""), wire_account("2")], ["1"]),
    ("10.0.0.1", [dict(wire_account("1", chmm_21="10.0.0.1"), chst_25=None)],
     "無簽署完成API使用風險暨聲明書帳號，請與營業員聯絡"),
])
def test_dma_accounts_follow_the_login_address(fake_service, login_ip, accounts, expected):
    write_settings()
    fake_service.add_user(PID, PASSWORD, dma_allowed=True, login_ip=login_ip, accounts=accounts)
    sdk = CoreSDK(fake_service.url)
    result = sdk.dma_login(PID, PASSWORD)
    if isinstance(expected, list):
        assert [a.account for a in result.data] == expected
    else:
        assert (result.is_success, result.message) == (False, expected)
    assert sdk.recover_event_data().is_success  # logged in either way


@pytest.mark.parametrize("lmor", [None, "10.0.0.1"])
def test_dma_login_without_a_login_address(fake_service, lmor):
    write_settings()
    info = {"ptid": PID, "ausq": 0}
    if lmor is not None:
        info["lmor"] = lmor
    fake_service.script("AthPWDAUTHN", reply=reply_body("AthPWDAUTHN", XPSAUTHN=info,
                                                        XPPPARTYS={"XPPPARTYS": [wire_account("1", "10.0.0.1")]}))
    sdk = CoreSDK(fake_service.url)
    events = Recorder()
    sdk.set_on_event(events)
    result = sdk.dma_login(PID, PASSWORD)
    assert (result.is_success, result.message) == (False, "Login Error, " + IP_MISMATCH)
    events.wait_for(("200", "logged in"))
    assert frames(fake_service, "GetNFOMacomExt") == []


def test_refused_dma_login(fake_service):
    write_settings()
    fake_service.add_user(PID, PASSWORD, dma_allowed=False)
    sdk = CoreSDK(fake_service.url)
    events = Recorder()
    sdk.set_on_event(events)
    result = sdk.dma_login(PID, PASSWORD)
    assert result.message == "Login Error, direct market access not allowed"
    assert sdk.recover_event_data().message == NOT_LOGGED_IN
    fake_service.fault("close")
    assert ("300", "disconnect") not in events.wait_for(("303", "login failed"))


def test_dma_login_after_a_certificate_login_takes_over_the_clerk_code(fake_service):
    write_settings()
    cert = make_user(fake_service, dma_allowed=True)
    sdk = CoreSDK(fake_service.url)
    assert login(sdk, cert).is_success
    assert sdk.recover_event_data().is_success
    assert sdk.dma_login(PID, PASSWORD).is_success
    assert sdk.recover_event_data().is_success
    assert [f["body"]["clerk"] for f in frames(fake_service, "XCPRecover")] == ["32800", "32801"]
    assert len({f["conn"] for f in frames(fake_service)}) == 1  # the open connection is used


@pytest.mark.parametrize("certificate_login_first", [False, True])
def test_orders_after_a_dma_login_are_signed_only_with_an_earlier_certificate(fake_service, certificate_login_first):
    write_settings()
    cert = make_user(fake_service, dma_allowed=True, require_signature=False)
    sdk = CoreSDK(fake_service.url)
    if certificate_login_first:
        assert login(sdk, cert).is_success
    result = sdk.dma_login(PID, PASSWORD)
    assert result.is_success, result.message
    q = _dorvi_qev
    order = q.Order(q.BSAction.Buy, "2330", 1000, q.MarketType.Common, q.PriceType.Limit, q.TimeInForce.ROD,
                    q.OrderType.Stock, "580", None)
    placed = sdk.stock.place_order(result.data[0], order)
    assert placed.is_success, placed.message
    (frame,) = frames(fake_service, "SetXBFTXOrd")
    assert frame["body"]["clerk"] == "32801"
    if certificate_login_first:
        assert frame["signature_ok"] is True and frame["body"]["_sigs"] == cert["serial_text"]
    else:
        assert frame["signature_ok"] is None and not {"_sigs", "_sigf", "_sign"} & set(frame["body"])


# ---------------------------------------------------------------- logout and login again

def test_logout_then_login_again_on_a_new_connection(fake_service):
    cert = make_user(fake_service)
    sdk = CoreSDK(fake_service.url)
    events = Recorder()
    sdk.set_on_event(events)
    assert login(sdk, cert).is_success
    assert sdk.logout() is True
    assert sdk.recover_event_data().message == NOT_LOGGED_IN
    assert login(sdk, cert).is_success
    assert sdk.recover_event_data().is_success
    calls = events.wait_until(lambda calls: calls.count(("200", "logged in")) == 2)
    assert calls[calls.index(("302", "manual disconnect")):] == [
        ("302", "manual disconnect"), ("100", "connected"), ("200", "logged in")]
    sent = frames(fake_service)
    assert len({f["conn"] for f in sent}) == 2
    ids = [int(f["header"]["_requestID"]) for f in sent]
    assert ids == list(range(ids[0], ids[0] + len(ids)))  # one counter across connections
    assert all(f["header"]["_requestID"] == str(i) for f, i in zip(sent, ids))


def test_login_right_after_logout_uses_a_new_connection(fake_service):
    write_settings()
    fake_service.add_user(PID, PASSWORD, dma_allowed=True)
    sdk = CoreSDK(fake_service.url)
    for _ in range(5):
        result = sdk.dma_login(PID, PASSWORD)
        assert result.is_success, result.message
        assert sdk.logout() is True
    assert len({f["conn"] for f in frames(fake_service, "AthPWDAUTHN")}) == 5


def test_logout_always_returns_true(fake_service):
    sdk = CoreSDK(fake_service.url)
    assert sdk.logout() is True
    assert sdk.logout() is True
    with pytest.raises(TypeError):
        sdk.logout(1)


# ---------------------------------------------------------------- market-data token

def start_helper(script, *args):
    proc = subprocess.Popen([sys.executable, os.path.join(REALTIME, script), *args], stdout=subprocess.PIPE,
                            text=True)
    port = int(proc.stdout.readline().split()[0])
    return proc, port


# The token exchange can only be pointed at the local token service by the test build of the module;
# the release one (build/python) would post to the built-in address.
MODULE_DIR = os.path.dirname(os.path.abspath(_dorvi_qev.__file__))
TEST_BUILD = os.path.basename(MODULE_DIR) == "python_test"


def test_only_the_test_build_reads_the_token_address_override():
    assert TEST_BUILD, "run with build/python_test first on PYTHONPATH"
    release = os.path.join(os.path.dirname(MODULE_DIR), "python", os.path.basename(_dorvi_qev.__file__))
    with open(release, "rb") as f:
        assert b"QEV_TEST_REALTIME_REST_URL" not in f.read()
    with open(_dorvi_qev.__file__, "rb") as f:
        assert b"QEV_TEST_REALTIME_REST_URL" in f.read()


@pytest.fixture
def token_server(fake_service):
    assert TEST_BUILD, "the token tests need build/python_test first on PYTHONPATH"
    proc, port = start_helper("token_server.py", fake_service.workdir)
    yield f"https://127.0.0.1:{port}"
    proc.terminate()
    proc.wait(LONG_WAIT)


@pytest.fixture
def logged_in_sdk(fake_service, monkeypatch):
    for name in ("HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy", "NO_PROXY", "no_proxy"):
        monkeypatch.delenv(name, raising=False)
    cert = make_user(fake_service, auth_text="授權-xyz")
    sdk = CoreSDK(fake_service.url)
    assert login(sdk, cert).is_success
    return sdk


def test_exchange_realtime_token(fake_service, token_server, logged_in_sdk, monkeypatch):
    monkeypatch.setenv("QEV_TEST_REALTIME_REST_URL", token_server + "/ok")
    assert logged_in_sdk.exchange_realtime_token() == "tok-授權-xyz"
    (request,) = frames(fake_service, "Ath3rdAUTHN")
    assert request["body"] == {"_json": 1, "auau": "GRELM"} and "_intf" not in request["header"]


def test_exchange_realtime_token_through_a_proxy(fake_service, token_server, logged_in_sdk, monkeypatch,
                                                 tmp_path):
    log = tmp_path / "proxy.log"
    proc, port = start_helper("connect_proxy.py", str(log))
    try:
        monkeypatch.setenv("QEV_TEST_REALTIME_REST_URL", token_server + "/ok")
        monkeypatch.setenv("HTTPS_PROXY", f"http://127.0.0.1:{port}")
        assert logged_in_sdk.exchange_realtime_token() == "tok-授權-xyz"
    finally:
        proc.terminate()
        proc.wait(LONG_WAIT)
    assert log.read_text() == "CONNECT 127.0.0.1:%s\n" % token_server.rsplit(":", 1)[1]


@pytest.mark.parametrize("mode, prefix", [
    ("status401", "Realtime Token error, "),
    ("notjson", "Failed to read JSON: "),
    ("notoken", "查無資料"),
])
def test_exchange_realtime_token_failures(token_server, logged_in_sdk, monkeypatch, mode, prefix):
    monkeypatch.setenv("QEV_TEST_REALTIME_REST_URL", f"{token_server}/{mode}")
    with pytest.raises(ValueError) as info:
        logged_in_sdk.exchange_realtime_token()
    assert str(info.value).startswith(prefix)
    if mode == "status401":
        assert "401" in str(info.value)


def test_exchange_realtime_token_needs_a_login(fake_service, token_server, monkeypatch):
    monkeypatch.setenv("QEV_TEST_REALTIME_REST_URL", token_server + "/ok")
    sdk = CoreSDK(fake_service.url)
    with pytest.raises(ValueError, match="^Login Error, not logged in$"):
        sdk.exchange_realtime_token()
    sdk.logout()
    with pytest.raises(ValueError) as info:
        sdk.exchange_realtime_token()
    assert str(info.value) == "Login Error, Unable to make method calls because underlying connection is closed"


# ---------------------------------------------------------------- event recovery

def test_recover_event_data(fake_service):
    sdk = CoreSDK(fake_service.url)
    result = sdk.recover_event_data()
    assert (result.is_success, result.message, result.data) == (False, NOT_LOGGED_IN, None)
    assert frames(fake_service) == []
    recover = [{"ptid": "26", "comp": 6460, "domn": 1, "mode": 0, "subj": "XBFTXORD", "count": 3},
               {"ptid": "1234567", "comp": 6460, "domn": 2, "mode": 0, "subj": "XBFTXFIL", "count": 1}]
    cert = make_user(fake_service, recover=recover)
    assert login(sdk, cert).is_success
    result = sdk.recover_event_data()
    assert result.is_success and result.message is None
    assert [(r.branch_no, r.account, r.account_type, r.recover_type, r.recover_count) for r in result.data] == [
        ("6460", "26", "stock", "order", 3), ("6460", "1234567", "futopt", "filled", 1)]
    assert str(result.data[0]) == ('Recover {\n    branch_no: "6460",\n    account: "26",\n'
                                   '    account_type: "stock",\n    recover_type: "order",\n    recover_count: 3,\n}')
    (request,) = frames(fake_service, "XCPRecover")
    assert request["body"] == {"_json": 1, "clerk": "32800", "domn": "1", "sbdm": "0"}
    assert "_intf" not in request["header"]


# A raw reply frame up to its body.
RECOVER_HEADER = '{"_requestID":"$requestID","Z":0,"_code":0,"_oprn":"XCPRecover"}'


@pytest.mark.parametrize("reply", [reply_body("XCPRecover", RECs={"RECs": []}), RECOVER_HEADER + '[{"RECs": []}]'],
                         ids=["object", "array"])
def test_recover_event_data_with_nothing_missed(fake_service, reply):
    cert = make_user(fake_service)
    sdk = CoreSDK(fake_service.url)
    assert login(sdk, cert).is_success
    fake_service.script("XCPRecover", reply=reply)
    result = sdk.recover_event_data()
    assert (result.is_success, result.message, result.data) == (True, None, [])


@pytest.mark.parametrize("reply, message", [
    (reply_body("XCPRecover"), "查無資料"),
    (reply_body("XCPRecover", RECs={"RECs": [{"ptid": "1"}]}),
     "回傳格式解析失敗, 原因 missing field `comp` 請洽所屬營業員"),
    (reply_body("XCPRecover", code=7, cause="查詢失敗"), "查詢失敗"),
    # A reply that is no record at all tells nothing about missed events: not an empty list.
    (RECOVER_HEADER + '"text"',
     "回傳格式解析失敗, 原因 invalid type: string \"text\", expected struct RecoverResponse 請洽所屬營業員"),
    (RECOVER_HEADER + "[1, 2]",
     "回傳格式解析失敗, 原因 invalid length 2, expected fewer elements in array 請洽所屬營業員"),
], ids=["no list", "an entry without comp", "refused", "a text", "an array too long"])
def test_recover_event_data_failures(fake_service, reply, message):
    cert = make_user(fake_service)
    sdk = CoreSDK(fake_service.url)
    assert login(sdk, cert).is_success
    fake_service.script("XCPRecover", reply=reply)
    result = sdk.recover_event_data()
    assert (result.is_success, result.message, result.data) == (False, message, None)


# ---------------------------------------------------------------- the Python face

def test_arguments_are_checked_before_anything_is_sent(fake_service):
    sdk = CoreSDK(fake_service.url)
    with pytest.raises(TypeError, match="^argument 'personal_id': 'int' object cannot be converted to 'str'$"):
        sdk.login(1, PASSWORD, "x.p12")
    with pytest.raises(TypeError, match="^argument 'pass': "):
        sdk.login(PID, None, "x.p12")
    with pytest.raises(TypeError, match="^argument 'cert_pass': "):
        sdk.login(PID, PASSWORD, "x.p12", 5)
    with pytest.raises(TypeError, match="cert_path"):
        sdk.login(PID, PASSWORD)
    with pytest.raises(TypeError, match="^argument 'pass': "):
        sdk.dma_login(PID, **{"pass": b"pw"})
    with pytest.raises(TypeError):
        sdk.recover_event_data(1)
    assert frames(fake_service) == []


def test_keyword_arguments(fake_service):
    cert = make_user(fake_service)
    sdk = CoreSDK(fake_service.url)
    assert sdk.login(personal_id=PID, cert_path=cert["p12_path"], cert_pass=None, **{"pass": PASSWORD}).is_success


def test_method_table_and_documentation():
    names = [n for n, v in vars(CoreSDK).items() if callable(v) and not n.startswith("__")]
    assert names == ["dma_login", "logout", "login", "exchange_realtime_token", "recover_event_data",
                     "set_on_order", "set_on_order_changed", "set_on_filled", "set_on_futopt_order",
                     "set_on_order_futopt_changed", "set_on_futopt_filled", "set_on_event"]
    assert CoreSDK.login.__text_signature__ == "($self, personal_id, pass, cert_path, cert_pass=None)"
    assert CoreSDK.dma_login.__text_signature__ == "($self, personal_id, pass)"
    doc = CoreSDK.login.__doc__
    assert doc.startswith("Login Dorvi Qev with Your Account\n\nArgs:\n"
                          "personal_id( string ) : Your dorvi account ID.\n")
    assert "\n\nFor example :\nResult {\n  is_success: True,\n  message: None,\n  data: [Account {\n" in doc
    assert doc.count('account_type: "stock"') == 2
    for name in ("dma_login", "logout", "exchange_realtime_token", "recover_event_data"):
        method = getattr(CoreSDK, name)
        assert method.__doc__ is None and method.__text_signature__.startswith("($self")


# ---------------------------------------------------------------- secrets stay out of the logs

def test_no_secret_reaches_a_log_file(fake_service, token_server, tmp_path):
    """In a fresh process (logging is set up once per process, in its working directory)."""
    authorisation = "授權-Zq9-auth-text"  # the service's answer to Ath3rdAUTHN: worth a token
    cert = make_user(fake_service, dma_allowed=True, auth_text=authorisation)
    program = f"""
        import _dorvi_qev
        open("dma_setting.json", "w").write("{{}}")
        sdk = _dorvi_qev.CoreSDK({fake_service.url!r})
        assert sdk.login({PID!r}, {PASSWORD!r}, {cert["p12_path"]!r}).is_success
        assert sdk.dma_login({PID!r}, {PASSWORD!r}).is_success
        print(sdk.exchange_realtime_token())
        sdk.logout()
    """
    env = dict(os.environ, QEV_TEST_REALTIME_REST_URL=token_server + "/ok")
    for name in ("HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"):
        env.pop(name, None)
    run = subprocess.run([sys.executable, "-c", textwrap.dedent(program)], cwd=tmp_path, env=env,
                         capture_output=True, text=True, timeout=3 * LONG_WAIT)
    assert run.returncode == 0, run.stderr
    token = run.stdout.strip().splitlines()[-1]
    assert token == "tok-" + authorisation
    signature = frames(fake_service, "AthMFAAUTHN")[1]["body"]["auth"]

    texts = {}
    for path in glob.glob(str(tmp_path / "log" / "*.log.*")):
        with open(path, encoding="utf-8") as f:
            lines = f.read().splitlines()
        if os.path.basename(path).startswith("program.log."):
            lines = [base64.b64decode(line).decode("utf-8") for line in lines]
        texts[os.path.basename(path).split(".")[0]] = "\n".join(lines)
    assert sorted(texts) == ["client", "notify", "program"]
    for name, text in texts.items():
        for secret in (PASSWORD, signature, token, authorisation):
            assert secret not in text, name
    program_log = texts["program"]
    assert program_log.count('"auin":"<redacted>"') == 2
    # The signature of phase 2, then the authorisation text in the reply line (the rest of it kept).
    assert program_log.count('"auth":"<redacted>"') == 2
    assert f'"XPSAUTHN":{{"auth":"<redacted>","ptid":"{PID}"}}' in program_log and '"_oprn":"Ath3rdAUTHN"' in program_log
    assert f'"auin":"{PID}"' in program_log  # the plain text of phase 2 is no secret
    assert "[login] personal_id=A123456789" in texts["client"]
    assert "[dma_login] personal_id=A123456789" in texts["client"]
    assert "this account require 2fa" in texts["client"]
    assert "[logout] user manually logout" in texts["client"]
    assert texts["client"].count("[future_option_mapping]: ") == 8
    assert "[login] exchange_realtime_token" in program_log
