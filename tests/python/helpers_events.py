"""Shared by the tests that register callables on CoreSDK: a callable that records its calls."""

import threading

from control import LONG_WAIT


class Recorder:
    """Collects callable calls; waits for them without sleeping blindly."""

    def __init__(self):
        self.calls = []
        self.cond = threading.Condition()

    def __call__(self, *args):
        with self.cond:
            self.calls.append(args)
            self.cond.notify_all()

    def wait(self, count, timeout=LONG_WAIT, code=None):
        """The calls once `count` of them (of the event code, when given) have come."""
        def chosen():
            return [c for c in self.calls if code is None or c[0] == code]
        with self.cond:
            assert self.cond.wait_for(lambda: len(chosen()) >= count, timeout), self.calls
            return chosen()

    def wait_until(self, predicate, timeout=LONG_WAIT):
        """The calls once `predicate(calls)` holds."""
        with self.cond:
            assert self.cond.wait_for(lambda: predicate(self.calls), timeout), self.calls
            return list(self.calls)

    def wait_for(self, item, timeout=LONG_WAIT):
        """The calls once `item` is among them."""
        return self.wait_until(lambda calls: item in calls, timeout)
