"""The users the add_user command registers: password, certificate, accounts, and the requests
the service is told to refuse them."""

from cryptography import x509

from .pki import serial_text
from .protocol import REFUSAL_CODE, CommandError, Refusal, price_arg, refusal_code, text_arg

DEFAULT_MARKET_PRICE = 100   # fill price of auto-filled orders without a price

DEFAULT_ACCOUNTS = [
    {"branch_no": "6460", "account": "26", "account_type": "stock", "name": "測試帳戶"},
    {"branch_no": "6460", "account": "1234567", "account_type": "futopt", "name": "測試帳戶"},
]


class User:
    def __init__(self, args):
        self.personal_id = text_arg(args, "personal_id")
        self.password = text_arg(args, "password")
        self.cert = None
        if args.get("cert_pem"):
            try:
                self.cert = x509.load_pem_x509_certificate(args["cert_pem"].encode())
            except ValueError as exc:
                raise CommandError(f"cert_pem: {exc}")
        self.serial = serial_text(self.cert) if self.cert else None
        self.dma_allowed = bool(args.get("dma_allowed", False))
        self.login_ip = args.get("login_ip", "127.0.0.1")
        self.auec = args.get("auec")
        self.auea = args.get("auea")
        self.auth_text = args.get("auth_text", f"FAKE-AUTH-{self.personal_id}")
        self.recover = list(args.get("recover", []))
        self.require_signature = bool(args.get("require_signature", True))
        self.auto_fill = bool(args.get("auto_fill", False))
        self.market_price = price_arg(args.get("market_price", DEFAULT_MARKET_PRICE), "market_price")
        gauges = args.get("gauges") or {}
        if not isinstance(gauges, dict) or not all(isinstance(v, list) for v in gauges.values()):
            raise CommandError("gauges must map symbols to lists of gauge records")
        self.gauges = gauges
        self.symbols = args.get("symbols")   # {"lino": [product records]}: the user's own product list
        refuse = args.get("refuse", {})
        if isinstance(refuse, list):
            refuse = {kind: None for kind in refuse}
        if not isinstance(refuse, dict):
            raise CommandError("refuse must be a list of kinds or an object")
        self.refuse = {}
        for kind, how in refuse.items():
            self.set_refusal(kind, how)
        accounts = args.get("accounts")
        self.accounts = [self._wire_account(a) for a in (DEFAULT_ACCOUNTS if accounts is None else accounts)]

    def _wire_account(self, entry):
        if "comp" in entry:
            return dict(entry)
        branch = str(entry.get("branch_no", "6460"))
        wire = {
            "comp": int(branch) if branch.isdigit() else branch,
            "ptid": entry.get("account", ""),
            "domn": 2 if entry.get("account_type") == "futopt" else 1,
            "mode": 0,
            "chmm_21": self.login_ip if self.dma_allowed else None,
            "chmm_30": None,
            "chst_25": 0,
            "name": entry.get("name", ""),
        }
        wire.update({k: v for k, v in entry.items() if k not in ("branch_no", "account", "account_type", "name")})
        return wire

    def set_refusal(self, kind, how):
        """how: a cause text, None (a default cause) or {"cause", "code", "times"}."""
        if not isinstance(how, dict):
            how = {"cause": how}
        cause = how.get("cause")
        times = how.get("times")
        if times is not None and int(times) <= 0:
            raise CommandError("times must be positive")
        self.refuse[kind] = {"cause": f"refused: {kind}" if cause is None else str(cause),
                             "code": refusal_code(how.get("code", REFUSAL_CODE)),
                             "times": None if times is None else int(times)}

    def check_refusal(self, kind):
        entry = self.refuse.get(kind)
        if entry is None:
            return
        if entry["times"] is not None:
            entry["times"] -= 1
            if entry["times"] == 0:
                del self.refuse[kind]
        raise Refusal(entry["cause"], entry["code"])

    def personal_info(self):
        info = {"ptid": self.personal_id, "lmor": f"FAKE//{self.login_ip}", "ausq": 0}
        if self.auec is not None:
            info["auec"] = self.auec
        if self.auea is not None:
            info["auea"] = self.auea
        return info


def logged_in(conn):
    """The user the connection is logged in as; refuses the request when there is none."""
    if conn.user is None:
        raise Refusal("not logged in")
    return conn.user
