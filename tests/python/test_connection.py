"""CoreSDK against the fake trading service: construction, events, pushed reports reaching the
callables, the ways a connection ends, and a program that exits while everything runs."""
import base64
import contextlib
import glob
import json
import os
import signal
import subprocess
import sys
import textwrap
import threading
import time

import pytest

import _dorvi_qev
from _dorvi_qev import CoreSDK
from control import LONG_WAIT, FakeService
from helpers_events import Recorder
from helpers_interpreter import WAITS_FOR_THREADING_IMPORTER, fork_warnings_apart, forks_warned

HERE = os.path.dirname(os.path.abspath(__file__))


pytestmark = pytest.mark.usefixtures("in_tmp")


def order_body(**extra):
    body = {"_oxtp": 0, "domn": 1, "date": "20261212", "txse": "7", "comp": 6460, "sett": "26",
            "symb": "2330", "losh": 1, "txpt": 0, "txpr": 580.5, "txsh": 1000, "txst": 10}
    body.update(extra)
    return body


def fill_body(**extra):
    body = {"date": "20261212", "comp": 6460, "sett": "26", "comm": "A0001", "symb": "2330", "losh": 2,
            "txtr": 0, "txse": "7", "fxse": "F1", "agpr": 580.5, "agsh": 1000, "fxpr": 580.5,
            "fxtm": "093015123", "clor": None}
    body.update(extra)
    return body


def test_construction_reports_connected(fake_service):
    events = Recorder()
    sdk = CoreSDK(fake_service.url)
    sdk.set_on_event(events)
    # The event is usually taken before the callable is registered; a disconnect always comes after.
    fake_service.fault("close")
    calls = events.wait_until(lambda calls: ("300", "disconnect") in calls)
    assert calls[-1] == ("300", "disconnect")
    assert all(isinstance(c, str) and isinstance(t, str) for c, t in calls)


@pytest.mark.parametrize("url, text", [
    ("", "ConfigUrl error, relative URL without a base"),
    ("wss://", "ConfigUrl error, empty host"),
    ("wss://127.0.0.1:1/TASP/XCPXWS", "URL error: Unable to connect to wss://127.0.0.1:1/TASP/XCPXWS"),
    # Hosts are read as browsers read them: the short form of 127.0.0.1 is tried there.
    ("wss://0x7f.1:1/TASP/XCPXWS", "URL error: Unable to connect to wss://127.0.0.1:1/TASP/XCPXWS"),
    ("wss://127.0.0.1.5:1/TASP/XCPXWS", "ConfigUrl error, invalid IPv4 address"),
])
def test_construction_failures_raise_value_error(fake_service, url, text):
    with pytest.raises(ValueError) as info:
        CoreSDK(url)
    assert str(info.value) == text


@pytest.mark.parametrize("case", ["untrusted CA", "certificate for another name"])
def test_a_service_that_fails_verification_is_refused(fake_service, monkeypatch, case):
    if case == "untrusted CA":
        svc, other = fake_service, None
        monkeypatch.setenv("SSL_CERT_FILE", "/etc/ssl/certs/ca-certificates.crt")
    else:
        # Its CA is trusted, but its certificate is not valid for "localhost", the name connected to.
        svc = other = FakeService(server_name="other.test")
        monkeypatch.setenv("SSL_CERT_FILE", svc.ca_file)
    try:
        before = svc.call("connections")["total"]
        with pytest.raises(ValueError) as info:
            CoreSDK(svc.url)
        assert str(info.value) == "TLS error: certificate verify failed (SSL routines)"
        assert svc.call("connections")["total"] == before and svc.handshakes() == []
    finally:
        if other:
            other.close()


def test_url_must_be_text(fake_service):
    with pytest.raises(TypeError, match="^argument 'url': 'int' object cannot be converted to 'str'$"):
        CoreSDK(5)
    with pytest.raises(TypeError):
        CoreSDK(url=b"wss://x")


def test_pushed_reports_reach_their_callables(fake_service):
    sdk = CoreSDK(fake_service.url)
    orders, changes, fills = Recorder(), Recorder(), Recorder()
    sdk.set_on_order(orders)
    sdk.set_on_order_changed(changes)
    sdk.set_on_filled(fills)
    fake_service.push(topic_code="XBFTXORD", body=order_body(txen="委託成功", txec="OK"))
    fake_service.push(topic_code="XBFTXORD", body=order_body(_oxtp=30, ttck="9090"))
    fake_service.push(topic_code="XBFTXFIL", body=fill_body())

    (message, record), = orders.wait(1)
    assert message == "[委託成功]OK"
    assert type(record).__name__ == "OrderResult"
    assert record.stock_no == "2330" and record.seq_no == "7" and record.branch_no == "6460"
    assert record.buy_sell == _dorvi_qev.BSAction.Buy
    assert record.price == 580.5 and record.quantity == 1000

    (message, record), = changes.wait(1)
    assert message == "交易所穩定價格機制啟動，剩餘口數已取消"
    (message, record), = fills.wait(1)
    assert message is None
    assert type(record).__name__ == "FilledData"
    assert record.buy_sell == _dorvi_qev.BSAction.Sell and record.filled_qty == 1000


def test_futopt_reports_reach_their_callables(fake_service):
    sdk = CoreSDK(fake_service.url)
    fills = Recorder()
    sdk.set_on_futopt_filled(fills)
    body = {"date": "20261212", "comp": 6460, "sett": "26", "comm": "B1", "symb": "TXF", "losh": 1,
            "txtr": 0, "txse": "1", "fxse": "F", "agpr": 17000.0, "agsh": 1, "fxpr": 17000.0,
            "fxtm": "093015", "domn": 2}
    fake_service.push(topic_code="XBFTXFIL", body=body)
    (message, record), = fills.wait(1)
    assert type(record).__name__ == "FutOptFilledData"


def test_bad_frames_are_dropped_and_events_go_on(fake_service):
    sdk = CoreSDK(fake_service.url)
    orders = Recorder()
    sdk.set_on_order(orders)
    fake_service.send_raw(text="garbage")
    fake_service.push(topic_code="XBFTXORD", body={"_oxtp": 0, "domn": 1})  # no record in it
    fake_service.send_raw(binary="/w==")
    fake_service.push(topic_code="XBFTXORD", body=order_body())
    assert len(orders.wait(1)) == 1


def test_an_unreadable_frame_is_logged_by_its_start_and_size(fake_service):
    # In a fresh interpreter: the log files are the process's, made by its first CoreSDK.
    size = 8 * 1024 * 1024
    result = run_program(control_client(fake_service) + f"""
        import glob, threading, _dorvi_qev
        sdk = _dorvi_qev.CoreSDK({fake_service.url!r})
        handled = threading.Event()
        sdk.set_on_order(lambda message, record: handled.set())
        control("send_raw", size={size})  # a text frame of "x"s: no JSON at all
        control("push", topic_code="XBFTXORD", body={order_body()!r})
        assert handled.wait({LONG_WAIT})  # reports are handled in order: the garbage was handled first
        print(glob.glob("log/program.log.*")[0])
    """)
    assert result.returncode == 0, result.stderr
    path = result.stdout.splitlines()[-1]
    assert os.path.getsize(path) < 64 * 1024
    with open(path) as log:
        lines = [base64.b64decode(line).decode() for line in log]
    shown = "x" * 1024 + f"... ({size} bytes)"
    expected = [" DEBUG sdk_core::dorvi::ws_connector] [ws response body]" + shown,
                " ERROR sdk_core::dorvi::ws_connector] Incoming message isn't recognised as event or method response: "
                + shown]
    cut = [line for line in lines if "x" * 1024 in line]
    assert len(cut) == 2 and all(line.endswith(tail) for line, tail in zip(cut, expected)), cut


def test_a_large_readable_frame_is_written_whole_once(fake_service):
    # Each frame carries a run of its own letter; the log may hold that run once, and otherwise
    # only the first KiB of the frame. program.log is base64 (4/3 of its text), notify.log plain.
    size = 1024 * 1024
    notify = {"_c": "XCPNotify", "U": "fake"}
    order_notify = dict(notify, _t="TASP.NOTIFY.XBFTXORD")
    cases = {  # name: (letter, header, body, key of the run, its size, reports it makes reach the callable)
        "system push": ("a", {"_c": "c", "_t": "t", "Z": 0, "_code": 0, "_time": "t"}, {}, "run", size, 0),
        "unknown notify code": ("b", dict(notify, _t="TASP.NOTIFY.ZZZZZZZZ"), {}, "run", size, 0),
        "reply nobody waits for": ("c", {"_requestID": "424242", "Z": 0, "_code": 0}, {}, "run", size, 0),
        "other header": ("d", {"x": 1}, {}, "run", size, 0),
        "stock order report that does not decode": ("e", order_notify, {"_oxtp": 0, "domn": 1}, "run", size, 0),
        "futopt fill that does not decode": ("f", dict(notify, _t="TASP.NOTIFY.XBFTXFIL"), {"domn": 2}, "run",
                                             size, 0),
        "stock order report": ("g", order_notify, order_body(), "run", size, 1),
        # The decoder's text quotes the string it met where a number belongs.
        "stock order report with a text quantity": ("h", order_notify, order_body(), "txsh", 4 * size, 0),
    }
    result = run_program(control_client(fake_service) + f"""
        import glob, json, os, threading, _dorvi_qev
        def log_bytes():
            return sum(os.path.getsize(path) for path in glob.glob("log/*"))
        sdk = _dorvi_qev.CoreSDK({fake_service.url!r})
        reports, arrived = [], threading.Condition()
        def on_order(message, record):
            with arrived:
                reports.append(record)
                arrived.notify_all()
        sdk.set_on_order(on_order)
        grown = {{}}
        for name, (letter, header, body, key, run, delivered) in {cases!r}.items():
            frame = json.dumps(header) + json.dumps(dict(body, **{{key: letter * run}}))
            before, expected = log_bytes(), len(reports) + delivered + 1
            control("send_raw", text=frame)
            # Frames are handled in order: once this report is in, the frame before it was logged.
            control("push", topic_code="XBFTXORD", body={order_body()!r})
            with arrived:
                assert arrived.wait_for(lambda: len(reports) == expected, {LONG_WAIT}), name
            grown[name] = (log_bytes() - before) / len(frame.encode())
        print(json.dumps(grown))
    """)
    assert result.returncode == 0, result.stderr
    grown = json.loads(result.stdout.splitlines()[-1])
    lines = []
    for path in glob.glob("log/*.log.*"):
        with open(path) as log:
            lines += [base64.b64decode(line).decode() if "program.log" in path else line for line in log]
    # name: (lines holding the run, log bytes per frame byte)
    written = {name: (sum(letter * run in line for line in lines), round(grown[name], 2))
               for name, (letter, _, _, _, run, _) in cases.items()}
    assert {name: w for name, w in written.items() if not (w[0] == 1 and w[1] < 1.4)} == {}


def test_callable_errors_are_discarded_and_callables_may_reregister(fake_service):
    sdk = CoreSDK(fake_service.url)
    second = Recorder()

    def first(message, record):
        sdk.set_on_order(second)  # re-entrant registration must not deadlock
        raise ValueError("ignored")

    sdk.set_on_order(first)
    sdk.set_on_event(5)  # not callable: its TypeError is discarded too
    sdk.set_on_filled(5)
    fake_service.push(topic_code="XBFTXFIL", body=fill_body())
    fake_service.push(topic_code="XBFTXORD", body=order_body(), count=3)
    assert len(second.wait(2)) == 2
    sdk.set_on_order(None)
    fake_service.push(topic_code="XBFTXORD", body=order_body())
    # Reports reach the callables in the order they came: once a later one is in, the one before
    # it has been dropped.
    filled = Recorder()
    sdk.set_on_filled(filled)
    fake_service.push(topic_code="XBFTXFIL", body=fill_body())
    filled.wait(1)
    assert len(second.calls) == 2
    fake_service.fault("close")  # its disconnect goes to the 5 of the event slot


def test_registration_from_other_threads_while_a_callable_runs(fake_service):
    sdk = CoreSDK(fake_service.url)
    entered, release = threading.Event(), threading.Event()
    done = Recorder()

    def slow(message, record):
        entered.set()
        release.wait()
        done(message)

    sdk.set_on_order(slow)
    try:
        fake_service.push(topic_code="XBFTXORD", body=order_body())
        assert entered.wait(LONG_WAIT)
        others = [threading.Thread(target=sdk.set_on_filled, args=(print,)) for _ in range(8)]
        for t in others:
            t.start()
        # The callable runs until released: registrations that waited for it would not end here.
        for t in others:
            t.join(LONG_WAIT)
            assert not t.is_alive()
    finally:
        release.set()
    done.wait(1)


def test_no_report_is_lost_under_a_burst(fake_service):
    sdk = CoreSDK(fake_service.url)
    orders = Recorder()
    sdk.set_on_order(orders)
    fake_service.push(topic_code="XBFTXORD", body=order_body(), count=2000, seq_key="txse")
    calls = orders.wait(2000)
    assert [r.seq_no for _, r in calls] == [str(i) for i in range(2000)]


def test_logout_from_a_service_that_never_answers_the_close(fake_service):
    cert = fake_service.issue_cert("A123456789")
    fake_service.add_user("A123456789", "pw", cert_pem=cert["cert_pem"])
    # In a fresh interpreter, with a short close limit; the logout's bound follows it (2 s more).
    result = run_program(control_client(fake_service) + f"""
        import json, threading, time, _dorvi_qev
        sdk = _dorvi_qev.CoreSDK({fake_service.url!r})
        manual = threading.Event()
        sdk.set_on_event(lambda code, text: (code, text) == ("302", "manual disconnect") and manual.set())
        assert sdk.login("A123456789", "pw", {cert["p12_path"]!r}).is_success
        control("fault", mode="ignore_close")
        start = time.monotonic()
        assert sdk.logout() is True
        elapsed = time.monotonic() - start
        deadline = time.monotonic() + {LONG_WAIT}
        while control("connections")["count"] and time.monotonic() < deadline:
            time.sleep(0.01)
        closed = control("connections")["count"] == 0
        assert manual.wait({LONG_WAIT})
        again = sdk.login("A123456789", "pw", {cert["p12_path"]!r})
        assert again.is_success, again.message
        print(json.dumps({{"elapsed": elapsed, "closed": closed, "open": control("connections")["count"]}}))
    """, {"QEV_TEST_CLOSE_MS": "300"})
    assert result.returncode == 0, result.stderr
    report = json.loads(result.stdout.splitlines()[-1])
    # Bounded: the half-closed connection is given up after the close limit, as if the peer had
    # closed it, and the logout returns then, well before its own bound.
    assert 0.3 <= report["elapsed"] < 2.3 and report["closed"], report
    logins = [f["conn"] for f in fake_service.received(oprn="AthMFAAUTHN")]
    assert len(set(logins)) == 2
    assert report["open"] == 1


def run_program(body, env_extra=None, timeout=3 * LONG_WAIT):
    """Runs body in a child interpreter. Its own waits for what must come take LONG_WAIT each: the
    child has time for one of them to fail with its own message."""
    env = dict(os.environ)
    env.update(env_extra or {})
    env["PYTHONPATH"] = os.pathsep.join(filter(None, [os.environ.get("PYTHONPATH", ""), HERE]))
    return subprocess.run([sys.executable, "-c", textwrap.dedent(body)], env=env, capture_output=True,
                          text=True, timeout=timeout)


def control_client(svc):
    """Lines of a child program that define control(cmd, **args): one command to the fake service."""
    return f"""
        import json as _json, socket as _socket
        _control = _socket.create_connection(("127.0.0.1", {svc.control_port}))
        _answers = _control.makefile("rb")
        def control(cmd, **args):
            _control.sendall(_json.dumps(dict(args, cmd=cmd)).encode() + b"\\n")
            answer = _json.loads(_answers.readline())
            assert answer["ok"], answer
            return answer
    """


def test_missed_pongs_are_reported_then_the_connection_ends(fake_service):
    fake_service.fault("no_pong")
    result = run_program(f"""
        import threading, _dorvi_qev
        seen, done = [], threading.Event()
        def on_event(code, text):
            seen.append(code)
            if code == "300":
                done.set()
        sdk = _dorvi_qev.CoreSDK({fake_service.url!r})
        sdk.set_on_event(on_event)
        assert done.wait({LONG_WAIT}), seen
        print(",".join(c for c in seen if c != "100"))
    """, {"QEV_TEST_HEARTBEAT_MS": "200,100"})
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == "301,301,300"


@pytest.mark.lifecycle
def test_dropped_connections_leave_no_threads_or_descriptors(fake_service):
    # In a fresh interpreter, so that no other test's connections come and go meanwhile.
    cert = fake_service.issue_cert("A123456789")
    fake_service.add_user("A123456789", "pw", cert_pem=cert["cert_pem"])
    result = run_program(control_client(fake_service) + f"""
        import json, os, threading, time, _dorvi_qev
        def counts():
            return len(os.listdir("/proc/self/task")), len(os.listdir("/proc/self/fd"))
        disconnects = threading.Semaphore(0)
        sdk = _dorvi_qev.CoreSDK({fake_service.url!r})
        sdk.set_on_event(lambda code, text: code == "300" and disconnects.release())
        def login():
            result = sdk.login("A123456789", "pw", {cert["p12_path"]!r})
            assert result.is_success, result.message
        login()
        before = counts()
        for _ in range(20):
            control("fault", mode="drop")
            assert disconnects.acquire(timeout={LONG_WAIT})
            login()
        # A thread may still be returning; a heartbeat that sleeps through its period is not: the
        # wait leaves a busy machine time, and stays under the 25 s the heartbeat rests.
        deadline = time.monotonic() + 15
        while counts() > before and time.monotonic() < deadline:
            time.sleep(0.05)
        print(json.dumps({{"before": before, "after": counts()}}))
    """)
    assert result.returncode == 0, result.stderr
    report = json.loads(result.stdout.splitlines()[-1])
    (threads_before, fds_before), (threads_after, fds_after) = report["before"], report["after"]
    assert threads_after <= threads_before and fds_after <= fds_before, report


@pytest.mark.lifecycle
@pytest.mark.parametrize("ending", ["keep", "drop"])
def test_program_exits_cleanly_while_events_flow(fake_service, ending):
    result = run_program(f"""
        import _dorvi_qev, sys
        sys.path.insert(0, {os.path.join(HERE, os.pardir, "fake_service")!r})
        from control import FakeService
        sdk = _dorvi_qev.CoreSDK({fake_service.url!r})
        count = [0]
        def on_order(message, record):
            count[0] += 1
        sdk.set_on_order(on_order)
        sdk.set_on_event(lambda c, t: None)
        stock = sdk.stock
        import socket, json
        s = socket.create_connection(("127.0.0.1", {fake_service.control_port}))
        body = {order_body()!r}
        s.sendall((json.dumps({{"cmd": "push", "topic_code": "XBFTXORD", "body": body, "count": 3000}}) + "\\n").encode())
        s.recv(100)
        if {ending!r} == "drop":
            del sdk
        print("exiting", flush=True)
    """)
    assert result.returncode == 0, result.stderr
    assert "exiting" in result.stdout


# ---- the end of SDK objects and of the interpreter ----

CLOSED = "Unable to make method calls because underlying connection is closed"


@pytest.mark.lifecycle
def test_sdks_in_reference_cycles_are_collected(fake_service):
    # In a fresh interpreter, so that no other test's connections come and go meanwhile.
    cert = fake_service.issue_cert("A123456789")
    fake_service.add_user("A123456789", "pw", cert_pem=cert["cert_pem"])
    result = run_program(control_client(fake_service) + f"""
        import gc, json, os, time, weakref
        import _dorvi_qev as q
        URL = {fake_service.url!r}
        def counts():
            return {{"threads": len(os.listdir("/proc/self/task")), "fds": len(os.listdir("/proc/self/fd")),
                    "connections": control("connections")["count"]}}
        def settle(done):
            # Time for threads on their way out on a busy machine, under the 25 s a heartbeat rests.
            deadline = time.monotonic() + 15
            while not done(counts()) and time.monotonic() < deadline:
                time.sleep(0.05)
            return counts()
        class Holder:  # keeps its SDK, which keeps the holder's own methods
            def __init__(self, login):
                self.sdk = q.CoreSDK(URL)
                self.sdk.set_on_order(self.on_order)
                self.sdk.set_on_event(self.on_event)
                self.stock = self.sdk.stock
                if login:
                    assert self.sdk.login("A123456789", "pw", {cert["p12_path"]!r}).is_success
            def on_order(self, message, order):
                pass
            def on_event(self, code, text):
                pass
        class OwnSDK(q.CoreSDK):  # registers its own method on itself
            def __init__(self, url):
                self.set_on_filled(self.on_filled)
            def on_filled(self, message, fill):
                pass
        gc.disable()  # only the collection below may break the cycles
        threads = counts()["threads"]
        plain = q.CoreSDK(URL)  # the first SDK opens the process's log files
        del plain
        before = settle(lambda c: c["threads"] == threads and c["connections"] == 0)
        made = [Holder(login=i % 2 == 0) for i in range(6)] + [OwnSDK(URL) for _ in range(4)]
        alive = [weakref.ref(m) for m in made]
        del made
        gc.collect()
        collected = sum(ref() is None for ref in alive)
        after = settle(lambda c: c == before)
        print(json.dumps({{"threads": threads, "before": before, "after": after, "collected": collected}}))
    """)
    assert result.returncode == 0, result.stderr
    report = json.loads(result.stdout.splitlines()[-1])
    assert report["collected"] == 10, report
    assert report["before"]["threads"] == report["threads"] and report["before"]["connections"] == 0, report
    assert report["after"] == report["before"], report


def ending_program(svc, cert, before_import, body, first=""):
    """A child that logs in, runs `body`, prints "ready", and ends with sys.exit(3) once the parent
    writes a line. `say` writes a line to standard output, also while the interpreter finalises;
    a body that calls `control` has control_client's. `first` runs before anything is imported."""
    lines = [
        textwrap.dedent(first),
        "import atexit, os, sys, threading, time",
        "def say(*words, write=os.write):",
        "    write(1, (' '.join(map(str, words)) + '\\n').encode())",
        f"URL = {svc.url!r}",
        textwrap.dedent(control_client(svc)) if "control(" in body else "",
        textwrap.dedent(before_import),
        "import _dorvi_qev as q",
        "sdk = q.CoreSDK(URL)",
        f"account = sdk.login('A123456789', 'pw', {cert['p12_path']!r}).data[0]",
        "order = q.Order(q.BSAction.Buy, '2330', 1000, q.MarketType.Common, q.PriceType.Limit,",
        "                q.TimeInForce.ROD, q.OrderType.Stock, '580')",
        textwrap.dedent(body),
        "say('ready')",
        "sys.stdin.readline()",
        "sys.exit(3)",
    ]
    return "\n".join(lines)


# Registered before the import, so it runs after the module's exit hook.
LATE_LOCK_TAKER = """
    app_lock = threading.Lock()
    def late():
        with app_lock:
            say("late function has the lock")
    atexit.register(late)
"""

# Threads that order until the interpreter ends: once the exit has begun their orders fail at once,
# and they keep coming back into the interpreter while it ends.
DAEMONS_ORDERING = textwrap.dedent("""
    def keep_ordering():
        while True:
            sdk.stock.place_order(account, order)
    for _ in range(4):
        threading.Thread(target=keep_ordering, daemon=True).start()
""")

# The exit functions run by the program on a thread that runs no Python code of its own, made of C
# parts only, which let `ran` go once they are done. The interpreter is not ending: the next orders
# of a daemon thread and of the main thread fail at once, and the process ends with its own status.
FRAMELESS_EXIT_FUNCTIONS = textwrap.dedent("""
    import _thread, functools, gc, operator, types
    ran = _thread.allocate_lock()
    ran.acquire()
    run_exit_functions = functools.partial(list, map(operator.call, [atexit._run_exitfuncs, ran.release]))
    # Takes any arguments: print hands each to the file's write, which runs them the first time.
    with_any_arguments = functools.partial(print, file=types.SimpleNamespace(
        write=functools.partial(next, iter(run_exit_functions, None))))
""")
ORDERS_ONCE_THEY_RAN = textwrap.dedent("""
    assert ran.acquire(timeout=60)
    def daemon_order():
        placed = sdk.stock.place_order(account, order)
        say("daemon order", placed.is_success, placed.message)
    daemon = threading.Thread(target=daemon_order, daemon=True)
    daemon.start()
    daemon.join()
    placed = sdk.stock.place_order(account, order)
    say("main order", placed.is_success, placed.message)
""")
ORDERS_FAILED = [f"daemon order False {CLOSED}", f"main order False {CLOSED}"]


def frameless_exit(start, after=""):
    """A body that runs the exit functions as `start` says, then orders and runs `after`."""
    return FRAMELESS_EXIT_FUNCTIONS + textwrap.dedent(start) + ORDERS_ONCE_THEY_RAN + textwrap.dedent(after)

# Each case: code before the import, code after the login, whether an order report is pushed to
# set a callable going, and the lines the child writes besides "ready".
ENDING_CASES = {
    # The callable's order waits for a reply that never comes; the exit must not wait for it.
    "order from a callable": ("", """
        def on_order(message, record):
            say("in callable")
            placed = sdk.stock.place_order(account, order)
            say("callable order", placed.is_success, placed.message)
        sdk.set_on_order(on_order)
    """, True, ["in callable", f"callable order False {CLOSED}"]),
    "callable that never returns": ("", """
        never = threading.Event()
        def on_order(message, record):
            say("in callable")
            never.wait()
        sdk.set_on_order(on_order)
    """, True, ["in callable"]),
    # Sleeps past the exit hook's wait and wakes while the interpreter finalises (slowed down by
    # a __del__ of a module's object), when the interpreter ends the thread instead of giving it
    # the lock. (An object of __main__ would not do: the callable's frame keeps __main__ alive.)
    "callable that wakes during finalisation": ("", """
        import types
        class SlowTeardown:
            def __del__(self, sleep=time.sleep):
                sleep(3)
        sys.modules["slow_teardown"] = types.ModuleType("slow_teardown")
        sys.modules["slow_teardown"].keeper = SlowTeardown()
        def on_order(message, record):
            say("in callable")
            time.sleep(2)
        sdk.set_on_order(on_order)
    """, True, ["in callable"]),
    # Registered before the import, so it runs after the module's exit hook.
    "calls from a late atexit function": ("""
        def late():
            placed = sdk.stock.place_order(account, order)
            say("order", placed.is_success, placed.message)
            listed = sdk.stock.get_order_results(account)
            say("query", listed.is_success, listed.message)
            try:
                q.CoreSDK(URL)
            except ValueError as error:
                say("new sdk", error)
        atexit.register(late)
    """, "", False,
        [f"order False {CLOSED}", f"query False {CLOSED}", f"new sdk {CLOSED}"]),
    # The exit hook's cut ends the daemon's order; the daemon must get back into Python to let go
    # of the lock that a later atexit function waits for.
    "order under a lock that a late atexit function takes": (LATE_LOCK_TAKER, """
        def trade():
            with app_lock:
                placed = sdk.stock.place_order(account, order)
                say("daemon order", placed.is_success, placed.message)
        threading.Thread(target=trade, daemon=True).start()
    """, False, [f"daemon order False {CLOSED}", "late function has the lock"]),
    # Still holds the lock when the hook's wait for callables is over, then calls the SDK.
    "callable that holds a lock past the exit wait": (LATE_LOCK_TAKER, """
        def on_order(message, record):
            with app_lock:
                say("in callable")
                time.sleep(1.5)
                placed = sdk.stock.place_order(account, order)
                say("callable order", placed.is_success, placed.message)
        sdk.set_on_order(on_order)
    """, True, ["in callable", f"callable order False {CLOSED}", "late function has the lock"]),
    # Some frameworks run the exit functions themselves, from a thread of their own; the main
    # thread goes on, and its calls fail at once rather than never return.
    "exit functions run from a worker thread": ("", """
        worker = threading.Thread(target=atexit._run_exitfuncs)
        worker.start()
        worker.join()
        placed = sdk.stock.place_order(account, order)
        say("main order", placed.is_success, placed.message)
        listed = sdk.stock.get_order_results(account)
        say("main query", listed.is_success, listed.message)
        # Calls until the interpreter ends, letting go of the interpreter lock in each: the real
        # end must still keep this thread out before it finalises.
        def keep_calling():
            while True:
                sdk.stock.place_order(account, order)
        threading.Thread(target=keep_calling, daemon=True).start()
    """, False, [f"main order False {CLOSED}", f"main query False {CLOSED}"]),
    # Some frameworks wrap atexit.register to record what is registered: the record must not keep
    # the module's hook alive past the point where the interpreter lets go of its exit functions.
    "exit functions recorded by a wrapper": ("""
        recorded = []
        def recording_register(function, *args, register=atexit.register, **kwargs):
            recorded.append(function)
            return register(function, *args, **kwargs)
        atexit.register = recording_register
    """, DAEMONS_ORDERING, False, []),
    # Found some other way and kept: the threads coming back while the interpreter finalises are
    # then ended by it, as its own daemon threads are, without ending the process.
    "exit hook kept past the exit functions": ("", textwrap.dedent("""
        import gc
        kept = [o for o in gc.get_objects() if getattr(o, "__name__", None) == "_dorvi_qev_at_exit"]
        assert kept
    """) + DAEMONS_ORDERING, False, []),
    # The call that registers the hook again cannot be queued: the next call into the module does
    # it. The queue is filled by an exit function that runs after the hook, right before atexit
    # lets go of it, while the main thread, blocked in join(), runs none of the queued calls.
    "exit functions run while the pending-call queue is full": ("""
        import ctypes
        PendingCall = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p)
        nothing = PendingCall(lambda _: 0)
        add_pending_call = ctypes.pythonapi.Py_AddPendingCall
        add_pending_call.argtypes, add_pending_call.restype = [PendingCall, ctypes.c_void_p], ctypes.c_int
        def fill_pending_calls():
            while add_pending_call(nothing, None) == 0:
                pass
        atexit.register(fill_pending_calls)
    """, textwrap.dedent("""
        worker = threading.Thread(target=atexit._run_exitfuncs)
        worker.start()
        worker.join()
        sdk.stock.get_order_results(account)
        say("exit functions registered", atexit._ncallbacks())
    """) + DAEMONS_ORDERING, False, ["exit functions registered 1"]),
    # While the interpreter waits for its threads at its end, one of them runs the exit functions
    # and then stops another, which is coming back from an order: that one must get back into
    # Python, and the process end.
    "exit functions run by hand while the interpreter waits for its threads": ("", """
        stop = threading.Event()
        def trade():
            while not stop.is_set():
                placed = sdk.stock.place_order(account, order)
            say("trader stopped", placed.message)
        def run_exit_functions_at_the_end():
            threading.main_thread().join()
            say("exit functions run by hand, shutting down", threading._SHUTTING_DOWN)
            atexit._run_exitfuncs()
            stop.set()
        threading.Thread(target=trade).start()
        threading.Thread(target=run_exit_functions_at_the_end).start()
    """, False, ["exit functions run by hand, shutting down True", f"trader stopped {CLOSED}"]),
    "exit functions run by a builtin that is a thread's target": ("", frameless_exit("""
        _thread.start_new_thread(run_exit_functions, ())
    """), False, ORDERS_FAILED),
    "exit functions run by a C function through ctypes that is a thread's target": ("", frameless_exit("""
        import ctypes
        call = ctypes.pythonapi.PyObject_CallObject
        call.argtypes, call.restype = [ctypes.py_object, ctypes.c_void_p], ctypes.py_object
        _thread.start_new_thread(call, (run_exit_functions, None))
    """), False, ORDERS_FAILED),
    "exit functions run by a callable of C parts on the callback thread": ("", frameless_exit(f"""
        sdk.set_on_order(with_any_arguments)
        control("push", topic_code="XBFTXORD", body={order_body()!r})
    """), False, ORDERS_FAILED),
    "exit functions run by a gc callback of C parts on a thread with no frame": ("", frameless_exit("""
        gc.disable()  # this collection alone calls it
        gc.callbacks.append(with_any_arguments)
        _thread.start_new_thread(gc.collect, ())
    """, """
        gc.callbacks.remove(with_any_arguments)
        gc.enable()
    """), False, ORDERS_FAILED),
    # OpenSSL used before the import has registered its own clean-up at exit: it runs after the
    # module's end, while the daemons' connections may still be going.
    "OpenSSL's exit clean-up registered before the import": ("import ssl", DAEMONS_ORDERING, False, []),
    "order from __del__ while the interpreter finalises": ("", """
        class OrderAtTeardown:
            def __init__(self):
                self.stock, self.account, self.order = sdk.stock, account, order
            def __del__(self, say=say):
                placed = self.stock.place_order(self.account, self.order)
                say("teardown order", placed.is_success, placed.message)
        keeper = OrderAtTeardown()
    """, False, [f"teardown order False {CLOSED}"]),
}


# Cases whose order must have reached the service before the child is told to end.
ORDER_IN_FLIGHT = {"order from a callable", "order under a lock that a late atexit function takes",
                   "exit functions recorded by a wrapper", "exit hook kept past the exit functions",
                   "exit functions run by hand while the interpreter waits for its threads",
                   "OpenSSL's exit clean-up registered before the import"}


@contextlib.contextmanager
def ending_child(program):
    """The child interpreter running `program`, killed if it is still running after a few long
    waits: a process that does not end is the fault, and the reads from it would wait for ever."""
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(filter(None, [os.environ.get("PYTHONPATH", ""), HERE])))
    child = subprocess.Popen([sys.executable, "-c", program], env=env, stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    watchdog = threading.Timer(3 * LONG_WAIT, child.kill)
    watchdog.start()
    try:
        yield child
    finally:
        watchdog.cancel()
        if child.poll() is None:
            child.kill()
            child.wait()


def lines_before_ready(child):
    early = []
    for line in child.stdout:
        if line == "ready\n":
            return early
        early.append(line.rstrip("\n"))
    raise AssertionError(f"no ready line after {early}")


@pytest.mark.lifecycle
@pytest.mark.parametrize("case", list(ENDING_CASES))
def test_the_interpreter_ends_with_its_own_status_whatever_still_runs(fake_service, case):
    before_import, body, push, expected = ENDING_CASES[case]
    cert = fake_service.issue_cert("A123456789")
    fake_service.add_user("A123456789", "pw", cert_pem=cert["cert_pem"])
    fake_service.script("SetXBFTXOrd", no_reply=True)
    program = ending_program(fake_service, cert, before_import, body)
    with ending_child(program) as child:
        early = lines_before_ready(child)
        if push:
            fake_service.push(topic_code="XBFTXORD", body=order_body())
            assert child.stdout.readline() == "in callable\n"
        if case in ORDER_IN_FLIGHT:
            assert fake_service.wait_for(lambda: fake_service.received(oprn="SetXBFTXOrd"))
        out, err = child.communicate("\n", timeout=LONG_WAIT)
    assert (child.returncode, err) == (3, ""), err
    seen = early + (["in callable"] if push else []) + out.splitlines()
    assert seen == expected


# threading was first imported by a thread that still runs: threading.main_thread() is then that
# other thread. Where the interpreter's end waits for it before the exit functions, until an
# interrupt ends that wait (WAITS_FOR_THREADING_IMPORTER), it is alive when they run, as when a
# program runs them itself.
FIRST_IMPORTER = """
    import _thread, signal
    signal.signal(signal.SIGINT, signal.default_int_handler)
    imported = _thread.allocate_lock()
    imported.acquire()
    def first_importer():
        import threading, time
        imported.release()
        time.sleep(3600)
    _thread.start_new_thread(first_importer, ())
    imported.acquire()
"""


@pytest.mark.lifecycle
def test_the_interpreter_ends_with_its_own_status_when_another_thread_imported_threading(fake_service):
    cert = fake_service.issue_cert("A123456789")
    fake_service.add_user("A123456789", "pw", cert_pem=cert["cert_pem"])
    fake_service.script("SetXBFTXOrd", no_reply=True)
    body = 'threading._register_atexit(say, "waits for the threads")\n' + DAEMONS_ORDERING
    with ending_child(ending_program(fake_service, cert, "", body, first=FIRST_IMPORTER)) as child:
        assert lines_before_ready(child) == []
        assert fake_service.wait_for(lambda: fake_service.received(oprn="SetXBFTXOrd"))
        child.stdin.write("\n")
        child.stdin.flush()
        assert child.stdout.readline() == "waits for the threads\n"
        if WAITS_FOR_THREADING_IMPORTER:
            child.send_signal(signal.SIGINT)
        out, err = child.communicate(timeout=LONG_WAIT)
    assert child.returncode == 3, err
    if WAITS_FOR_THREADING_IMPORTER:
        # The interpreter's own report of the interrupted wait, and nothing else.
        reported = err.splitlines()
        assert reported[0].startswith("Exception ignored in: <module 'threading'"), err
        assert reported[-1] == "KeyboardInterrupt: ", err
    else:
        assert err == ""
    assert out == ""


# threading was first imported by a thread that has ended since: up to 3.12, threading.main_thread()
# is that thread, ended, as the main thread is at the interpreter's end.
ENDED_IMPORTER = """
    import _thread, time
    imported = _thread.allocate_lock()
    imported.acquire()
    def first_importer():
        import threading
        imported.release()
    _thread.start_new_thread(first_importer, ())
    imported.acquire()
    while _thread._count():
        time.sleep(0.01)
"""


@pytest.mark.lifecycle
def test_exit_functions_run_by_hand_when_threading_was_first_imported_by_an_ended_thread(fake_service):
    cert = fake_service.issue_cert("A123456789")
    fake_service.add_user("A123456789", "pw", cert_pem=cert["cert_pem"])
    body = """
        atexit._run_exitfuncs()
        def trade():
            placed = sdk.stock.place_order(account, order)
            say("worker order", placed.is_success, placed.message)
        worker = threading.Thread(target=trade, daemon=True)
        worker.start()
        worker.join(60)
        say("worker still away" if worker.is_alive() else "worker came back")
    """
    with ending_child(ending_program(fake_service, cert, "", body, first=ENDED_IMPORTER)) as child:
        early = lines_before_ready(child)
        out, err = child.communicate("\n", timeout=LONG_WAIT)
    assert (child.returncode, err) == (3, ""), err
    assert early + out.splitlines() == [f"worker order False {CLOSED}", "worker came back"]


# Four threads order without pause when another thread runs the exit functions: a call that was on
# its way when the connections were cut, or that starts after, fails at once (or had its reply),
# never waits for a reply that cannot come. Each child prints the longest time a call took past the
# start of the exit, and what the calls of that time came back with.
RACING_ORDERS = """
    import json
    exit_began, results, lock = None, [], threading.Lock()
    def trade():
        while exit_began is None or time.monotonic() < exit_began + 0.2:
            started = time.monotonic()
            placed = sdk.stock.place_order(account, order)
            ended, began = time.monotonic(), exit_began
            if began is not None and ended > began:
                with lock:
                    results.append((ended - max(started, began), placed.is_success, placed.message))
    traders = [threading.Thread(target=trade, daemon=True) for _ in range(4)]
    for trader in traders:
        trader.start()
    time.sleep(0.3)
    exit_began = time.monotonic()
    exiter = threading.Thread(target=atexit._run_exitfuncs)
    exiter.start()
    exiter.join()
    for trader in traders:
        trader.join()
    say(json.dumps({"longest": max(r[0] for r in results),
                    "outcomes": sorted(set((r[1], r[2]) for r in results))}))
"""


@pytest.mark.lifecycle
def test_orders_racing_the_exit_functions_fail_at_once(fake_service):
    cert = fake_service.issue_cert("A123456789")
    fake_service.add_user("A123456789", "pw", cert_pem=cert["cert_pem"])
    # Each run meets the race at another moment: several at once, on a machine they keep busy.
    children = [ending_child(ending_program(fake_service, cert, "", RACING_ORDERS)) for _ in range(8)]
    with contextlib.ExitStack() as stack:
        runs = [stack.enter_context(child) for child in children]
        said = [json.loads(lines_before_ready(run)[0]) for run in runs]
        ended = [(run.communicate("\n", timeout=LONG_WAIT), run.returncode) for run in runs]
    assert [(status, err) for (_, err), status in ended] == [(3, "")] * 8
    for run in said:
        # A wait for a reply that never comes lasts the order limit, a minute: the bound leaves a
        # busy machine time and stays far below it.
        assert run["longest"] < 10, run
        # Its reply came, or the end of the connection, or of its stream, failed it.
        assert set(map(tuple, run["outcomes"])) <= {(True, None), (False, CLOSED),
                                                     (False, "IO error: the connection is closed")}, run


# ---- the child of a fork ----

# ended(pid): the child's exit status, or "did not end" (it is killed) after LONG_WAIT.
CHILD_STATUS = textwrap.dedent(f"""
    import os as _os, time as _time
    def ended(pid, limit={LONG_WAIT}):
        deadline = _time.monotonic() + limit
        while _time.monotonic() < deadline:
            finished, status = _os.waitpid(pid, _os.WNOHANG)
            if finished:
                return _os.waitstatus_to_exitcode(status)
            _time.sleep(0.01)
        _os.kill(pid, 9)
        _os.waitpid(pid, 0)
        return "did not end"
""")

# Forks while two daemon threads trade on a logged-in SDK and a third writes futures/options
# batches (each takes the local date), from the main thread and, every fourth time, from another
# thread. The child makes an SDK of its own and trades, makes none, or calls the
# parent's; it ends with sys.exit(5) (os._exit(5) when forked from another thread, whose end would
# end the child with 0, as the interpreter ends a child whose forking thread returns).
FORKING_PROGRAM = """
    import json, os, sys, threading, time
    import _dorvi_qev as q
    URL, P12 = {url!r}, {p12!r}
    def say(**fields):
        os.write(1, (json.dumps(fields) + "\\n").encode())
    sdk = q.CoreSDK(URL)
    disconnects = []
    sdk.set_on_event(lambda code, text: code == "300" and disconnects.append(text))
    accounts = sdk.login("A123456789", "pw", P12).data
    account, futopt_account = accounts[0], next(a for a in accounts if a.account_type == "futopt")
    order = q.Order(q.BSAction.Buy, "2330", 1000, q.MarketType.Common, q.PriceType.Limit, q.TimeInForce.ROD,
                    q.OrderType.Stock, "580")
    def keep_ordering():
        while True:
            sdk.stock.place_order(account, order)
    for _ in range(2):
        threading.Thread(target=keep_ordering, daemon=True).start()
    future = q.FutOptOrder(q.FutOptMarketType.Future, q.FutOptPriceType.Limit, q.TimeInForce.ROD,
                           q.FutOptOrderType.New, q.BSAction.Buy, "TXFD" + time.strftime("%Y")[-1], lot=2,
                           price="18000")
    lot_change = sdk.futopt.make_modify_lot_obj(sdk.futopt.place_order(futopt_account, future).data, 1)
    def keep_writing_batches():
        while True:
            sdk.futopt.batch_modify_lot(futopt_account, [lot_change])
    threading.Thread(target=keep_writing_batches, daemon=True).start()

    def child(number, mode, in_main):
        if mode == "own":
            own = q.CoreSDK(URL)
            own_account = own.login("A123456789", "pw", P12).data[0]
            placed = own.stock.place_order(own_account, order)
            say(child=number, placed=placed.is_success)
        elif mode == "parent's":
            started = time.monotonic()
            placed = sdk.stock.place_order(account, order)
            listed = sdk.stock.get_order_results(account)
            try:
                sdk.futopt.convert_symbol("TXO", "202705", 2000.0, q.CallPut.Call)
                converted = None
            except ValueError as error:
                converted = str(error)
            logged_out = sdk.logout()
            say(child=number, order=placed.message, query=listed.message, converted=converted,
                logged_out=logged_out, seconds=time.monotonic() - started)
        if in_main:
            sys.exit(5)
        os._exit(5)

    def fork(number, mode, in_main):
        pid = os.fork()
        if pid == 0:
            child(number, mode, in_main)
        return pid

    statuses = []
    for number in range(25):
        mode = ("own", "none", "parent's")[number % 3]
        if number % 4 == 3:
            forked = []
            thread = threading.Thread(target=lambda: forked.append(fork(number, mode, False)))
            thread.start()
            thread.join()
            pid = forked[0]
        else:
            pid = fork(number, mode, True)
        statuses.append(ended(pid))
    placed = sdk.stock.place_order(account, order)
    say(statuses=statuses, parent_order=placed.is_success, disconnects=disconnects)
"""


@pytest.mark.lifecycle
def test_a_forked_child_ends_with_its_own_status_and_never_touches_the_parents_connection(fake_service):
    cert = fake_service.issue_cert("A123456789")
    fake_service.add_user("A123456789", "pw", cert_pem=cert["cert_pem"])
    program = CHILD_STATUS + textwrap.dedent(FORKING_PROGRAM.format(url=fake_service.url, p12=cert["p12_path"]))
    result = run_program(program, timeout=4 * LONG_WAIT)
    assert result.returncode == 0, result.stderr
    assert fork_warnings_apart(result.stderr, program) == ("", forks_warned("pid = os.fork()"))
    said = [json.loads(line) for line in result.stdout.splitlines()]
    summary = said.pop()
    assert summary == {"statuses": [5] * 25, "parent_order": True, "disconnects": []}
    children = {entry.pop("child"): entry for entry in said}
    assert sorted(children) == [n for n in range(25) if n % 3 != 1]
    for number, entry in children.items():
        if number % 3 == 0:
            assert entry == {"placed": True}, number
        else:
            # At once (the connection's waits are 5 s and 60 s), and nothing reaches the parent's. The
            # bound leaves a busy machine time, and stays under the shortest of those waits.
            assert entry.pop("seconds") < 4, (number, entry)
            assert entry == {"order": CLOSED, "query": CLOSED, "converted": CLOSED, "logged_out": True}, number


@pytest.mark.lifecycle
def test_a_child_forked_right_after_the_first_sdk_ends_with_its_own_status(fake_service):
    # The first CoreSDK starts the module's first threads, and the fork catches them in their first
    # steps: nothing the child needs may be half made by them. Fresh interpreters, many at once.
    program = CHILD_STATUS + textwrap.dedent(f"""
        import os, sys
        import _dorvi_qev
        sdk = _dorvi_qev.CoreSDK({fake_service.url!r})
        pid = os.fork()
        if pid == 0:
            sys.exit(5)
        print(ended(pid))
    """)
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(filter(None, [os.environ.get("PYTHONPATH", ""), HERE])))
    parents = [subprocess.Popen([sys.executable, "-c", program], env=env, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True) for _ in range(20)]
    results = [(parent.communicate(timeout=3 * LONG_WAIT), parent.returncode) for parent in parents]
    results = [(out, fork_warnings_apart(err, program), status) for (out, err), status in results]
    assert results == [("5\n", ("", forks_warned("pid = os.fork()")), 0)] * 20


def test_an_import_fails_when_the_system_refuses_the_fork_handlers():
    # Without its fork handlers a forked child could wait for ever on a lock of the parent's
    # threads: the module is then not imported at all, saying why, however often it is tried.
    refuse = os.path.join(os.path.dirname(_dorvi_qev.__file__), "qev_refuse_atfork.so")
    result = run_program("""
        import os
        for attempt in range(2):
            try:
                import _dorvi_qev
            except ImportError as error:
                print(error)
        pid = os.fork()
        if pid == 0:
            os._exit(7)
        print(os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1]))
    """, {"LD_PRELOAD": refuse})
    refusal = "_dorvi_qev cannot be imported: cannot watch for a fork: Cannot allocate memory"
    assert (result.returncode, result.stderr) == (0, ""), result.stderr
    assert result.stdout.splitlines() == [refusal, refusal, "7"]


# What each child does in the callable before it returns, how many children the callable forks one
# after another, how long it waits for each one's end once the child is ready to return, and each
# one's status. An SDK the child keeps keeps it running, as another thread of the interpreter would.
# A child's own callback thread enters the interpreter about when the callable's thread ends: the
# children are many to catch that race.
CALLABLE_CHILDREN = {
    "makes no SDK": ("pass", 1, 60, 0),
    "makes an SDK and lets it go": ("own = _dorvi_qev.CoreSDK(URL); del own", 5, 60, 0),
    "makes an SDK and keeps it": ("kept.append(_dorvi_qev.CoreSDK(URL))", 10, 0.5, "did not end"),
}


@pytest.mark.lifecycle
@pytest.mark.parametrize("child", list(CALLABLE_CHILDREN))
def test_a_child_forked_in_a_callable_ends_when_the_callable_returns(fake_service, child):
    # The callback thread is then the child's only thread: like a thread of the interpreter's own
    # that forked, its end ends the child, which has nothing of the parent's to wait for.
    code, count, limit, status = CALLABLE_CHILDREN[child]
    program = CHILD_STATUS + textwrap.dedent(control_client(fake_service) + f"""
        import os, threading, _dorvi_qev
        URL = {fake_service.url!r}
        sdk = _dorvi_qev.CoreSDK(URL)
        statuses, done, kept = [], threading.Event(), []
        def on_order(message, record):
            for _ in range({count}):
                ready, say_ready = os.pipe()
                pid = os.fork()
                if pid == 0:
                    {code}
                    os.write(say_ready, b"r")
                    return
                os.close(say_ready)
                said = os.read(ready, 1).decode()  # nothing when the child ended without a word
                os.close(ready)
                statuses.append((said, ended(pid, {limit})))
            done.set()
        sdk.set_on_order(on_order)
        control("push", topic_code="XBFTXORD", body={order_body()!r})
        assert done.wait(90)
        print(statuses)
    """)
    result = run_program(program, timeout=120)
    assert result.returncode == 0, result.stderr
    assert fork_warnings_apart(result.stderr, program) == ("", forks_warned("pid = os.fork()"))
    assert result.stdout.splitlines() == [str([("r", status)] * count)]


@pytest.mark.lifecycle
def test_a_child_forked_after_the_exit_functions_ran_ends_with_its_own_status(fake_service):
    # The parent's threads keep coming back from calls that fail at once: at a fork, some are on
    # their way back into the interpreter, which the child's end must not wait for.
    cert = fake_service.issue_cert("A123456789")
    fake_service.add_user("A123456789", "pw", cert_pem=cert["cert_pem"])
    program = CHILD_STATUS + textwrap.dedent(f"""
        import atexit, os, sys, threading
        import _dorvi_qev as q
        sdk = q.CoreSDK({fake_service.url!r})
        account = sdk.login("A123456789", "pw", {cert["p12_path"]!r}).data[0]
        order = q.Order(q.BSAction.Buy, "2330", 1000, q.MarketType.Common, q.PriceType.Limit, q.TimeInForce.ROD,
                        q.OrderType.Stock, "580")
        worker = threading.Thread(target=atexit._run_exitfuncs)
        worker.start()
        worker.join()
        def keep_ordering():
            while True:
                sdk.stock.place_order(account, order)
        for _ in range(4):
            threading.Thread(target=keep_ordering, daemon=True).start()
        statuses = []
        for _ in range(20):
            pid = os.fork()
            if pid == 0:
                sys.exit(5)
            statuses.append(ended(pid))
        print(statuses)
    """)
    result = run_program(program)
    assert result.returncode == 0, result.stderr
    assert fork_warnings_apart(result.stderr, program) == ("", forks_warned("pid = os.fork()"))
    assert result.stdout.splitlines() == [str([5] * 20)]
