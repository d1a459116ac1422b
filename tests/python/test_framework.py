"""The class framework through the test-only module _qev_framework_probe: argument parsing and its
error texts, conversions and argument naming, attribute reads and writers, the record text form,
and CustomReturnType."""

import gc
import sys
import weakref

import pytest

import _qev_framework_probe as fp

Probe, BSAction, account = fp.Probe, fp.BSAction, fp.account

# Valid arguments for the seven required parameters.
REQUIRED = ("t", 1, 2, 3.0, True, BSAction.Buy, [])


def make(**changes):
    names = ["text", "big", "small", "number", "flag", "side", "accounts"]
    values = dict(zip(names, REQUIRED))
    values.update(changes)
    return Probe(**values)


@pytest.mark.parametrize("call, message", [
    (lambda: Probe(),
     "Probe.__new__() missing 7 required positional arguments: 'text', 'big', 'small', 'number', 'flag', "
     "'side', and 'accounts'"),
    (lambda: Probe(*REQUIRED[:5]), "Probe.__new__() missing 2 required positional arguments: 'side' and 'accounts'"),
    (lambda: Probe(*REQUIRED[:6]), "Probe.__new__() missing 1 required positional argument: 'accounts'"),
    (lambda: Probe(*REQUIRED, None, 9), "Probe.__new__() takes from 7 to 8 positional arguments but 9 were given"),
    (lambda: Probe(*REQUIRED, text="x"), "Probe.__new__() got multiple values for argument 'text'"),
    (lambda: Probe(*REQUIRED, bogus=1), "Probe.__new__() got an unexpected keyword argument 'bogus'"),
    (lambda: account("n", "b", "a", "t", "x"), "Probe.account() takes 4 positional arguments but 5 were given"),
    (lambda: account("n", "b", account_type="t"), "Probe.account() missing 1 required positional argument: 'account'"),
], ids=["missing-seven", "missing-two", "missing-one", "too-many", "twice", "unknown-keyword", "too-many-required",
        "missing-between-keywords"])
def test_argument_parsing_errors(call, message):
    with pytest.raises(TypeError) as caught:
        call()
    assert str(caught.value) == message


def test_arguments_by_position_keyword_and_omission_agree():
    by_position = Probe(*REQUIRED)
    by_keyword = make()
    with_none = Probe(*REQUIRED, None)
    assert repr(by_position) == repr(by_keyword) == repr(with_none)
    assert with_none.price is None


class Index:
    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


class Text(str):
    pass


class ClaimsMore:
    """A sequence whose length claims far more items than it holds."""

    def __init__(self, *items):
        self.items = items

    def __len__(self):
        return 2 ** 62

    def __getitem__(self, i):
        return self.items[i]


@pytest.mark.parametrize("field, given, read_back", [
    ("text", Text("sub"), "sub"),
    ("big", True, 1),
    ("big", Index(-7), -7),
    ("big", 2 ** 63 - 1, 2 ** 63 - 1),
    ("small", -2 ** 31, -2 ** 31),
    ("number", 3, 3.0),
    ("number", Index(4), 4.0),
    ("accounts", (), []),
], ids=["str-subclass", "bool-as-int", "index", "i64-max", "i32-min", "int-as-float", "index-as-float", "tuple"])
def test_accepted_conversions(field, given, read_back):
    value = getattr(make(**{field: given}), field)
    assert value == read_back and type(value) is type(read_back)


# A TypeError names its argument and keeps the first error as its cause; other errors pass unchanged.
@pytest.mark.parametrize("field, given, error, message", [
    ("text", 5, TypeError, "argument 'text': 'int' object cannot be converted to 'str'"),
    ("big", 1.5, TypeError, "argument 'big': 'float' object cannot be interpreted as an integer"),
    ("number", "1", TypeError, "argument 'number': must be real number, not str"),
    ("flag", 1, TypeError, "argument 'flag': 'int' object cannot be converted to 'bool'"),
    ("side", 0, TypeError, "argument 'side': 'int' object cannot be converted to 'BSAction'"),
    ("side", "Buy", TypeError, "argument 'side': 'str' object cannot be converted to 'BSAction'"),
    ("side", None, TypeError, "argument 'side': 'NoneType' object cannot be converted to 'BSAction'"),
    ("accounts", "ab", TypeError, "argument 'accounts': "),
    ("accounts", 5, TypeError, "argument 'accounts': 'int' object cannot be converted to 'Sequence'"),
    ("accounts", [5], TypeError, "argument 'accounts': 'int' object cannot be converted to 'Account'"),
    ("big", 2 ** 63, OverflowError, ""),
    ("small", 2 ** 31, OverflowError, ""),
    ("text", "\ud800", UnicodeEncodeError, ""),
    ("accounts", ClaimsMore(account("N", "B", "A", "T")), IndexError, ""),  # the object's own error
], ids=["text-int", "int-float", "float-str", "bool-int", "enum-int", "enum-str", "enum-none", "list-str",
        "list-int", "list-item", "i64-overflow", "i32-overflow", "surrogate", "list-length-lie"])
def test_refused_conversions(field, given, error, message):
    with pytest.raises(error) as caught:
        make(**{field: given})
    assert type(caught.value) is error
    text = str(caught.value)
    if error is TypeError:
        assert text.startswith(message)
        assert type(caught.value.__cause__) is TypeError
        assert text == "argument '%s': %s" % (field, caught.value.__cause__)
    else:
        assert not text.startswith("argument")


def test_reads_return_fresh_copies():
    a = account("N", "B", "A", "T")
    p = make(accounts=[a], side=BSAction.Sell)
    first, second = p.accounts, p.accounts
    assert first is not second and repr(first) == repr(second)
    assert first[0] is not a
    first.clear()
    assert len(p.accounts) == 1
    assert p.side == BSAction.Sell and p.side is not BSAction.Sell


def test_writers_replace_fields_and_refuse_deletion():
    p = make()
    p.text = "X1"
    p.side = BSAction.Sell
    p.accounts = [account("N", "B", "A", "T")]
    p.price = 1.5
    assert (p.text, p.side, len(p.accounts), p.price) == ("X1", BSAction.Sell, 1, 1.5)
    p.price = None
    assert p.price is None
    with pytest.raises(AttributeError, match="^can't delete attribute$"):
        del p.text
    with pytest.raises(TypeError, match="^argument 'big': "):
        p.big = "5"
    with pytest.raises(OverflowError):
        p.big = 2 ** 64
    with pytest.raises(AttributeError):
        p.undeclared = 1
    assert (p.text, p.big) == ("X1", 1)  # refused writes change nothing


def test_class_documentation_and_signature():
    assert Probe.__text_signature__ == "(text, big, small, number, flag, side, accounts, price=None)"
    assert Probe.__doc__ == ""
    assert Probe.text.__doc__ == "文字"
    assert type(account("N", "B", "A", "T")).__doc__ == "Account"


def test_record_text_form():
    p = Probe('a"b\n\u3000帳\\', -5, 7, 66.0, True, BSAction.Sell, [account("N", "B", "A", "T")], 66.0)
    assert repr(p) == str(p) == (
        'Probe {\n'
        '    text: "a\\"b\\n\\u{3000}帳\\\\",\n'
        '    big: -5,\n'
        '    small: 7,\n'
        '    number: 66.0,\n'
        '    flag: true,\n'
        '    side: Sell,\n'
        '    accounts: [\n'
        '        Account {\n'
        '            name: "N",\n'
        '            branch_no: "B",\n'
        '            account: "A",\n'
        '            account_type: "T",\n'
        '        },\n'
        '    ],\n'
        '    price: 66,\n'
        '}')


@pytest.mark.parametrize("number, price, number_text, price_text", [
    (1e16, 1e16, "1e16", "10000000000000000"),
    (0.000015, 0.000015, "1.5e-5", "0.000015"),
    (-0.0, None, "-0.0", "None"),
    (float("nan"), float("-inf"), "NaN", "-inf"),
])
def test_float_forms(number, price, number_text, price_text):
    text = repr(make(number=number, price=price))
    assert "    number: %s,\n" % number_text in text
    assert "    price: %s,\n" % price_text in text


def test_failure_result():
    r = fp.failure('原因 "x"\nline')
    assert (r.is_success, r.message, r.data) == (False, '原因 "x"\nline', None)
    # The message shows verbatim: neither quoted nor escaped.
    assert repr(r) == str(r) == 'Result {\n  is_success: False,\n  message: 原因 "x"\nline,\n  data: None\n}'


@pytest.mark.parametrize("data, data_text", [
    (None, "None"),
    ("text", "text"),
    ([], "[]"),
])
def test_success_result(data, data_text):
    r = fp.success(data)
    assert (r.is_success, r.message) == (True, None)
    assert r.data is data
    assert repr(r) == "Result {\n  is_success: True,\n  message: None,\n  data: %s\n}" % data_text


def test_success_result_shows_records_with_their_own_indentation():
    accounts = [account("N", "B", "A", "T")]
    r = fp.success(accounts)
    assert r.data is r.data is accounts
    assert str(r) == ("Result {\n  is_success: True,\n  message: None,\n  data: [Account {\n    name: \"N\",\n"
                      "    branch_no: \"B\",\n    account: \"A\",\n    account_type: \"T\",\n}]\n}")


@pytest.mark.lifecycle
def test_a_result_in_a_reference_cycle_is_collected():
    class Marker:
        pass

    marker = Marker()
    gone = weakref.ref(marker)
    data = [marker]
    result = fp.success(data)
    data.append(result)  # data -> result -> data
    del marker, data, result
    gc.collect()
    assert gone() is None


def test_unprintable_data_goes_to_the_unraisable_hook(monkeypatch):
    class Unprintable:
        def __str__(self):
            raise ValueError("boom")

    seen = []
    monkeypatch.setattr(sys, "unraisablehook", seen.append)
    assert str(fp.success(Unprintable())).endswith("data: <unprintable Unprintable object>\n}")
    assert len(seen) == 1 and type(seen[0].exc_value) is ValueError


def test_result_class():
    r = fp.failure("x")
    cls = type(r)
    assert (cls.__name__, cls.__module__, cls.__doc__) == ("CustomReturnType", "builtins", None)
    with pytest.raises(TypeError, match="^No constructor defined$"):
        cls()
    for name in ("is_success", "message", "data"):
        with pytest.raises(AttributeError):
            setattr(r, name, None)
