"""The Recover class: read-only entries of an event recovery (reached through the test probe, as
the module does not register the class)."""
import json

import pytest

_qev_probe = pytest.importorskip("_qev_probe")


def entries(*items):
    return _qev_probe.recover_list(json.dumps({"RECs": {"RECs": list(items)}}))


def entry(comp=6460, domn=1, subj="XBFTXORD", count=3):
    return {"ptid": "0001", "comp": comp, "domn": domn, "mode": 0, "subj": subj, "count": count}


@pytest.mark.parametrize("domn,subj,account_type,recover_type", [
    (1, "XBFTXORD", "stock", "order"),
    (2, "XBFTXFIL", "futopt", "filled"),
    (3, "XBFTXACC", "", ""),
])
def test_attributes(domn, subj, account_type, recover_type):
    (r,) = entries(entry(comp=100, domn=domn, subj=subj, count=2**40))
    assert (r.branch_no, r.account, r.account_type, r.recover_type) == ("100", "0001", account_type, recover_type)
    assert r.recover_count == 2**40 and r.recover_count == r.recover_count
    assert type(r.recover_count) is int and type(r.branch_no) is str


def test_class_face():
    (r,) = entries(entry())
    cls = type(r)
    assert cls.__name__ == "Recover" and cls.__module__ == "builtins"
    assert cls.__doc__ is None
    assert all(getattr(cls, name).__doc__ in (None, "") for name in
               ("branch_no", "account", "account_type", "recover_type", "recover_count"))
    with pytest.raises(TypeError, match="No constructor defined"):
        cls()
    with pytest.raises(AttributeError):
        r.recover_count = 5
    with pytest.raises(AttributeError):
        del r.account
    assert r.recover_count == 3


def test_text_form():
    (r,) = entries(entry(count=12))
    text = ('Recover {\n    branch_no: "6460",\n    account: "0001",\n    account_type: "stock",\n'
            '    recover_type: "order",\n    recover_count: 12,\n}')
    assert str(r) == repr(r) == text


def test_list_failures():
    with pytest.raises(ValueError, match="查無資料"):
        _qev_probe.recover_list('{"RECs": []}')
    with pytest.raises(ValueError, match="missing field `count`"):
        entries(entry(), {"ptid": "x", "comp": 1, "domn": 1, "mode": 0, "subj": "X"})
