"""Start the fake trading service and drive it through its control port.

Usable from pytest (tests/python/conftest.py), the benchmarks and the demo:

    from control import FakeService
    with FakeService() as svc:
        os.environ["SSL_CERT_FILE"] = svc.ca_file
        cert = svc.issue_cert("A123456789", password="secret")
        svc.add_user("A123456789", "pw", cert_pem=cert["cert_pem"])
        ...  # connect to svc.url

The commands and their arguments are documented in qev_fake/commands.py and, for the commands of
a subsystem, in its module under qev_fake/subsystems/.
"""

import json
import os
import selectors
import socket
import ssl
import subprocess
import threading
import time

PROGRAM = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fake_service.py")
PYTHON = "/usr/bin/python3"
# How long a test waits for what must come (the service's start, a request, a report). Such a wait
# ends as soon as it comes, so its limit costs a passing test nothing; it must hold on a machine
# busy with other work. A wait that shows that something does NOT come keeps a short limit of its own.
LONG_WAIT = 60.0


class FakeServiceError(RuntimeError):
    """A control command was refused, or the service could not be started."""


def status_block(code=0, count=0, cause=None, date="20240102", time_text="093000000"):
    """A "TAStatus" block for scripted replies."""
    block = {"date": date, "time": time_text, "code": code, "count": count}
    if cause is not None:
        block["cause"] = cause
    return block


def reply_body(oprn, code=0, cause=None, count=0, **blocks):
    """A reply body with the "TASystem" and "TAStatus" blocks and any further blocks."""
    body = {"TASystem": {"oprn": oprn}, "TAStatus": status_block(code, count, cause)}
    body.update(blocks)
    return body


def _drop_none(args):
    return {k: v for k, v in args.items() if v is not None}


class FakeService:
    def __init__(self, workdir=None, verbose=False, python=PYTHON, program=PROGRAM, startup_timeout=LONG_WAIT,
                 server_name=None):
        cmd = [python, program, "--port", "0"]
        if workdir:
            cmd += ["--workdir", str(workdir)]
        if server_name:
            cmd += ["--server-name", server_name]
        if verbose:
            cmd.append("--verbose")
        # pytest names the running test in the environment; a parametrized name can be larger than
        # exec accepts, and the service has no use for it.
        env = {k: v for k, v in os.environ.items() if k != "PYTEST_CURRENT_TEST"}
        # stdin stays a pipe: the service ends when this process goes away.
        self._proc = subprocess.Popen(cmd, stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env)
        self._lock = threading.Lock()
        self._sock = None
        try:
            info = json.loads(self._read_first_line(startup_timeout))
            self.url = info["url"]
            self.port = info["port"]
            self.control_port = info["control_port"]
            self.ca_file = info["ca_file"]
            self.workdir = info["workdir"]
            self._sock = socket.create_connection(("127.0.0.1", self.control_port), timeout=LONG_WAIT)
            self._sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            self._file = self._sock.makefile("rb")
        except BaseException:
            self.close()
            raise

    def _read_first_line(self, timeout):
        sel = selectors.DefaultSelector()
        sel.register(self._proc.stdout, selectors.EVENT_READ)
        deadline = time.monotonic() + timeout
        data = b""
        fd = self._proc.stdout.fileno()
        while not data.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or not sel.select(left):
                raise FakeServiceError("fake service did not start in time")
            chunk = os.read(fd, 4096)
            if not chunk:
                raise FakeServiceError(f"fake service exited early (status {self._proc.wait()})")
            data += chunk
        sel.close()
        return data.decode()

    # ---- life

    def alive(self):
        return self._proc.poll() is None

    def close(self):
        if self._sock is not None:
            self._sock.close()
            self._sock = None
        if self._proc.poll() is None:
            self._proc.terminate()
            try:
                self._proc.wait(10)
            except subprocess.TimeoutExpired:
                self._proc.kill()
                self._proc.wait()
        for stream in (self._proc.stdin, self._proc.stdout):
            if stream:
                stream.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    # ---- control commands

    def call(self, cmd, **args):
        """Send one control command; returns its reply, raises FakeServiceError on refusal."""
        line = json.dumps(dict(args, cmd=cmd), ensure_ascii=False).encode() + b"\n"
        with self._lock:
            if self._sock is None:
                raise FakeServiceError("fake service is closed")
            self._sock.sendall(line)
            answer = self._file.readline()
        if not answer:
            raise FakeServiceError("fake service closed the control connection")
        reply = json.loads(answer)
        if not reply.get("ok"):
            raise FakeServiceError(f"{cmd}: {reply.get('error')}")
        return reply

    def add_user(self, personal_id, password, cert_pem=None, accounts=None, dma_allowed=False, **extra):
        return self.call("add_user", **_drop_none(dict(personal_id=personal_id, password=password,
                                                        cert_pem=cert_pem, accounts=accounts,
                                                        dma_allowed=dma_allowed, **extra)))

    def issue_cert(self, personal_id, **options):
        """Returns {"p12_path", "cert_pem", "serial_text"}."""
        return self.call("issue_cert", personal_id=personal_id, **options)

    def script(self, oprn, reply=None, intf=None, match=None, times=None, delay_ms=None, html=False,
               no_reply=False, request_id=None, close=None):
        self.call("script", **_drop_none(dict(oprn=oprn, reply=reply, intf=intf, match=match, times=times,
                                              delay_ms=delay_ms, html=html, no_reply=no_reply,
                                              request_id=request_id, close=close)))

    def push(self, topic_code=None, body=None, frame=None, count=1, topic=None, seq_key=None):
        return self.call("push", **_drop_none(dict(topic_code=topic_code, body=body, frame=frame, count=count,
                                                   topic=topic, seq_key=seq_key)))

    def fill(self, order_no=None, seq_no=None, qty=None, price=None):
        """Fills (part of) a booked order; returns {"order", "fill"}, the records after the fill."""
        return self.call("fill", **_drop_none(dict(order_no=order_no, seq_no=seq_no, qty=qty, price=price)))

    _KEEP = object()

    def account_data(self, personal_id, kind, records=_KEEP, absent=False):
        """Sets the records of a stock account query (any JSON), or leaves its block out."""
        args = dict(personal_id=personal_id, kind=kind)
        if absent:
            args["absent"] = True
        if records is not FakeService._KEEP:
            args["records"] = records
        self.call("account_data", **args)

    def futopt_fill(self, order_no=None, seq_no=None, lots=None, price=None):
        """Fills (part of) a booked futures/options order; returns {"order", "fill"} after the fill."""
        return self.call("futopt_fill", **_drop_none(dict(order_no=order_no, seq_no=seq_no, lots=lots, price=price)))

    def refuse(self, personal_id, kind, cause=None, code=None, times=None, clear=False):
        """Refuses the user's next requests of a kind (all until reset when times is None)."""
        self.call("refuse", **_drop_none(dict(personal_id=personal_id, kind=kind, cause=cause, code=code,
                                              times=times, clear=clear or None)))

    def fault(self, mode):
        return self.call("fault", mode=mode)

    def send_raw(self, **what):
        """One of text=, binary= (base64), size=, text_bytes= (base64), raw= (base64), ping=."""
        return self.call("send_raw", **what)

    def handshake_reply(self, status, headers=None, body=None, reason=None, times=None):
        self.call("handshake_reply", **_drop_none(dict(status=status, headers=headers, body=body,
                                                       reason=reason, times=times)))

    def received(self, clear=False, oprn=None):
        """The frames received (since the last clear); only the requests of `oprn` when given."""
        frames = self.call("received", clear=clear)["frames"]
        if oprn is not None:
            frames = [f for f in frames if (f["header"] or {}).get("_oprn") == oprn]
        return frames

    def connections(self):
        return self.call("connections")["count"]

    def handshakes(self):
        return self.call("connections")["handshakes"]

    def pings(self):
        return self.call("pings")["count"]

    def reset(self):
        self.call("reset")

    # ---- helpers

    def ssl_context(self):
        """A client TLS context that trusts the service's CA."""
        context = ssl.create_default_context(cafile=self.ca_file)
        # From 3.13 the default context wants key identifiers, which the test certificates lack.
        context.verify_flags &= ~ssl.VERIFY_X509_STRICT
        return context

    @staticmethod
    def wait_for(predicate, timeout=LONG_WAIT, interval=0.01):
        """Polls predicate until it returns a true value (returned) or the time is up (None)."""
        deadline = time.monotonic() + timeout
        while True:
            value = predicate()
            if value or time.monotonic() >= deadline:
                return value or None
            time.sleep(interval)
