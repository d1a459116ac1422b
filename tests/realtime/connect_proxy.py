#!/usr/bin/python3
"""A minimal HTTP CONNECT proxy on 127.0.0.1 that tunnels to 127.0.0.1 only.

usage: connect_proxy.py LOG_FILE
Prints "PORT PID" on its first line; appends "CONNECT host:port" to LOG_FILE for each tunnel.
Serves until killed (at most 120 s).
"""
import os
import socket
import sys
import threading


def pipe(src, dst):
    try:
        while data := src.recv(65536):
            dst.sendall(data)
    except OSError:
        pass
    finally:
        for s in (src, dst):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass


def handle(client, log_file):
    head = b""
    while b"\r\n\r\n" not in head:
        chunk = client.recv(4096)
        if not chunk:
            return client.close()
        head += chunk
    method, target = head.split(b"\r\n")[0].decode().split(" ")[:2]
    host, _, port = target.rpartition(":")
    if method != "CONNECT" or host != "127.0.0.1":
        client.sendall(b"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n")
        return client.close()
    with open(log_file, "a") as f:
        f.write("CONNECT %s\n" % target)
    upstream = socket.create_connection((host, int(port)))
    client.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
    threading.Thread(target=pipe, args=(upstream, client), daemon=True).start()
    pipe(client, upstream)


def main(log_file):
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    threading.Timer(120, lambda: os._exit(0)).start()
    print(listener.getsockname()[1], os.getpid(), flush=True)
    while True:
        client, _ = listener.accept()
        threading.Thread(target=handle, args=(client, log_file), daemon=True).start()


if __name__ == "__main__":
    main(sys.argv[1])
