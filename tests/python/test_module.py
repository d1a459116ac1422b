"""The module's surface: registered names and their order, version(), GrelmRealtime, and what an
import does (and does not do)."""

import json
import os
import subprocess
import sys
import weakref

import pytest

import _dorvi_qev
from control import LONG_WAIT
from helpers_foundation import (REGISTERED_CLASSES, REGISTERED_ENUMS, UNREGISTERED_CLASSES, run_python)
from helpers_interpreter import REFUSES_SINGLE_PHASE_WHEN_ISOLATED, SUBINTERPRETERS

GrelmRealtime = _dorvi_qev.GrelmRealtime

# Classes that later parts of the system add stand in the table already; whatever is registered
# must be there in table order.
REGISTERED_NOW = [name for name in REGISTERED_CLASSES if hasattr(_dorvi_qev, name)]


def test_all_lists_the_registered_classes_in_order_then_version():
    assert _dorvi_qev.__all__ == REGISTERED_NOW + ["version"]
    assert set(REGISTERED_ENUMS) | {"GrelmRealtime"} <= set(REGISTERED_NOW)


def test_public_names_are_exactly_all():
    public = {name for name in vars(_dorvi_qev) if not name.startswith("_")}
    assert public == set(_dorvi_qev.__all__)


@pytest.mark.parametrize("name", REGISTERED_NOW)
def test_registered_class_is_a_builtins_type_of_its_own_name(name):
    cls = getattr(_dorvi_qev, name)
    assert isinstance(cls, type)
    assert (cls.__name__, cls.__qualname__, cls.__module__) == (name, name, "builtins")


@pytest.mark.parametrize("name", UNREGISTERED_CLASSES)
def test_unregistered_class_is_no_module_attribute(name):
    assert not hasattr(_dorvi_qev, name)


def test_version():
    assert _dorvi_qev.version() == "2.0.1"
    assert type(_dorvi_qev.version()) is str
    assert _dorvi_qev.version.__module__ == "_dorvi_qev"
    assert _dorvi_qev.version.__text_signature__ == "()"
    assert _dorvi_qev.version.__doc__ is None  # the signature line is all there is


@pytest.mark.parametrize("method, scheme", [
    ("realtime_rest_url", "https://"),
    ("realtime_ws_normal_url", "wss://"),
    ("realtime_ws_speed_url", "wss://"),
])
def test_grelm_realtime_static_methods(method, scheme):
    function = getattr(GrelmRealtime, method)
    url = function()
    assert type(url) is str
    assert url.startswith(scheme) and url.endswith("/marketdata")
    assert len(url) > len(scheme) + len("/marketdata")  # a host stands between them
    assert function.__text_signature__ == "()"
    assert function.__doc__ is None
    with pytest.raises(TypeError):
        function(1)


def test_grelm_realtime_websocket_endpoints_differ():
    assert GrelmRealtime.realtime_ws_normal_url() != GrelmRealtime.realtime_ws_speed_url()


def test_grelm_realtime_has_no_documentation():
    assert GrelmRealtime.__doc__ is None


def _subclass(base):
    return type("Derived", (base,), {})


def _set_attribute(obj):
    obj.anything = 1


# Failures of the class framework that Python can reach through the classes registered today
# (the enumeration classes' own refusals are in test_enums.py).
@pytest.mark.parametrize("action, error, message", [
    (lambda: GrelmRealtime(), TypeError, r"^No constructor defined$"),
    (lambda: GrelmRealtime(1, x=2), TypeError, r"^No constructor defined$"),
    (lambda: _dorvi_qev.version(None), TypeError, r"takes no arguments"),
    (lambda: GrelmRealtime.realtime_ws_speed_url(x=1), TypeError, r"takes no keyword arguments"),
    (lambda: _subclass(GrelmRealtime), TypeError, r"not an acceptable base type"),
    (lambda: _set_attribute(_dorvi_qev.BSAction.Buy), AttributeError, r"anything"),
    (lambda: weakref.ref(_dorvi_qev.BSAction.Buy), TypeError, r"weak reference"),
], ids=["call", "call-with-arguments", "function-argument", "static-method-keyword", "subclass",
        "new-attribute", "weakref"])
def test_framework_errors(action, error, message):
    with pytest.raises(error, match=message):
        action()


# A fresh interpreter in an empty directory: what the import leaves behind.
IMPORT_PROBE = r"""
import json, os, sys
def tasks():
    return len(os.listdir("/proc/self/task"))
before = tasks()
import _dorvi_qev
first = _dorvi_qev.BSAction
after = tasks()
del sys.modules["_dorvi_qev"]
import _dorvi_qev as again
print(json.dumps({
    "threads_before": before,
    "threads_after": after,
    "entries": sorted(os.listdir(".")),
    "same_type_after_reimport": again.BSAction is first,
    "same_member_after_reimport": again.BSAction.Buy is first.Buy,
}))
"""


@pytest.mark.lifecycle
def test_import_starts_no_thread_writes_nothing_and_keeps_its_types(tmp_path):
    done = run_python(IMPORT_PROBE, tmp_path)
    assert done.returncode == 0, done.stderr
    assert done.stderr == ""
    report = json.loads(done.stdout)
    assert report["threads_after"] == report["threads_before"]
    assert report["entries"] == []  # in particular no ./log
    assert report["same_type_after_reimport"] and report["same_member_after_reimport"]


# The module serves the main interpreter only: a sub-interpreter's import is refused, before the main
# interpreter's or after it, and the main interpreter then imports, logs in and trades as usual.
SUBINTERPRETER_PROGRAM = SUBINTERPRETERS + """
import os, sys, threading
def say(*words):
    os.write(1, (" ".join(map(str, words)) + "\\n").encode())
IMPORT = '''
import os
try:
    import _dorvi_qev
    said = "imported"
except ImportError as error:
    said = "ImportError: %s" % error
os.write(1, (said + chr(10)).encode())
'''
if not {main_first}:
    run_in_new_interpreter(IMPORT, {isolated})
import _dorvi_qev as q
sdk = q.CoreSDK({url!r})
account = sdk.login("A123456789", "pw", {p12!r}).data[0]
if {main_first}:
    run_in_new_interpreter(IMPORT, {isolated})
order = q.Order(q.BSAction.Buy, "2330", 1000, q.MarketType.Common, q.PriceType.Limit, q.TimeInForce.ROD,
                q.OrderType.Stock, "580")
placed = sdk.stock.place_order(account, order)
say("main order", placed.is_success)
def daemon_order():
    placed = sdk.stock.place_order(account, order)
    say("daemon order", placed.is_success)
daemon = threading.Thread(target=daemon_order, daemon=True)
daemon.start()
daemon.join()
sys.exit(3)
"""
SUBINTERPRETER_REFUSAL = ("ImportError: _dorvi_qev cannot be imported in a sub-interpreter: its threads, connections "
                          "and exit hook serve the main interpreter only")


@pytest.mark.lifecycle
@pytest.mark.parametrize("isolated", [False, True], ids=["sharing the interpreter lock", "isolated"])
@pytest.mark.parametrize("main_first", [False, True], ids=["sub-interpreter first", "main interpreter first"])
def test_a_sub_interpreter_is_refused_and_the_main_interpreter_trades(fake_service, tmp_path, main_first, isolated):
    cert = fake_service.issue_cert("A123456789")
    fake_service.add_user("A123456789", "pw", cert_pem=cert["cert_pem"])
    program = SUBINTERPRETER_PROGRAM.format(main_first=main_first, isolated=isolated, url=fake_service.url,
                                            p12=cert["p12_path"])
    done = run_python(program, tmp_path)
    assert (done.returncode, done.stderr) == (3, ""), done.stderr
    refusal, *orders = done.stdout.splitlines()
    refusals = {SUBINTERPRETER_REFUSAL}
    if isolated and REFUSES_SINGLE_PHASE_WHEN_ISOLATED:
        refusals.add("ImportError: module _dorvi_qev does not support loading in subinterpreters")
    assert refusal in refusals
    assert orders == ["main order True", "daemon order True"]


def test_the_readme_first_program_runs_as_written(tmp_path):
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir)
    with open(os.path.join(root, "README.md"), encoding="utf-8") as readme:
        section = readme.read().split("## A first program", 1)[1]
    program = section.split("```python\n", 1)[1].split("```", 1)[0]
    # Its own path to the fake service is relative to the repository root; this one runs elsewhere.
    env = dict(os.environ, PYTHONPATH=os.pathsep.join([os.path.join(root, "tests", "fake_service"),
                                                       os.environ.get("PYTHONPATH", "")]))
    env.pop("SSL_CERT_FILE", None)
    done = subprocess.run([sys.executable, "-c", program], cwd=tmp_path, env=env, capture_output=True, text=True,
                          timeout=3 * LONG_WAIT)
    assert (done.returncode, done.stderr) == (0, "")
    lines = done.stdout.splitlines()
    # "100" is sent while CoreSDK() connects, before the program sets its event callable: it is
    # printed only when the callback thread comes to it after that. "200" comes after.
    events = [line for line in lines if line.startswith("event: ")]
    assert "event: 200 logged in" in events, lines
    assert events[:events.index("event: 200 logged in")] in ([], ["event: 100 connected"]), lines
    assert any(line.startswith("placed: True None OrderResult {") for line in lines), lines
    assert any(line.startswith("order report: [新單]委託成功 OrderResult {") for line in lines), lines
