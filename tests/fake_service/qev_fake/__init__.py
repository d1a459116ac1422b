"""The fake trading service as a package; fake_service.py next to it is the program.

Layers, each module importing only those above it in this list:
  protocol      frames, reply bodies, refusals, checks of command arguments
  pki           test CA, server and client certificates, RSA-SHA1 checks
  users         the registered users and their refusals
  signatures    which requests must be signed, and the check of a signature
  subsystems/   the operations, one module per subsystem, registered in subsystems/__init__.py
                (order_book.py there is no subsystem: the order books of both trading ones)
  service       the state, and the answer to one request frame
  commands      the control port
  server        WebSocket and control servers, start-up and exit
"""
