"""Stock account queries: inventories, unrealized and realized gains, settlements, bank balance
and maintenance.

Each needs a login and a body whose "comp"/"sett" name one of the user's stock
accounts. The records a query returns are the account's defaults (see
DEFAULTS) unless the account_data command set them; they are sent as given, so
a test can send malformed ones.

  WktXBFTXAcc/ICPXBF  inventories (body "txcp" "IK1SBB"; other bodies are not
                      this subsystem's): "XBFTXACC": {"XBBACCFSS": {"XBBACCFSS":
                      records}}.
  RepXBBASLDR/ICPXBB  unrealized gains (body "_oxtp" "301"): "XBBASLDRS":
                      {"XBBASLDRS": [{"XBBASSETS": {"XBBASSETS": records}}]};
                      bank balance (body "txcp" "-"): "XBBASLDRS": {"XBBASLDRS":
                      [{"XBBASLDRS": {"XBBASLDRS": records}}]}.
  RepXBBOPLDR/ICPXBB  realized gains (body "_oxtp" "301", "peri" "9", the
                      trading date as "agld" and "date"): "XBBOPACCS":
                      {"XBBOPACCS": [{"XBBOPRNSS": {"XBBOPRNSS": records}}]};
                      settlements (body "_oxtp" "300", "peri" "0" or "5"):
                      "XBBOPACCS": {"ptid", "comp", "XBBOPACCS": days}.
  MTMXPXFIAST/XCPRAL  maintenance (body "ptid" the account): "XPXFIAST": the
                      figures object, its positions under
                      "XPXFSINSS": {"XPXFSINSS": records}.
Refusal kinds: inventories, unrealized, realized, settlement, bank_remain,
maintenance.

Control command:
  account_data  personal_id, kind (one of the refusal kinds), records (any
                JSON: the list, or the whole figures object for maintenance),
                or absent: true for a reply without the query's block; replaces
                the account's data of that kind until reset.
"""

import copy

from ..protocol import CommandError, Refusal, ok_body, text_arg, today_text
from ..users import logged_in
from .. import subsystems

STOCK_DOMAIN = 1
KINDS = ("inventories", "unrealized", "realized", "settlement", "bank_remain", "maintenance")
ABSENT = object()


def _default_records(kind, comp, sett):
    today = today_text()
    if kind == "inventories":
        def lots(base):
            return [base + i for i in range(9)]
        stock_keys = ("fsda", "fsdo", "fsdr", "fsdm", "fsdz", "fsca", "fsco", "fscr", "fscm")
        odd_keys = ("fsde", "fsdb", "fsdv", "fsdn", "fsdw", "fsce", "fscb", "fscv", "fscn")
        records = []
        for symbol, code, base in (("2330", 0, 1000), ("2317", 3, 2000)):
            record = {"date": today, "ptid": sett, "comp": comp, "symb": symbol, "fsno": code}
            record.update(zip(stock_keys, lots(base)))
            record.update(zip(odd_keys, lots(10)))
            records.append(record)
        return records
    if kind == "unrealized":
        return [{"date": today, "sett": sett, "comp": comp, "symb": "2330", "losh": 1, "astr": 0, "aspr": 520.5,
                 "asvs": 2000, "assh": 2000, "jodo30060": 118000, "joco30060": 0}]
    if kind == "realized":
        return [{"date": today, "comp": comp, "sett": sett, "symb": "2330", "losh": 2, "opsh": 1000, "oppr": 580.0,
                 "astr": 0, "XBBOPAST": [{"jodo10060": 60000, "joco10060": 0}]}]
    if kind == "settlement":
        return [{"date": today, "XBBOPLDRS": {"XBBOPLDRS": [
            {"setd": today, "cror1": 735500, "crtx10": 313, "cror1000": 1429513, "crtx20": 0, "dbor1": 770500,
             "crmx10": 320, "dbor1000": 0, "crmx20": 2309, "curr": "TWD"}]}}]
    if kind == "bank_remain":
        return [{"comp": comp, "sett": sett, "curr": "USD", "dbor": 300, "dbpr": 200},
                {"comp": comp, "sett": sett, "curr": "TWD", "dbor": 1000000, "dbpr": 900000}]
    return {"scvd": today, "ptid": sett, "comp": comp, "dbor": 600000, "cror": 0, "dbpr": 0, "dbba": 0,
            "crpr": 360000, "scrn": 166.67,
            "XPXFSINSS": {"XPXFSINSS": [
                {"symb": "2317", "cixx": "A0001", "txtr": 3, "txsh": 2000, "m2mp": 105.5, "txpr": 100.0,
                 "dbpr": 0, "dbba": 0.0, "crpr": 120000, "m2tp": 175.8, "dbtx": 0.0, "crif": 12.5, "dbif": 0.0}]}}


def _stock_account(conn, body, kind):
    """The logged-in user and the wire entry of the stock account named by "comp" and "sett"."""
    user = logged_in(conn)
    user.check_refusal(kind)
    comp, sett = body.get("comp"), body.get("sett")
    for account in user.accounts:
        if (account.get("domn") == STOCK_DOMAIN and isinstance(comp, str)
                and str(account.get("comp")) == comp and account.get("ptid") == sett):
            return user, account
    raise Refusal("no such stock account")


def _records(svc, conn, body, kind):
    user, account = _stock_account(conn, body, kind)
    data = svc.account_data.get((user.personal_id, kind))
    if data is None:
        return account, _default_records(kind, account.get("comp"), account.get("ptid"))
    return account, copy.deepcopy(data["records"]) if "records" in data else ABSENT


def _count(records):
    return len(records) if isinstance(records, list) else 0


def _reply(oprn, records, key, block):
    if records is ABSENT:
        return ok_body(oprn)
    return ok_body(oprn, _count(records), **{key: block})


def handle_inventories(svc, conn, oprn, body):
    if body.get("txcp") != "IK1SBB":
        return subsystems.NOT_MINE
    _, records = _records(svc, conn, body, "inventories")
    return _reply(oprn, records, "XBFTXACC", {"XBBACCFSS": {"XBBACCFSS": records}})


def handle_balances(svc, conn, oprn, body):
    if body.get("txcp") == "-":
        _, records = _records(svc, conn, body, "bank_remain")
        return _reply(oprn, records, "XBBASLDRS", {"XBBASLDRS": [{"XBBASLDRS": {"XBBASLDRS": records}}]})
    if body.get("_oxtp") == "301":
        _, records = _records(svc, conn, body, "unrealized")
        return _reply(oprn, records, "XBBASLDRS", {"XBBASLDRS": [{"XBBASSETS": {"XBBASSETS": records}}]})
    return subsystems.NOT_MINE


def handle_trades(svc, conn, oprn, body):
    if body.get("_oxtp") == "301":
        if body.get("peri") != "9" or not body.get("agld") or body.get("agld") != body.get("date"):
            raise Refusal("realized gains need peri 9 and one trading date as agld and date")
        _, records = _records(svc, conn, body, "realized")
        return _reply(oprn, records, "XBBOPACCS", {"XBBOPACCS": [{"XBBOPRNSS": {"XBBOPRNSS": records}}]})
    if body.get("_oxtp") == "300":
        if body.get("peri") not in ("0", "5"):
            raise Refusal(f"invalid peri: {body.get('peri')!r}")
        account, days = _records(svc, conn, body, "settlement")
        return _reply(oprn, days, "XBBOPACCS",
                      {"ptid": account.get("ptid"), "comp": account.get("comp"), "XBBOPACCS": days})
    return subsystems.NOT_MINE


def handle_maintenance(svc, conn, oprn, body):
    _, figures = _records(svc, conn, body, "maintenance")
    if body.get("ptid") != body.get("sett"):
        raise Refusal("ptid must name the account")
    return _reply(oprn, figures, "XPXFIAST", figures)


async def account_data_command(svc, args):
    personal_id = text_arg(args, "personal_id")
    if personal_id not in svc.users:
        raise CommandError("no such user")
    kind = text_arg(args, "kind")
    if kind not in KINDS:
        raise CommandError(f"kind must be one of {', '.join(KINDS)}")
    if args.get("absent"):
        svc.account_data[(personal_id, kind)] = {}
    elif "records" in args:
        svc.account_data[(personal_id, kind)] = {"records": args["records"]}
    else:
        raise CommandError("give records, or absent: true")
    return {}


def reset(svc):
    svc.account_data = {}   # (personal ID, kind) -> {"records": ...}, or {} for no block


HANDLERS = {
    ("WktXBFTXAcc", "ICPXBF"): handle_inventories,
    ("RepXBBASLDR", "ICPXBB"): handle_balances,
    ("RepXBBOPLDR", "ICPXBB"): handle_trades,
    ("MTMXPXFIAST", "XCPRAL"): handle_maintenance,
}
COMMANDS = {"account_data": account_data_command}
