"""The servers: the TLS WebSocket server on 127.0.0.1 (handshakes, frames, pings and close frames
as the faults want them), the control port, and the program's life from start to exit."""

import argparse
import asyncio
import functools
import http
import os
import shutil
import signal
import ssl
import sys
import tempfile
import threading

import websockets
from websockets.frames import Opcode
from websockets.legacy.server import WebSocketServerProtocol

from .commands import control_client
from .pki import ensure_server_pki
from .protocol import dumps
from .service import Service

WS_PATH = "/TASP/XCPXWS"


class Connection:
    def __init__(self, number, ws):
        self.number = number
        self.ws = ws
        self.phase1_user = None   # the user of a phase 1 login on this connection
        self.user = None          # the user logged in on this connection


class HttpStatus:
    """What websockets needs of a status: value and phrase, also for codes http.HTTPStatus lacks."""

    def __init__(self, value, phrase):
        self.value = value
        self.phrase = phrase


def early_response(svc, path, headers):
    svc.handshakes.append({"path": path, "headers": [list(item) for item in headers.raw_items()]})
    if not svc.handshake_replies:
        return None
    reply = svc.handshake_replies[0]
    if reply["times"] is not None:
        reply["times"] -= 1
        if reply["times"] <= 0:
            svc.handshake_replies.pop(0)
    try:
        phrase = http.HTTPStatus(reply["status"]).phrase
    except ValueError:
        phrase = ""
    if reply["reason"] is not None:
        phrase = reply["reason"]
    body = reply["body"].encode() if isinstance(reply["body"], str) else b""
    return HttpStatus(reply["status"], phrase), list(reply["headers"].items()), body


async def serve(svc, ws, path=None):
    svc.total += 1
    conn = Connection(svc.total, ws)
    svc.connections[conn.number] = conn
    svc.log(f"[{conn.number}] open {path}")
    try:
        async for message in ws:
            if isinstance(message, bytes):
                message = message.decode("utf-8", "replace")
            try:
                await svc.on_frame(conn, message)
            except websockets.ConnectionClosed:
                raise
            except Exception as exc:  # a fault of the fake must not look like a dead service
                print(f"fake_service: frame handling failed: {exc!r}", file=sys.stderr, flush=True)
    except websockets.ConnectionClosed:
        pass
    finally:
        svc.connections.pop(conn.number, None)
        svc.log(f"[{conn.number}] closed")


def make_protocol(svc):
    class Protocol(WebSocketServerProtocol):
        async def process_request(self, path, request_headers):
            return early_response(svc, path, request_headers)

        async def read_frame(self, max_size):
            while True:
                frame = await super().read_frame(max_size)
                if frame.opcode == Opcode.PING:
                    svc.pings += 1
                if not (frame.opcode == Opcode.CLOSE and svc.ignore_close):
                    return frame

        async def pong(self, data=b""):
            if not svc.no_pong:
                await super().pong(data)

    return Protocol


def watch_stdin(loop, stop):
    def run():
        try:
            while os.read(0, 65536):
                pass
        except OSError:
            pass
        loop.call_soon_threadsafe(stop.set)
    threading.Thread(target=run, daemon=True).start()


async def main_async(args):
    created = args.workdir is None
    workdir = os.path.abspath(args.workdir or tempfile.mkdtemp(prefix="fake_service_"))
    os.makedirs(workdir, exist_ok=True)
    paths, ca_cert, ca_key = ensure_server_pki(workdir, args.server_name)

    svc = Service(verbose=args.verbose)
    svc.workdir, svc.ca_cert, svc.ca_key = workdir, ca_cert, ca_key

    tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    tls.load_cert_chain(paths["server.pem"], paths["server.key"])

    loop = asyncio.get_running_loop()
    stop = asyncio.Event()
    for sig in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(sig, stop.set)
    if not args.ignore_stdin:
        watch_stdin(loop, stop)

    ws_server = await websockets.serve(
        functools.partial(serve, svc), "127.0.0.1", args.port, ssl=tls, compression=None,
        create_protocol=make_protocol(svc), ping_interval=None, ping_timeout=None,
        close_timeout=2, max_size=2**26, max_queue=None)
    control_server = await asyncio.start_server(
        lambda r, w: control_client(svc, r, w), "127.0.0.1", 0, limit=2**26)
    port = ws_server.sockets[0].getsockname()[1]
    control_port = control_server.sockets[0].getsockname()[1]
    print(dumps({"url": f"wss://localhost:{port}{WS_PATH}", "port": port, "control_port": control_port,
                 "ca_file": paths["ca.pem"], "workdir": workdir}), flush=True)

    await stop.wait()
    control_server.close()
    for conn in list(svc.connections.values()):
        conn.ws.transport.abort()
    ws_server.close()
    shutil.rmtree(workdir if created else os.path.join(workdir, f"issued-{os.getpid()}"), ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description="Fake trading service (see the docstring of fake_service.py).")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--workdir")
    parser.add_argument("--verbose", action="store_true", help="log every frame to stderr")
    parser.add_argument("--server-name", help="the only name the server certificate is valid for")
    parser.add_argument("--ignore-stdin", action="store_true", help="do not exit when stdin closes")
    asyncio.run(main_async(parser.parse_args()))
