"""Signed requests.

A request carrying "_sigs" and "_sign" is verified: "_sigf" must list exactly the other body keys
in ascending order, "_sigs" must be the serial text of a registered certificate (the logged-in
user's first), and "_sign" must be the signature over the values of those keys joined by ","
(texts as they are, other values as compact JSON with sorted keys). A failed check, or a missing
signature on "SetXBFTXOrd", "BatXBFTXOrd" (but for the batch list and detail) or "AtxXBFTXORD"
(unless the logged-in user has "require_signature": false), gives a refusal with code 9001 and
cause "signature verification failed".
"""

import json

from .pki import verify_rsa_sha1
from .protocol import BATCH_DETAIL, BATCH_LIST

SIGNED_OPERATIONS = frozenset({"SetXBFTXOrd", "BatXBFTXOrd", "AtxXBFTXORD"})
SIGNATURE_KEYS = frozenset({"_sigs", "_sigf", "_sign"})
SIGNATURE_ERROR_CODE = 9001
SIGNATURE_CAUSE = "signature verification failed"


def signed_text(value):
    """How one body value enters the signed text."""
    if isinstance(value, str):
        return value
    return json.dumps(value, ensure_ascii=False, separators=(",", ":"), sort_keys=True)


def needs_signature(oprn, body):
    """Order-writing requests must be signed; the batch list and detail queries are not."""
    if oprn == "BatXBFTXOrd" and isinstance(body, dict) and body.get("_oxtp") in (BATCH_LIST, BATCH_DETAIL):
        return False
    return oprn in SIGNED_OPERATIONS


def check_signature(users, conn, body):
    """(ok, reason): ok is None when the body carries no signature. users: the registered users."""
    if not isinstance(body, dict) or ("_sigs" not in body and "_sign" not in body):
        return None, None
    sigs, sigf, sign = body.get("_sigs"), body.get("_sigf"), body.get("_sign")
    if not all(isinstance(v, str) for v in (sigs, sigf, sign)):
        return False, "_sigs, _sigf and _sign must all be texts"
    fields = sigf.split(",") if sigf else []
    expected = sorted(k for k in body if k not in SIGNATURE_KEYS)
    if fields != expected:
        return False, f"_sigf {sigf!r} does not list the body keys {','.join(expected)!r}"
    candidates = [u for u in [conn.user] if u is not None and u.serial == sigs]
    candidates += [u for u in users if u.serial == sigs and u is not conn.user]
    if not candidates:
        return False, f"no registered certificate has serial {sigs}"
    text = ",".join(signed_text(body[k]) for k in fields)
    reason = verify_rsa_sha1(candidates[0].cert, sign, text)
    return (reason is None), reason
