#!/usr/bin/env python3
"""Holds COUNT connections from SOURCE to 127.0.0.1:PORT, each sending the start of a request
and then a byte a second, and opens each again as soon as it is closed: the attack of one
client on a server's connections. Given CA, each connection is TLS, its certificate checked
against CA, and its request goes inside. With --body each sends a whole header and then its
body a byte a second instead. Prints "holding" once all were opened, then runs until it is
killed, with a line "answered STATUS" for each connection answered before it was closed.
   slow-clients.py SOURCE PORT COUNT [CA] [--body]"""
import resource
import selectors
import socket
import ssl
import sys
import time

args = [arg for arg in sys.argv[1:] if arg != "--body"]
body = "--body" in sys.argv[1:]
source, port, count = args[0], int(args[1]), int(args[2])
tls = ssl.create_default_context(cafile=args[3]) if len(args) > 3 else None
soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
resource.setrlimit(resource.RLIMIT_NOFILE, (max(soft, min(hard, count + 64)), hard))
head = (b"POST / HTTP/1.1\r\nHost: x\r\nContent-Type: text/json\r\nContent-Length: 1000\r\n\r\n{" if body
        else b"POST / HTTP/1.1\r\nHost: x\r\n")


def bound():
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.bind((source, 0))
    return sock


def opened():
    if tls is None:
        sock = bound()
        sock.setblocking(False)
        try:
            sock.connect(("127.0.0.1", port))
        except BlockingIOError:
            pass
        return sock
    # The handshake at full speed: the request inside is the slow part.
    for _ in range(20):
        sock = bound()
        sock.settimeout(2)
        try:
            sock.connect(("127.0.0.1", port))
            sock = tls.wrap_socket(sock, server_hostname="127.0.0.1")
            sock.setblocking(False)
            return sock
        except ssl.SSLCertVerificationError:
            raise
        except OSError:
            sock.close()
            time.sleep(0.05)
    raise RuntimeError(f"no TLS connection to port {port} from {source}")


def writable(socks, within):
    waiting = selectors.DefaultSelector()
    for sock in socks:
        waiting.register(sock, selectors.EVENT_WRITE)
    end = time.monotonic() + within
    while waiting.get_map() and time.monotonic() < end:
        for key, _ in waiting.select(max(0.0, end - time.monotonic())):
            waiting.unregister(key.fileobj)
    waiting.close()


def start(sock):
    try:
        sock.send(head)
    except OSError:
        pass


def closed(sock):
    try:
        got = sock.recv(4096)
        if got.startswith(b"HTTP/1.1 "):
            print("answered", got[9:12].decode(), flush=True)
        return got == b""
    except (ssl.SSLWantReadError, ssl.SSLWantWriteError, BlockingIOError):
        return False  # TLS records that carry no data, such as session tickets
    except OSError:
        return True


held = [opened() for _ in range(count)]
writable(held, 10)
reading = selectors.DefaultSelector()
for sock in held:
    start(sock)
    reading.register(sock, selectors.EVENT_READ)
print("holding", flush=True)
last = time.monotonic()
while True:
    for key, _ in reading.select(1):
        sock = key.fileobj
        if closed(sock):
            reading.unregister(sock)
            sock.close()
            held.remove(sock)
            again = opened()
            writable([again], 1)
            start(again)
            held.append(again)
            reading.register(again, selectors.EVENT_READ)
    if time.monotonic() - last >= 1:
        last = time.monotonic()
        for sock in held:
            try:
                sock.send(b"X")
            except OSError:
                pass
    time.sleep(0.01)
