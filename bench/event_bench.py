"""Reports delivered to a Python callable per second, and a check that none is lost.

The fake trading service pushes N order reports as fast as it can; the callable counts them and
checks their sequence. Run with the built module on PYTHONPATH:
    PYTHONPATH=build/python /usr/bin/python3 bench/event_bench.py [N]
"""
import os
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, os.pardir, "tests", "fake_service"))

import base64  # noqa: E402
import json  # noqa: E402
import struct  # noqa: E402

import _dorvi_qev  # noqa: E402
from control import FakeService  # noqa: E402

BODY = {"_oxtp": 0, "domn": 1, "date": "20261212", "txse": "0", "comp": 6460, "sett": "26", "symb": "2330",
        "losh": 1, "txpt": 0, "txpr": 580.5, "txsh": 1000, "txen": "新單", "txec": "委託成功"}


def frames(n):
    """N pushed reports as ready-made WebSocket text frames (server frames are not masked)."""
    header = json.dumps({"_c": "c", "_t": "TASP.NOTIFY.XBFTXORD", "U": "u"}, separators=(",", ":"))
    out = bytearray()
    for i in range(n):
        body = dict(BODY, txse=str(i))
        payload = (header + json.dumps(body, separators=(",", ":"), ensure_ascii=False)).encode()
        size = len(payload)
        head = bytes([0x81, size]) if size < 126 else bytes([0x81, 126]) + struct.pack(">H", size)
        out += head + payload
    return bytes(out)


def main():
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 50000
    os.chdir(tempfile.mkdtemp(prefix="qev-bench-"))  # the SDK writes ./log
    with FakeService() as fake:
        os.environ["SSL_CERT_FILE"] = fake.ca_file
        sdk = _dorvi_qev.CoreSDK(fake.url)
        state = {"count": 0, "out_of_order": 0, "first": None, "last": None}
        done = threading.Event()

        def on_order(message, record):
            now = time.perf_counter()
            if state["first"] is None:
                state["first"] = now
            if record.seq_no != str(state["count"]):
                state["out_of_order"] += 1
            state["count"] += 1
            state["last"] = now
            if state["count"] == n:
                done.set()

        sdk.set_on_order(on_order)
        start = time.perf_counter()
        # Written to the socket in one go: the fake's own per-frame cost stays out of the figure.
        fake.send_raw(raw=base64.b64encode(frames(n)).decode())
        pushed = time.perf_counter()
        ok = done.wait(120)
        elapsed = state["last"] - state["first"] if state["last"] else float("nan")
        print(f"reports pushed            {n}")
        print(f"reports delivered         {state['count']}  (lost {n - state['count']}, out of order {state['out_of_order']})")
        print(f"service write time        {pushed - start:.3f} s")
        print(f"first to last report      {elapsed:.3f} s  ({(state['count'] - 1) / elapsed:,.0f} reports/s to the Python callable)")
        sys.exit(0 if ok and state["out_of_order"] == 0 else 1)


if __name__ == "__main__":
    main()
