"""Decoding an inventory reply of N rows into the list of Python Inventory objects, against
parsing the same reply text alone with the JSON library; both timed in C++ in one run.
    PYTHONPATH=build/python_test /usr/bin/python3 bench/inventory_bench.py [N] [--rounds R]
"""
import argparse
import json

import _qev_account_bench

STOCK_KEYS = ("fsda", "fsdo", "fsdr", "fsdm", "fsdz", "fsca", "fsco", "fscr", "fscm")
ODD_KEYS = ("fsde", "fsdb", "fsdv", "fsdn", "fsdw", "fsce", "fscb", "fscv", "fscn")


def reply_text(rows):
    records = []
    for i in range(rows):
        record = {"date": "20240102", "ptid": "26", "comp": 6460, "symb": str(1000 + i), "fsno": 0 if i % 2 else 3}
        record.update({key: i * 10 + n for n, key in enumerate(STOCK_KEYS)})
        record.update({key: i + n for n, key in enumerate(ODD_KEYS)})
        records.append(record)
    body = {"TASystem": {"oprn": "WktXBFTXAcc"}, "TAStatus": {"code": 0, "count": rows},
            "XBFTXACC": {"XBBACCFSS": {"XBBACCFSS": records}}}
    return json.dumps(body, separators=(",", ":"))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("rows", nargs="?", type=int, default=1000)
    parser.add_argument("--rounds", type=int, default=200)
    args = parser.parse_args()
    text = reply_text(args.rows)
    _qev_account_bench.time(text, 20)  # warm-up: class objects, allocator
    parse, decode, rows = _qev_account_bench.time(text, args.rounds)
    per = 1e3 / args.rounds
    print(f"inventory reply: {rows} rows, {len(text)} bytes, {args.rounds} rounds")
    print(f"  parse alone (JSON library):            {parse * per:8.3f} ms")
    print(f"  decode + Python objects (parsed tree):  {decode * per:8.3f} ms")
    print(f"  ratio decode+convert / parse:           {decode / parse:8.2f}")


if __name__ == "__main__":
    main()
