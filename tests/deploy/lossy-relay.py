#!/usr/bin/env python3
"""A relay on 127.0.0.1 in front of an HTTPS server that loses every third answer once the
server has sent it, and the answer after it, that of the copy libcurl sends again when the
connection it kept died: when the first bytes of an answer to a request arrive and it is one
of those, both connections are cut instead of passing them on, so the server has done the work
and the client never hears of it. TLS hides where an answer starts, so the relay stands in for the
server with the server's own certificate and key, and goes on to the server over TLS, checked
against CA. Prints "listening on PORT", then runs until it is killed.
   lossy-relay.py CERTIFICATE KEY CA SERVER_PORT"""
import asyncio
import ssl
import sys

certificate, key, authority, server_port = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
as_server = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
as_server.load_cert_chain(certificate, key)
to_server = ssl.create_default_context(cafile=authority)
answers = 0


async def pump(reader, writer, on_data):
    """Passes what reader reads to writer until either side ends or on_data says to stop."""
    while data := await reader.read(65536):
        if not on_data():
            return
        writer.write(data)
        await writer.drain()


async def relay(client_reader, client_writer):
    try:
        server_reader, server_writer = await asyncio.open_connection(
            "127.0.0.1", server_port, ssl=to_server, server_hostname="127.0.0.1")
    except OSError:
        client_writer.transport.abort()
        return
    asked = False  # a request went through and its answer has not started yet

    def request():
        nonlocal asked
        asked = True
        return True

    def answer():
        global answers
        nonlocal asked
        if not asked:
            return True
        asked = False
        answers += 1
        # The copy libcurl sends again on a new connection comes next: it is lost too.
        return answers % 6 not in (3, 4)

    both = [asyncio.create_task(pump(client_reader, server_writer, request)),
            asyncio.create_task(pump(server_reader, client_writer, answer))]
    await asyncio.wait(both, return_when=asyncio.FIRST_COMPLETED)
    for task in both:
        task.cancel()
    await asyncio.gather(*both, return_exceptions=True)
    client_writer.transport.abort()
    server_writer.transport.abort()


async def main():
    server = await asyncio.start_server(relay, "127.0.0.1", 0, ssl=as_server)
    print("listening on", server.sockets[0].getsockname()[1], flush=True)
    await server.serve_forever()


asyncio.run(main())
