"""Python-side benchmarks against one fake trading service, each figure a ratio against a raw client
measured in the same run against the same service. Run by hand with the built module on PYTHONPATH:

    PYTHONPATH=build/python /usr/bin/python3 bench/roundtrip_bench.py [what ...] [options]

what (default: all of them, in this order):
  roundtrip  (a) raw Beast echo and (b) the SDK's blocking C++ call (transport_bench), against the
             C++ echo service and against the fake service, plus
             (a') the raw Beast client replaying the module's order-results query on a logged-in
             connection and (c) the same query from Python (Stock.get_order_results).
  order      Stock.place_order from Python, signed, to the returned CustomReturnType, against the raw
             Beast client sending the same frames, each signed afresh with RSA-SHA1 (OpenSSL).
  futopt     Futopt.place_order (a futures order) measured as `order` is.
  batch      batch_place_order of 100 orders against 100 single place_order calls: time per order.
  threads    orders per second from 1 Python thread and from 8 threads sharing one CoreSDK.
  long       --long-n orders with their pushed reports; resident memory at start, middle and end.
"""
import argparse
import gc
import json
import os
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "fake_service"))

import _dorvi_qev as q  # noqa: E402
from control import FakeService  # noqa: E402

SDK_USER, RAW_USER = "A123456789", "B123456789"
ALL = ("roundtrip", "order", "futopt", "batch", "threads", "long")


def order(quantity=1000):
    return q.Order(q.BSAction.Buy, "2330", quantity, q.MarketType.Common, q.PriceType.Limit, q.TimeInForce.ROD,
                   q.OrderType.Stock, "580", None)


def future_order():
    # April of this year: the symbol's year digit is the local date's
    return q.FutOptOrder(q.FutOptMarketType.Future, q.FutOptPriceType.Limit, q.TimeInForce.ROD, q.FutOptOrderType.New,
                         q.BSAction.Buy, f"TXFD{time.localtime().tm_year % 10}", lot=1, price="18000")


def pct(samples):
    s = sorted(samples)
    return s[len(s) // 2], s[len(s) * 99 // 100]


def row(name, samples, base=None):
    p50, p99 = pct(samples)
    ratio = f"{p50 / pct(base)[0]:8.2f}" if base else f"{'':>8}"
    print(f"{name:<58} {p50:9.1f} {p99:9.1f} {ratio}")


def header(title):
    print(f"\n{title}\n{'round trip (us)':<58} {'p50':>9} {'p99':>9} {'p50/raw':>8}")


def rss_kib():
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return -1


def checked(result):
    if not result.is_success:
        raise SystemExit(f"call failed: {result.message}")
    return result.data


class Bench:
    def __init__(self, svc, args):
        self.svc = svc
        self.args = args
        self.workdir = tempfile.mkdtemp(prefix="qev-bench-")
        os.chdir(self.workdir)  # the SDK writes ./log
        os.environ["SSL_CERT_FILE"] = svc.ca_file
        cert = svc.issue_cert(SDK_USER)
        svc.add_user(SDK_USER, "pw", cert_pem=cert["cert_pem"])
        self.sdk = q.CoreSDK(svc.url)
        self.account, self.futopt_account = checked(self.sdk.login(SDK_USER, "pw", cert["p12_path"]))
        self.stock = self.sdk.stock
        self.futopt_trading = self.sdk.futopt
        self.reports = 0
        self.sdk.set_on_order(self._on_order)
        self._record_raw_user()

    def _on_order(self, message, record):
        self.reports += 1

    def _record_raw_user(self):
        """Logs the raw client's own user in once through the module and records the frames it sends:
        the raw client replays them (login, the query, the order) with fresh IDs and signatures."""
        from cryptography.hazmat.primitives import serialization
        from cryptography.hazmat.primitives.serialization import pkcs12

        cert = self.svc.issue_cert(RAW_USER)
        self.svc.add_user(RAW_USER, "pw", cert_pem=cert["cert_pem"])
        self.svc.received(clear=True)
        sdk = q.CoreSDK(self.svc.url)
        account, futopt_account = checked(sdk.login(RAW_USER, "pw", cert["p12_path"]))
        checked(sdk.stock.place_order(account, order()))
        checked(sdk.stock.get_order_results(account))
        checked(sdk.futopt.place_order(futopt_account, future_order()))
        frames = self.svc.received(clear=True)
        sdk.logout()
        by_oprn = {}
        for f in frames:
            by_oprn.setdefault(f["header"].get("_oprn"), []).append(f)
        placed, futopt_placed = by_oprn["SetXBFTXOrd"]
        assert placed["signature_ok"] is True and futopt_placed["signature_ok"] is True
        with open(cert["p12_path"], "rb") as f:
            key, _, _ = pkcs12.load_key_and_certificates(f.read(), RAW_USER.encode())
        key_pem = os.path.join(self.workdir, "raw-key.pem")
        with open(key_pem, "wb") as f:
            f.write(key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                      serialization.NoEncryption()))
        login = [{"header": f["header"], "body": f["body"]} for f in by_oprn["AthMFAAUTHN"]]
        def unsigned(frame):
            return dict(frame, body={k: v for k, v in frame["body"].items() if k not in ("_sigs", "_sigf", "_sign")})

        query, = by_oprn["GetXBFTXOrd"]
        self.scripts = {}
        for name, frame, sign in (("query", query, False), ("order", unsigned(placed), True),
                                  ("futopt", unsigned(futopt_placed), True)):
            path = os.path.join(self.workdir, f"{name}.json")
            with open(path, "w") as f:
                json.dump({"login": login, "request": {"header": frame["header"], "body": frame["body"]},
                           "sign": sign, "serial": cert["serial_text"], "key_pem": key_pem}, f)
            self.scripts[name] = path
        # The same book size for both users' queries: one order each.
        checked(self.stock.place_order(self.account, order()))

    def transport_bench(self, n, *extra):
        out = subprocess.run([self.args.transport_bench, str(n), "--url", self.svc.url, "--ca", self.svc.ca_file,
                              "--json", *extra], check=True, capture_output=True, text=True).stdout
        return json.loads(out)

    def interleaved(self, script, python_call, n):
        """Raw replay and the Python call in 4 alternating rounds, so that drift hits both alike."""
        for _ in range(min(n, 100)):
            python_call()
        raw, py = [], []
        for _ in range(4):
            raw += self.transport_bench(n // 4, "--replay", self.scripts[script])["raw"]
            for _ in range(n // 4):
                start = time.perf_counter()
                python_call()
                py.append((time.perf_counter() - start) * 1e6)
        return raw, py

    # ---- the benchmarks

    def roundtrip(self):
        n = self.args.n
        floor = json.loads(subprocess.run([self.args.transport_bench, str(n), "--echo", self.svc.workdir, "--json"],
                                          check=True, capture_output=True, text=True).stdout)
        echo = self.transport_bench(n)
        raw, py = self.interleaved("query", lambda: checked(self.stock.get_order_results(self.account)), n)
        header(f"round trip, {n} each, C++ echo service (bench/echo_service.cpp)")
        row("(a)  raw Beast client, echo frame (C++)", floor["raw"])
        row("(b)  SDK blocking call, echo frame (C++)", floor["sdk"], floor["raw"])
        header(f"round trip, {n} each (same fake service)")
        row("(a)  raw Beast client, echo frame (C++)", echo["raw"])
        row("(b)  SDK blocking call, echo frame (C++)", echo["sdk"], echo["raw"])
        row("(a') raw Beast client, order-results query, logged in", raw)
        row("(c)  Stock.get_order_results from Python (vs a')", py, raw)

    def order(self):
        n = self.args.n
        raw, py = self.interleaved("order", lambda: checked(self.stock.place_order(self.account, order())), n)
        header(f"signed new order, {n} each (same fake service, both sides sign each order afresh)")
        row("raw Beast client: build body, RSA-SHA1 sign (OpenSSL), send,", raw)
        print("  read to its reply (reports skipped), parse, check status")
        row("Stock.place_order from Python to its CustomReturnType", py, raw)

    def futopt(self):
        n = self.args.n
        raw, py = self.interleaved(
            "futopt", lambda: checked(self.futopt_trading.place_order(self.futopt_account, future_order())), n)
        header(f"signed new futures order, {n} each (same fake service, both sides sign each order afresh)")
        row("raw Beast client: build body, RSA-SHA1 sign (OpenSSL), send,", raw)
        print("  read to its reply (reports skipped), parse, check status")
        row("Futopt.place_order from Python to its CustomReturnType", py, raw)

    def batch(self):
        rounds = self.args.batch_rounds
        orders = [order() for _ in range(100)]
        checked(self.stock.batch_place_order(self.account, orders))  # warm
        single, batched = [], []
        for _ in range(rounds):
            start = time.perf_counter()
            for o in orders:
                checked(self.stock.place_order(self.account, o))
            single.append((time.perf_counter() - start) * 1e6 / 100)
            start = time.perf_counter()
            done = checked(self.stock.batch_place_order(self.account, orders))
            batched.append((time.perf_counter() - start) * 1e6 / 100)
            assert len(done) == 100
        s, b = sorted(single)[rounds // 2], sorted(batched)[rounds // 2]
        print(f"\nbatch of 100 vs 100 single orders, {rounds} rounds (median round, us per order)")
        print(f"  100 x place_order           {s:9.1f}")
        print(f"  batch_place_order(100)      {b:9.1f}   ({s / b:.1f}x faster per order)")

    def _place_many(self, threads, total):
        per = total // threads
        errors = []

        def work():
            for _ in range(per):
                r = self.stock.place_order(self.account, order())
                if not r.is_success:
                    errors.append(r.message)

        pool = [threading.Thread(target=work) for _ in range(threads)]
        start = time.perf_counter()
        for t in pool:
            t.start()
        for t in pool:
            t.join()
        elapsed = time.perf_counter() - start
        if errors:
            raise SystemExit(f"{len(errors)} orders failed: {errors[0]}")
        return per * threads / elapsed

    def threads(self):
        total = self.args.thread_orders
        self._place_many(8, 400)  # warm
        one = self._place_many(1, total)
        eight = self._place_many(8, total)
        print(f"\nconcurrent orders, {total} orders per run, one CoreSDK")
        print(f"  1 thread                    {one:9.0f} orders/s")
        print(f"  8 threads                   {eight:9.0f} orders/s   ({eight / one:.2f}x)")

    def long(self):
        n = self.args.long_n
        for _ in range(min(n, 1000)):  # warm: caches, pools and the log file settle first
            checked(self.stock.place_order(self.account, order()))
        print(f"\nlong run: {n} orders and their reports (resident memory of this process)")

        def mark(label, placed, started):
            gc.collect()
            rate = placed / (time.perf_counter() - started) if placed else float("nan")
            print(f"  {label:<7} orders {placed:7d}  reports {self.reports:7d}  RSS {rss_kib():8d} KiB  "
                  f"Python objects {len(gc.get_objects()):8d}  {rate:7.0f} orders/s")

        start = time.perf_counter()
        mark("start", 0, start)
        for i in range(1, n + 1):
            checked(self.stock.place_order(self.account, order()))
            if i == n // 2:
                mark("middle", i, start)
        time.sleep(0.5)  # the last reports
        mark("end", n, start)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("what", nargs="*", help=" ".join(ALL))
    parser.add_argument("--n", type=int, default=2000, help="round trips per side (roundtrip, order)")
    parser.add_argument("--batch-rounds", type=int, default=20)
    parser.add_argument("--thread-orders", type=int, default=4000)
    parser.add_argument("--long-n", type=int, default=100000)
    parser.add_argument("--transport-bench", default=os.path.join(ROOT, "build", "bench", "transport_bench"))
    args = parser.parse_args()
    if set(args.what) - set(ALL):
        parser.error(f"unknown: {' '.join(sorted(set(args.what) - set(ALL)))}")
    with FakeService() as svc:
        bench = Bench(svc, args)
        for what in args.what or ALL:
            getattr(bench, what)()
            sys.stdout.flush()


if __name__ == "__main__":
    main()
