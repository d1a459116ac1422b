import os
import sys
import tempfile

import pytest

# Debian's pytest rewrites asserts with ast classes that 3.12 deprecates, a warning per assert, which
# pytest.ini ignores. pytest-xdist's session module would be rewritten while pytest configures its
# plugins, where pytest shows every warning: imported here, where pytest.ini's filters apply.
try:
    import xdist.dsession  # noqa: F401
except ImportError:
    pass

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "fake_service"))

from control import FakeService  # noqa: E402
from _dorvi_qev import CoreSDK  # noqa: E402

WORKERS_PER_CORE = 3
# The fake service's work directory, the one the C++ tests use too: its test CA, server certificate
# and the certificates issued by personal ID alone are made once and kept from run to run.
FAKE_SERVICE_WORKDIR = os.path.join(tempfile.gettempdir(), f"qev-fake-service-{os.getuid()}")


@pytest.hookimpl(optionalhook=True)  # a hook of pytest-xdist, which may be missing
def pytest_xdist_auto_num_workers(config):
    """Workers for "-n auto": the tests mostly wait on the fake service, so a few per core.
    PYTEST_XDIST_AUTO_NUM_WORKERS still overrides it, as it does xdist's own count."""
    if os.environ.get("PYTEST_XDIST_AUTO_NUM_WORKERS"):
        return None
    return WORKERS_PER_CORE * len(os.sched_getaffinity(0))


@pytest.fixture(scope="session")
def _fake_service_holder():
    holder = {}
    yield holder
    if holder:
        holder["svc"].close()


@pytest.fixture
def fake_service(_fake_service_holder, monkeypatch):
    """The fake trading service, reset to its start state, with SSL_CERT_FILE naming its CA.

    One process serves the whole session; a new one replaces it if a test killed it."""
    svc = _fake_service_holder.get("svc")
    if svc is None or not svc.alive():
        if svc is not None:
            svc.close()
        svc = _fake_service_holder["svc"] = FakeService(workdir=FAKE_SERVICE_WORKDIR)
    svc.reset()
    monkeypatch.setenv("SSL_CERT_FILE", svc.ca_file)
    return svc


@pytest.fixture
def in_tmp(tmp_path, monkeypatch):
    """Runs the test in its own empty directory: CoreSDK writes ./log there, and dma_login reads
    ./dma_setting.json from it. Modules that construct CoreSDK use it for every test."""
    monkeypatch.chdir(tmp_path)


class LoggedIn:
    """A CoreSDK logged in to the fake trading service as a user of its default accounts, with a
    certificate of that user's personal ID. The login's own requests are already forgotten."""

    def __init__(self, svc, personal_id, password="pw"):
        self.svc = svc
        self.personal_id = personal_id
        self.cert = svc.issue_cert(personal_id)
        svc.add_user(personal_id, password, cert_pem=self.cert["cert_pem"])
        self.sdk = CoreSDK(svc.url)
        result = self.sdk.login(personal_id, password, self.cert["p12_path"])
        assert result.is_success, result.message
        self.stock_account, self.futopt_account = result.data
        self.stock, self.futopt = self.sdk.stock, self.sdk.futopt
        self.accounting, self.futopt_accounting = self.sdk.accounting, self.sdk.futopt_accounting
        svc.received(clear=True)

    def sent(self, oprn=None):
        """The requests received since the last look (frames with their header and body); only
        those of operation `oprn` when given."""
        return [frame for frame in self.svc.received(clear=True, oprn=oprn) if frame["header"]]


@pytest.fixture
def session(fake_service, in_tmp, request):
    """A LoggedIn of the test module's personal ID, its PID (A123456789 when it names none)."""
    return LoggedIn(fake_service, getattr(request.module, "PID", "A123456789"))
