"""Futures/options symbols with product lists of a realistic size. Run by hand with the built module on
PYTHONPATH:

    PYTHONPATH=build/python /usr/bin/python3 bench/symbol_bench.py [--products 3000] [--n 20000]

One fake trading service, two users: one with the service's small default product list, one with
--products futures and as many options products (their night lists a quarter of that). Per call,
median of 5 rounds of --n calls, both users' rounds alternating:
  - Futopt.convert_symbol for a futures product and for an options product (strike and side);
  - the symbol lookups of an order: Futopt.place_order refused by the lookup of its second leg
    (parse both legs, find the first, miss the second; nothing is sent) minus the same call refused by
    its lot check before any lookup. The difference is what parsing and looking up cost an order.
"""
import argparse
import itertools
import os
import string
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "fake_service"))

import _dorvi_qev as q  # noqa: E402
from control import FakeService  # noqa: E402

YEAR = time.localtime().tm_year
MISSED = "place_order refused at its second leg's lookup"
CHECKED = "place_order refused by its lot check"


def product_lists(count):
    """`count` futures ("XAB" traded as "FIXAB") and `count` options products ("YAB", strike scale 10)."""
    codes = ["".join(letters) for letters in itertools.product(string.ascii_uppercase, repeat=2)]
    codes = list(itertools.islice((a + b for a in string.ascii_uppercase for b in codes), count))
    futures = [{"txsy": f"F{c}", "symb": f"FIF{c}", "sptp": None, "orsy": None, "type": 1} for c in codes]
    options = [{"txsy": f"O{c}", "symb": f"O{c}", "sptp": 10, "orsy": "", "type": 2} for c in codes]
    night = max(1, count // 4)
    return {"1": futures, "2": options, "31": futures[:night], "32": options[:night]}


def option_order(symbol, symbol2, lot=1):
    return q.FutOptOrder(q.FutOptMarketType.Option, q.FutOptPriceType.Limit, q.TimeInForce.ROD,
                         q.FutOptOrderType.Auto, q.BSAction.Buy, symbol, lot=lot, price="5", symbol2=symbol2,
                         buy_sell2=q.BSAction.Sell)


def per_call_us(call, n):
    start = time.perf_counter()
    for _ in range(n):
        call()
    return (time.perf_counter() - start) * 1e6 / n


class User:
    def __init__(self, svc, pid, symbols, futures, options):
        cert = svc.issue_cert(pid)
        svc.add_user(pid, "pw", cert_pem=cert["cert_pem"], **({"symbols": symbols} if symbols else {}))
        self.sdk = q.CoreSDK(svc.url)
        start = time.perf_counter()
        result = self.sdk.login(pid, "pw", cert["p12_path"])
        self.login_ms = (time.perf_counter() - start) * 1e3
        if not result.is_success:
            raise SystemExit(f"login failed: {result.message}")
        self.account = result.data[1]
        self.futopt = self.sdk.futopt
        self.future, self.option = futures, options
        y = YEAR % 10
        self.known, self.unknown = f"{options}20000E{y}", f"ZZZ20000E{y}"
        self.checks()

    def checks(self):
        """Each measured call does what it is measured for."""
        assert self.futopt.convert_symbol(self.future, f"{YEAR}04").endswith(f"D{YEAR % 10}")
        assert self.futopt.convert_symbol(self.option, f"{YEAR}05", 2000.0, q.CallPut.Call) \
            .endswith(f"20000E{YEAR % 10}")
        missed = self.futopt.place_order(self.account, option_order(self.known, self.unknown))
        assert missed.message == "Symbol Name error", missed.message
        unchecked = self.futopt.place_order(self.account, option_order(self.known, self.unknown, lot=0))
        assert unchecked.message == "Quantity must >= 1, input is 0", unchecked.message

    def calls(self):
        futopt, account, expiry = self.futopt, self.account, f"{YEAR}04"
        miss, refused = option_order(self.known, self.unknown), option_order(self.known, self.unknown, lot=0)
        return {
            "convert_symbol, futures": lambda: futopt.convert_symbol(self.future, expiry),
            "convert_symbol, options": lambda: futopt.convert_symbol(self.option, expiry, 2000.0, q.CallPut.Put),
            MISSED: lambda: futopt.place_order(account, miss),
            CHECKED: lambda: futopt.place_order(account, refused),
        }


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--products", type=int, default=3000, help="futures and options products each")
    parser.add_argument("--n", type=int, default=20000, help="calls per round")
    args = parser.parse_args()
    os.chdir(tempfile.mkdtemp(prefix="qev-symbol-bench-"))  # the SDK writes ./log
    with FakeService() as svc:
        os.environ["SSL_CERT_FILE"] = svc.ca_file
        lists = product_lists(args.products)
        middle = args.products // 2
        users = {
            "default list": User(svc, "A123456789", None, "FITX", "TXO"),
            f"{args.products}+{args.products} products": User(svc, "B123456789", lists,
                                                               lists["1"][middle]["symb"], lists["2"][middle]["symb"]),
        }
        rounds = {name: {call: [] for call in user.calls()} for name, user in users.items()}
        for name, user in users.items():
            for call in user.calls().values():
                per_call_us(call, min(args.n, 1000))  # warm
        for _ in range(5):
            for name, user in users.items():
                for call_name, call in user.calls().items():
                    rounds[name][call_name].append(per_call_us(call, args.n))
        names = list(users)
        print(f"per call (us), median of 5 rounds of {args.n}; login with the lists (ms): " +
              ", ".join(f"{name} {users[name].login_ms:.0f}" for name in names))
        print(f"{'':<50}" + "".join(f"{name:>24}" for name in names))
        medians = {name: {c: sorted(v)[2] for c, v in calls.items()} for name, calls in rounds.items()}
        for call_name in medians[names[0]]:
            print(f"{call_name:<50}" + "".join(f"{medians[name][call_name]:24.2f}" for name in names))
        print(f"{'symbol lookups of an order (the difference)':<50}" +
              "".join(f"{medians[name][MISSED] - medians[name][CHECKED]:24.2f}" for name in names))


if __name__ == "__main__":
    main()
