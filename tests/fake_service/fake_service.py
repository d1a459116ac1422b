#!/usr/bin/python3
"""A fake of the trading service, for the tests, the benchmarks and the demo.

    fake_service.py [--port 0] [--workdir DIR] [--verbose] [--ignore-stdin]
                    [--server-name NAME]

It speaks the service's protocol over one TLS WebSocket per client: every frame
is a header JSON object immediately followed by a body JSON object. It listens
on 127.0.0.1 only (any path is accepted), with a server certificate for
DNS:localhost and IP:127.0.0.1 (for DNS:NAME only with --server-name) signed by
a test CA; both are made in the work directory (a temporary one when none is
given) unless they are already there. A second, plain TCP port on 127.0.0.1
takes control commands. When ready it prints one JSON line to stdout:

    {"url": "wss://localhost:<port>/TASP/XCPXWS", "port": <port>,
     "control_port": <cport>, "ca_file": "<abs>/ca.pem", "workdir": "<abs>"}

It exits on SIGTERM, SIGINT or when its stdin reaches end of file (so a test
that dies never leaves it running; --ignore-stdin turns that off).

The code is the package qev_fake next to this file (its __init__.py shows the
layers):
  qev_fake/protocol.py      frame and reply formats
  qev_fake/signatures.py    which requests must be signed and how they are checked
  qev_fake/commands.py      the control commands and their arguments
  qev_fake/subsystems/      the operations the fake answers, one module per
                            subsystem (login.py, stock_trading.py), each with
                            its operations, refusal kinds and commands
Any operation that no subsystem claims gets a success reply that echoes the
request body under the key "Echo" (transport tests and benchmarks use that).

Adding operations: put the handlers of a new subsystem in a module of their own
under qev_fake/subsystems/ that declares HANDLERS (and, if it needs them,
COMMANDS and reset(svc)), and list the module once in SUBSYSTEMS in
qev_fake/subsystems/__init__.py; that file describes the declarations.
"""

from qev_fake.server import main

if __name__ == "__main__":
    main()
