"""The enumeration classes: members and positions, text forms, equality, and what they refuse."""

import itertools
import operator

import pytest

import _dorvi_qev
import _qev_framework_probe as fp
from helpers_foundation import REGISTERED_ENUMS, UNREGISTERED_ENUMS

BSAction = _dorvi_qev.BSAction


def futopt_order():
    m = _dorvi_qev
    return m.FutOptOrder(m.FutOptMarketType.Future, m.FutOptPriceType.Limit, m.TimeInForce.ROD,
                         m.FutOptOrderType.New, m.BSAction.Buy, "TXFA4")


# Every enumeration class by name; an unregistered one is reached through a value that has it.
ENUMS = {**REGISTERED_ENUMS, **UNREGISTERED_ENUMS}
CLASS = {name: getattr(_dorvi_qev, name) for name in REGISTERED_ENUMS}
CLASS["Oxtp"] = type(futopt_order().oxtp)
# The two futures/options condition classes come only with a record field; the test module brings them.
CLASS["FutOptConditionOrderType"], CLASS["FutOptConditionPriceType"] = map(type, fp.futopt_condition_members())
CLASSES = sorted(ENUMS)
MEMBERS = [(cls, member, position) for cls, members in ENUMS.items() for position, member in enumerate(members)]


@pytest.mark.parametrize("cls, member, position", MEMBERS, ids=["%s.%s" % m[:2] for m in MEMBERS])
def test_member(cls, member, position):
    value = getattr(CLASS[cls], member)
    assert type(value) is CLASS[cls]
    assert int(value) == position
    assert repr(value) == str(value) == "%s.%s" % (cls, member)
    assert getattr(CLASS[cls], member) is value  # one object per member
    assert value == position and not value != position
    assert bool(value)  # no truth slot: position 0 is true as well


@pytest.mark.parametrize("cls", CLASSES)
def test_class_holds_its_members_in_order_and_nothing_else(cls):
    klass = CLASS[cls]
    assert klass.__name__ == cls
    assert [name for name in vars(klass) if not name.startswith("__")] == ENUMS[cls]
    assert klass.__doc__ is None
    assert klass.__module__ == "builtins"
    # repr, int and equality are the class's own; no str, index, truth or hash.
    assert {"__repr__", "__int__", "__eq__", "__ne__"} <= set(vars(klass))
    assert not {"__str__", "__index__", "__bool__", "__len__"} & set(vars(klass))
    assert klass.__hash__ is None


@pytest.mark.parametrize("cls", CLASSES)
@pytest.mark.parametrize("args, kwargs", [((), {}), ((0,), {}), ((), {"value": 0})], ids=["bare", "int", "kw"])
def test_class_has_no_constructor(cls, args, kwargs):
    with pytest.raises(TypeError, match=r"^No constructor defined$"):
        CLASS[cls](*args, **kwargs)


@pytest.mark.parametrize("cls", CLASSES)
def test_class_cannot_be_subclassed(cls):
    with pytest.raises(TypeError, match="not an acceptable base type"):
        type("Derived", (CLASS[cls],), {})


class Index:
    """An integer-like object: equality reads it through __index__."""

    def __init__(self, value):
        self.value = value

    def __index__(self):
        if isinstance(self.value, Exception):
            raise self.value
        return self.value


class IntSubclass(int):
    pass


# (member, other, equal): == and != must agree, from either side.
EQUALITY = [
    (BSAction.Sell, 1, True),
    (BSAction.Sell, True, True),
    (BSAction.Buy, 0, True),
    (BSAction.Buy, False, True),
    (BSAction.Sell, IntSubclass(1), True),
    (BSAction.Sell, Index(1), True),
    (BSAction.Sell, 2, False),
    (BSAction.Sell, -1, False),
    (BSAction.Buy, 2 ** 64, False),   # beyond 64 bits: no conversion, no error
    (BSAction.Buy, -2 ** 70, False),
    (BSAction.Sell, 1.0, False),      # a float is not read as an integer
    (BSAction.Buy, 0.0, False),
    (BSAction.Buy, "Buy", False),
    (BSAction.Buy, "0", False),
    (BSAction.Buy, None, False),
    (BSAction.Buy, Index(ValueError("no")), False),  # a failing conversion is not reported
    (BSAction.Buy, BSAction.Buy, True),
    (BSAction.Buy, BSAction.Sell, False),
    (_dorvi_qev.PriceType.Market, 1, True),       # position, not the wire code "10"
    (_dorvi_qev.PriceType.LimitUp, 1, False),
    (_dorvi_qev.MarketType.EmgOdd, 5, True),
    (_dorvi_qev.CallPut.UnDefined, 2, True),
    (_dorvi_qev.ConditionStatus.Type11, 11, False),
    (_dorvi_qev.ConditionStatus.Type11, 10, True),
    (_dorvi_qev.TriggerContent.Time, 5, True),
    (_dorvi_qev.Direction.Down, True, True),
    (_dorvi_qev.Direction.Up, 0.0, False),
]


@pytest.mark.parametrize("member, other, equal", EQUALITY,
                         ids=["%r==%r" % (m, o if not isinstance(o, Index) else "Index") for m, o, _ in EQUALITY])
def test_equality(member, other, equal):
    assert (member == other) is equal
    assert (member != other) is (not equal)
    assert (other == member) is equal
    assert (other != member) is (not equal)


def test_members_of_different_classes_never_compare_equal():
    # Same positions, different classes: neither side reads the other as an integer.
    for a, b in itertools.permutations(CLASSES, 2):
        for position, name in enumerate(ENUMS[a][:len(ENUMS[b])]):
            x = getattr(CLASS[a], name)
            y = getattr(CLASS[b], ENUMS[b][position])
            assert not x == y, (x, y)
            assert x != y, (x, y)


def test_values_from_records_are_new_objects_equal_to_the_members():
    order = futopt_order()
    oxtp, member = order.oxtp, CLASS["Oxtp"].NewOrder
    assert oxtp == member and oxtp is not member
    assert order.oxtp is not oxtp  # every read makes a new object


ORDERINGS = [operator.lt, operator.le, operator.gt, operator.ge]


@pytest.mark.parametrize("compare", ORDERINGS, ids=lambda f: f.__name__)
@pytest.mark.parametrize("left, right", [
    (BSAction.Buy, BSAction.Sell),
    (BSAction.Buy, BSAction.Buy),
    (BSAction.Buy, 1),
    (1, BSAction.Buy),
    (_dorvi_qev.Operator.LessThan, _dorvi_qev.Operator.GreaterThan),
], ids=["members", "same-member", "int-right", "int-left", "operator"])
def test_members_are_not_ordered(compare, left, right):
    with pytest.raises(TypeError, match="not supported"):
        compare(left, right)


@pytest.mark.parametrize("use", [
    hash,
    lambda m: {m},
    lambda m: {m: 1},
    operator.index,
    lambda m: [10, 20][m],
], ids=["hash", "set", "dict-key", "index", "list-index"])
def test_member_is_neither_hashable_nor_an_index(use):
    with pytest.raises(TypeError):
        use(BSAction.Sell)
