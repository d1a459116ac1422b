"""Futures/options account queries: margin equity, single and hybrid positions, close-position
records (interface "TAOBBInvMgmt"), and the margin estimate of an order. Each operation needs a
login and a body whose "comp"/"sett" name one of the user's futures/options accounts ("domn" 2),
else it is refused.

Every futures/options account has a sheet: the values the replies put in their lists and the
estimate. A sheet starts from the DEFAULT_* values below; the command futopt_sheet replaces any of
them with whatever JSON value a test gives (malformed ones included), placed as it is.

  GetCAFMAFun   margin equity: "CAFMAFUNS": {"CAFMAFUNS": sheet "equity"}.
  GetOBBPosit   "qcategory" "100": single positions, "OBBPOSITS": {"OBBPOSITS":
                sheet "single"}; "800": positions with spreads (an element's
                legs under "OBBPOSIT"), "OBBPOSITS": {"OBBPOSITS": sheet
                "hybrid"}; any other category is refused.
  GetOBBInvoi   close-position records from "date" to "date1" (only that day
                when "date1" is absent; "/" in the dates is ignored):
                "OBBINVOIS": {"OBBINVOIS": [the records of sheet "close"
                whose "date" lies there]}; a sheet "close" that is not a list
                of records goes out whole, unfiltered.
  WktXBFTXAcc/ICPXBF  the margin estimate (body "_oxtp" "600"; other bodies are
                not this subsystem's): "XBFTXACC": sheet "estimate". An order
                leg without "symb", "mark" or "exdt", or a "lino" other than
                "1" or "2", is refused.
Refusal kinds (add_user "refuse", command refuse): equity, single_position,
hybrid_position, close_records, estimate_margin.

Control command:
  futopt_sheet  personal_id, account (default: the user's first futures/options
                account), and any of equity, single, hybrid, close, estimate:
                the new values of those lists and of the estimate.
"""

import copy

from ..protocol import CommandError, Refusal, ok_body, text_arg
from ..users import logged_in
from .. import subsystems

FUTOPT_DOMAIN = 2
INTERFACE = "TAOBBInvMgmt"

DEFAULT_EQUITY = [
    {"date": "2024/04/10", "comp": 6460, "sett": 1234567, "curr": "TWD",
     "dbor0": 1000000, "cror0": 0, "dbor90": 1005000, "cror90": 0, "cror500": 184000, "dbor500": 0,
     "crpr500": 141000, "crvl500": 136000, "dbor900": 1012000, "cror900": 0, "dbor1": 20000, "cror1": 15000,
     "cror10": 60, "cror14": 40, "cror20": 25, "dbor70": 1500, "cror70": 800, "dbor1000": 828000,
     "cror1006": 300000, "dbor1060": 700, "dbor1070": 2300, "cror1070": 900, "dbor60": 4000,
     "dbor360": 7000, "cror60001": 3, "dbor60001": 1},
    {"date": "2024/04/10", "comp": 6460, "sett": 1234567, "curr": "USD"},
]
DEFAULT_SINGLE = [
    {"date": "2024/04/10", "comp": 6460, "sett": 1234567, "coli": 0, "comm": "F0001", "symb": "FITX",
     "exdt": 202404, "losh": 1, "pric": 20310, "lots": 2, "polt": 2, "ortr": 0, "curr500": "TWD",
     "jodo360": 14000, "joco360": 0, "jocd360": "20380", "joco500": 368000, "jocr500": 282000, "jocv500": 272000},
    {"date": "2024/04/10", "comp": 6460, "sett": 1234567, "coli": 0, "comm": "F0002", "symb": "TXO",
     "exdt": 202404, "stpr": 200000, "capu": 1, "losh": 2, "pric": 115, "lots": 1, "polt": 1, "ortr": 0,
     "curr500": "TWD", "jodo1060": 0, "joco1060": 1250, "jocd1060": "140", "joco500": 45000, "joco70": 5750},
]
DEFAULT_HYBRID = [
    {"date": "2024/04/10", "comp": 6460, "sett": 1234567, "lino": 20, "coli": 2, "symb": "FITX",
     "exdt": 202404, "losh": 1, "pric": 25, "lots": 1, "polt": 1, "ortr": 0, "curr": "TWD", "joco": 46000,
     "jocr500": 35000, "jocv500": 34000, "joci500": 368000, "jodo1360": 2000, "joco1360": 0,
     "OBBPOSIT": [
         {"date": "2024/04/10", "comp": 6460, "sett": 1234567, "lino": 0, "coli": 0, "symb": "FITX",
          "exdt": 202404, "losh": 2, "pric": 20300, "lots": 1, "polt": 1, "ortr": 0, "curr": "TWD",
          "jocd360": "20320"},
         {"date": "2024/04/10", "comp": 6460, "sett": 1234567, "lino": 0, "coli": 0, "symb": "FITX",
          "exdt": 202405, "losh": 1, "pric": 20325, "lots": 1, "polt": 1, "ortr": 0, "curr": "TWD",
          "jocd360": "20350"},
     ]},
    {"date": "2024/04/10", "comp": 6460, "sett": 1234567, "lino": 0, "coli": 0, "symb": "TXO",
     "exdt": 202404, "stpr": 200000, "capu": 2, "losh": 1, "pric": 98, "lots": 1, "polt": 1, "ortr": 0,
     "curr": "TWD", "joco": 0, "jodo1070": 4600, "jocd1060": "92", "jodo1060": 0, "joco1060": 300,
     "jodo70": 4900},
]
DEFAULT_CLOSE = [
    {"date": "20240408", "comp": 6460, "sett": 1234567, "coli": 0, "comm": "F0003", "ortr": 1, "mark": "TAIMEX",
     "symb": "FITX", "exdt": 202404, "losh": 2, "pric": 20400, "lots": 1,
     "CAFJOURNS": {"CAFJOURNS": [
         {"jono": 10, "curr": "TWD", "acco": "", "joco": 60, "jocr": 0, "jocv": 0, "joci": 0,
          "jodo": 0, "jodr": 0, "jodv": 0, "jodi": 0},
         {"jono": 20, "curr": "TWD", "acco": "", "joco": 81, "jocr": 0, "jocv": 0, "joci": 0,
          "jodo": 0, "jodr": 0, "jodv": 0, "jodi": 0},
     ]}},
    {"date": "20240409", "comp": 6460, "sett": 1234567, "coli": 0, "comm": "F0004", "ortr": 1, "mark": "TAIMEX",
     "symb": "TXO", "exdt": 202404, "stpr": 200000, "capu": 1, "losh": 1, "pric": 120, "lots": 1,
     "CAFJOURNS": None},
]
DEFAULT_ESTIMATE = {"date": "2024/04/10", "curr": "TWD", "joco500": 184000, "jodo500": 5000}
SHEET_LISTS = {"equity": DEFAULT_EQUITY, "single": DEFAULT_SINGLE, "hybrid": DEFAULT_HYBRID,
               "close": DEFAULT_CLOSE, "estimate": DEFAULT_ESTIMATE}


def reset(svc):
    svc.futopt_sheets = {}   # (personal ID, comp text, sett) -> {list name: value}


def _futopt_account(user, comp, sett):
    for account in user.accounts:
        if (account.get("domn") == FUTOPT_DOMAIN and isinstance(comp, str)
                and str(account.get("comp")) == comp and account.get("ptid") == sett):
            return account
    return None


def _sheet(svc, user, comp, sett):
    key = (user.personal_id, comp, sett)
    if key not in svc.futopt_sheets:
        svc.futopt_sheets[key] = copy.deepcopy(SHEET_LISTS)
    return svc.futopt_sheets[key]


def _account_sheet(svc, conn, body, kind):
    """The sheet of the futures/options account the request names, once the user may have it."""
    user = logged_in(conn)
    user.check_refusal(kind)
    comp, sett = body.get("comp"), body.get("sett")
    if _futopt_account(user, comp, sett) is None:
        raise Refusal("no such futures/options account")
    return _sheet(svc, user, comp, sett)


def handle_equity(svc, conn, oprn, body):
    equity = _account_sheet(svc, conn, body, "equity")["equity"]
    return ok_body(oprn, CAFMAFUNS={"CAFMAFUNS": copy.deepcopy(equity)})


def handle_positions(svc, conn, oprn, body):
    category = body.get("qcategory")
    if category == "100":
        rows = _account_sheet(svc, conn, body, "single_position")["single"]
    elif category == "800":
        rows = _account_sheet(svc, conn, body, "hybrid_position")["hybrid"]
    else:
        raise Refusal(f"invalid qcategory: {category!r}")
    return ok_body(oprn, OBBPOSITS={"OBBPOSITS": copy.deepcopy(rows)})


def _day(text):
    return text.replace("/", "") if isinstance(text, str) else None


def handle_close_records(svc, conn, oprn, body):
    records = _account_sheet(svc, conn, body, "close_records")["close"]
    start = _day(body.get("date"))
    if start is None:
        raise Refusal(f"invalid date: {body.get('date')!r}")
    end = _day(body.get("date1")) or start
    if isinstance(records, list) and all(isinstance(r, dict) for r in records):
        records = [r for r in records if start <= (_day(r.get("date")) or "") <= end]
    return ok_body(oprn, OBBINVOIS={"OBBINVOIS": copy.deepcopy(records)})


def handle_estimate_margin(svc, conn, oprn, body):
    if body.get("_oxtp") != "600":
        return subsystems.NOT_MINE
    estimate = _account_sheet(svc, conn, body, "estimate_margin")["estimate"]
    if body.get("lino") not in ("1", "2"):
        raise Refusal(f"invalid lino: {body.get('lino')!r}")
    missing = [key for key in ("symb", "mark", "exdt") if not isinstance(body.get(key), str)]
    if missing:
        raise Refusal(f"missing {', '.join(missing)}")
    return ok_body(oprn, XBFTXACC=copy.deepcopy(estimate))


async def sheet_command(svc, args):
    personal_id = text_arg(args, "personal_id")
    user = svc.users.get(personal_id)
    if user is None:
        raise CommandError(f"no user {personal_id}")
    futopt = [a for a in user.accounts if a.get("domn") == FUTOPT_DOMAIN]
    wanted = args.get("account")
    chosen = [a for a in futopt if wanted is None or a.get("ptid") == wanted]
    if not chosen:
        raise CommandError("no such futures/options account")
    sheet = _sheet(svc, user, str(chosen[0].get("comp")), chosen[0].get("ptid"))
    for name in SHEET_LISTS:
        if name in args:
            sheet[name] = copy.deepcopy(args[name])
    return {}


HANDLERS = {
    ("GetCAFMAFun", INTERFACE): handle_equity,
    ("GetOBBPosit", INTERFACE): handle_positions,
    ("GetOBBInvoi", INTERFACE): handle_close_records,
    ("WktXBFTXAcc", "ICPXBF"): handle_estimate_margin,
}
COMMANDS = {"futopt_sheet": sheet_command}
