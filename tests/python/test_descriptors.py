"""The module's descriptors and the processes a program starts or forks: every descriptor it opens
is close-on-exec, and a forked child closes the connections it inherited, so that a connection
ends with the program that made it, whatever that program left running."""
import json
import os
import signal
import subprocess
import sys
import textwrap
import threading

import pytest

import _dorvi_qev
from control import LONG_WAIT

HERE = os.path.dirname(os.path.abspath(__file__))
O_CLOEXEC = 0o2000000

pytestmark = pytest.mark.usefixtures("in_tmp")


def logged_in_user(svc):
    cert = svc.issue_cert("A123456789")
    svc.add_user("A123456789", "pw", cert_pem=cert["cert_pem"])
    return cert


def child_env(**extra):
    return dict(os.environ, PYTHONPATH=os.pathsep.join(filter(None, [os.environ.get("PYTHONPATH", ""), HERE])),
                **extra)


def lives(pid):
    """Whether the process runs (a zombie has ended)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rpartition(")")[2].split()[0] not in ("Z", "X")
    except FileNotFoundError:
        return False


def descriptor_flags(pid, fd):
    with open(f"/proc/{pid}/fdinfo/{fd}") as f:
        return int(next(line for line in f if line.startswith("flags:")).split()[1], 8)


def test_every_descriptor_the_module_opens_is_close_on_exec(fake_service):
    # In a fresh interpreter: the descriptors open before the import are told from those it adds.
    cert = logged_in_user(fake_service)
    program = textwrap.dedent(f"""
        import json, os
        def open_descriptors():
            listed = [int(fd) for fd in os.listdir("/proc/self/fd")]  # the listing's own is closed now
            def is_open(fd):
                try:
                    os.fstat(fd)
                    return True
                except OSError:
                    return False
            return {{fd for fd in listed if is_open(fd)}}
        before = open_descriptors()
        import _dorvi_qev as q
        sdk = q.CoreSDK({fake_service.url!r})
        account = sdk.login("A123456789", "pw", {cert["p12_path"]!r}).data[0]
        order = q.Order(q.BSAction.Buy, "2330", 1000, q.MarketType.Common, q.PriceType.Limit, q.TimeInForce.ROD,
                        q.OrderType.Stock, "580")
        assert sdk.stock.place_order(account, order).is_success
        added = sorted(open_descriptors() - before)
        def flags(fd):
            with open(f"/proc/self/fdinfo/{{fd}}") as f:
                return int(next(line for line in f if line.startswith("flags:")).split()[1], 8)
        print(json.dumps([[os.readlink(f"/proc/self/fd/{{fd}}"), flags(fd)] for fd in added]))
    """)
    result = subprocess.run([sys.executable, "-c", program], env=child_env(), capture_output=True, text=True,
                            timeout=3 * LONG_WAIT)
    assert result.returncode == 0, result.stderr
    added = json.loads(result.stdout)
    inheritable = [target for target, flags in added if not flags & O_CLOEXEC]
    assert inheritable == [], added
    # What the program made: the connection's socket and the log files among them.
    targets = [target for target, _ in added]
    assert any(target.startswith("socket:") for target in targets), added
    logs = {os.path.basename(target).partition(".log")[0] for target in targets if ".log." in target}
    assert {"program", "client", "notify"} <= logs, added


# The ways a program leaves processes that outlive it: each sets `left`, their process ids. Their
# standard streams go elsewhere, so that they hold nothing of the test's.
LEFT_BEHIND = {
    "subprocess.Popen(close_fds=False)": """
        left = [subprocess.Popen(["sleep", "120"], close_fds=False, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).pid]
    """,
    "os.system('... &')": """
        os.system("sleep 120 </dev/null >/dev/null 2>&1 & echo $! > sleeper")
        with open("sleeper") as f:
            left = [int(f.read())]
    """,
    "os.fork()": """
        left = [sleeping_child()]
    """,
    # Each fork finds connections just made and others being closed by their threads, whichever
    # moment it comes: each child closes every socket it inherited.
    "os.fork() while connections open and close": """
        def connect_again_and_again():
            while True:
                q.CoreSDK(URL)
        threading.Thread(target=connect_again_and_again, daemon=True).start()
        left = []
        for _ in range(10):
            left.append(sleeping_child())
            time.sleep(0.01)
    """,
}

LEAVING_PROGRAM = """
import os, subprocess, threading, time
import _dorvi_qev as q
URL = {url!r}
def sleeping_child():
    pid = os.fork()
    if pid == 0:
        nowhere = os.open(os.devnull, os.O_RDWR)
        for fd in range(3):
            os.dup2(nowhere, fd)
        time.sleep(120)
        os._exit(0)
    return pid
sdk = q.CoreSDK(URL)
assert sdk.login("A123456789", "pw", {p12!r}).is_success
{way}
print(*left, flush=True)
time.sleep(600)
"""


@pytest.mark.parametrize("way", list(LEFT_BEHIND))
def test_a_killed_programs_connections_end_while_what_it_started_lives_on(fake_service, tmp_path, way):
    cert = logged_in_user(fake_service)
    assert fake_service.wait_for(lambda: fake_service.connections() == 0, timeout=LONG_WAIT)  # earlier tests'
    program = LEAVING_PROGRAM.format(url=fake_service.url, p12=cert["p12_path"], way=textwrap.dedent(LEFT_BEHIND[way]))
    with open(tmp_path / "stderr", "w+") as stderr:
        child = subprocess.Popen([sys.executable, "-c", program], env=child_env(), stdout=subprocess.PIPE,
                                 stderr=stderr, text=True)
        watchdog = threading.Timer(3 * LONG_WAIT, child.kill)  # a program that never says what it left
        watchdog.start()
        left = []
        try:
            left = [int(pid) for pid in child.stdout.readline().split()]
            stderr.seek(0)
            assert left, stderr.read()
            assert fake_service.connections() >= 1
            child.kill()
            child.wait()
            assert fake_service.wait_for(lambda: fake_service.connections() == 0, timeout=LONG_WAIT), \
                "the program's connection outlived it"
            assert [pid for pid in left if lives(pid)] == left  # still there when it ended
        finally:
            watchdog.cancel()
            child.kill()
            child.wait()
            for pid in left:
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass


# The token exchange can be pointed at the local token service only by the test build.
TEST_BUILD = os.path.basename(os.path.dirname(os.path.abspath(_dorvi_qev.__file__))) == "python_test"


def tcp_socket_to(pid, port):
    """The program's descriptor of a TCP connection to 127.0.0.1:port, or None."""
    inodes = set()
    for table in ("tcp", "tcp6"):
        with open(f"/proc/{pid}/net/{table}") as f:
            for line in list(f)[1:]:
                fields = line.split()
                if int(fields[2].rpartition(":")[2], 16) == port:
                    inodes.add(f"socket:[{fields[9]}]")
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            if os.readlink(f"/proc/{pid}/fd/{fd}") in inodes:
                return int(fd)
        except FileNotFoundError:
            pass
    return None


def test_the_token_exchange_connection_is_close_on_exec(fake_service, monkeypatch):
    assert TEST_BUILD, "run with build/python_test first on PYTHONPATH"
    for name in ("HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"):
        monkeypatch.delenv(name, raising=False)
    cert = logged_in_user(fake_service)
    token_server = subprocess.Popen([sys.executable, os.path.join(HERE, os.pardir, "realtime", "token_server.py"),
                                     fake_service.workdir], stdout=subprocess.PIPE, text=True)
    try:
        port = int(token_server.stdout.readline().split()[0])
        # The slow reply keeps the connection open until the exchange's own time limit.
        program = textwrap.dedent(f"""
            import _dorvi_qev
            sdk = _dorvi_qev.CoreSDK({fake_service.url!r})
            assert sdk.login("A123456789", "pw", {cert["p12_path"]!r}).is_success
            print("exchanging", flush=True)
            print(sdk.exchange_realtime_token())
        """)
        env = child_env(QEV_TEST_REALTIME_REST_URL=f"https://127.0.0.1:{port}/slow")
        child = subprocess.Popen([sys.executable, "-c", program], env=env, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, text=True)
        try:
            assert child.stdout.readline() == "exchanging\n"
            fd = fake_service.wait_for(lambda: tcp_socket_to(child.pid, port), timeout=LONG_WAIT)
            assert fd is not None
            assert descriptor_flags(child.pid, fd) & O_CLOEXEC
        finally:
            child.kill()
            child.wait()
    finally:
        token_server.terminate()
        token_server.wait(10)
