"""Login, and what a logged-in user asks for first.

  AthMFAAUTHN   phase 1 ("auca" 0: "ptid" + password "auin") and phase 2
                ("auca" 100: "auth" = base64 RSA PKCS#1 v1.5 SHA-1 signature of
                "auin" (= "ptid") by the user's certificate, "ause" = its
                serial); phase 2 needs phase 1 of the same user on the same
                connection. Replies carry "XPSAUTHN" and
                "XPPPARTYS": {"XPPPARTYS": [accounts]}.
  AthPWDAUTHN   password-only login; the user needs "dma_allowed".
  Ath3rdAUTHN   needs a login on the connection; "XPSAUTHN": {"auth": text}.
  XCPRecover    needs a login; "RECs": {"RECs": [the user's "recover" list]}.
  GetNFOMacomExt/TAOBOConMgmt  needs a login; "NFOMACOMS": {"NFOMACOMS":
                [the records of DEFAULT_SYMBOLS, or of the user's "symbols", for
                the request's "lino"]}.
Refusal kinds (add_user "refuse", command refuse): phase1, phase2, dma, token,
recover, symbols.
"""

from ..pki import verify_rsa_sha1
from ..protocol import Refusal, ok_body
from ..signatures import SIGNATURE_CAUSE, SIGNATURE_ERROR_CODE
from ..users import logged_in

# Product records per "lino" of GetNFOMacomExt: 1 futures, 2 options, 31/32 their night sessions.
# A user's own "symbols" (the same shape) replaces them.
DEFAULT_SYMBOLS = {
    "1": [
        {"txsy": "TXF", "symb": "FITX", "sptp": None, "orsy": None, "type": 1},
        {"txsy": "MXF", "symb": "FIMTX", "sptp": None, "orsy": None, "type": 1},
        {"txsy": "", "symb": "FIZEF", "sptp": None, "orsy": None, "type": 1},   # named by its code without "FI"
    ],
    "2": [
        {"txsy": "TXO", "symb": "TXO", "sptp": None, "orsy": "", "type": 2},     # strike scale 10
        {"txsy": "TFO", "symb": "TFO", "sptp": 4, "orsy": "", "type": 2},
        {"txsy": "TEO", "symb": "TEO", "sptp": 3, "orsy": "", "type": 2},
        {"txsy": "ZRO", "symb": "ZRO", "sptp": 0, "orsy": "", "type": 2},        # a scale no order can use
    ],
    "31": [
        {"txsy": "TXF", "symb": "FITX", "sptp": None, "orsy": None, "type": 1},
    ],
    "32": [
        {"txsy": "TXO", "symb": "TXO", "sptp": None, "orsy": "", "type": 2},
    ],
}


def _accounts_block(user):
    return {"XPPPARTYS": user.accounts}


def handle_mfa_login(svc, conn, oprn, body):
    ptid = body.get("ptid")
    user = svc.users.get(ptid)
    if user is None:
        raise Refusal("user not found")
    if body.get("auca") == 100:
        user.check_refusal("phase2")
        if conn.phase1_user is not user:
            raise Refusal("phase 1 login required")
        if user.cert is None:
            raise Refusal("no certificate registered")
        if body.get("auin") != ptid or body.get("ause") != user.serial:
            raise Refusal(SIGNATURE_CAUSE, SIGNATURE_ERROR_CODE)
        error = verify_rsa_sha1(user.cert, body.get("auth"), ptid)
        if error:
            raise Refusal(SIGNATURE_CAUSE, SIGNATURE_ERROR_CODE)
        conn.user = user
    else:
        user.check_refusal("phase1")
        if body.get("auin") != user.password:
            raise Refusal("password incorrect")
        conn.phase1_user = user
    return ok_body(oprn, len(user.accounts), XPSAUTHN=user.personal_info(), XPPPARTYS=_accounts_block(user))


def handle_dma_login(svc, conn, oprn, body):
    user = svc.users.get(body.get("ptid"))
    if user is None:
        raise Refusal("user not found")
    user.check_refusal("dma")
    if body.get("auin") != user.password:
        raise Refusal("password incorrect")
    if not user.dma_allowed:
        raise Refusal("direct market access not allowed")
    conn.user = user
    return ok_body(oprn, len(user.accounts), XPSAUTHN=user.personal_info(), XPPPARTYS=_accounts_block(user))


def handle_token(svc, conn, oprn, body):
    user = logged_in(conn)
    user.check_refusal("token")
    return ok_body(oprn, 1, XPSAUTHN={"ptid": user.personal_id, "auth": user.auth_text})


def handle_recover(svc, conn, oprn, body):
    user = logged_in(conn)
    user.check_refusal("recover")
    return ok_body(oprn, len(user.recover), RECs={"RECs": user.recover})


def handle_symbols(svc, conn, oprn, body):
    user = logged_in(conn)
    user.check_refusal("symbols")
    symbols = DEFAULT_SYMBOLS if user.symbols is None else user.symbols
    items = symbols.get(body.get("lino"), [])
    return ok_body(oprn, len(items), NFOMACOMS={"NFOMACOMS": items})


HANDLERS = {
    ("AthMFAAUTHN", ""): handle_mfa_login,
    ("AthPWDAUTHN", ""): handle_dma_login,
    ("Ath3rdAUTHN", ""): handle_token,
    ("XCPRecover", ""): handle_recover,
    ("GetNFOMacomExt", "TAOBOConMgmt"): handle_symbols,
}
