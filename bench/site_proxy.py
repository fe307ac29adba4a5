#!/usr/bin/python3
"""A counting HTTP relay in front of the local site.

Listens on a loopback port, relays every request to the site and counts
requests and bytes (request and response, headers included). The site's own
address inside answers is rewritten to the relay's, byte for byte the same
length (both are 127.0.0.1 with a four-digit port), so pictures and further
pages come through the relay too and lengths stay valid.

    site_proxy.py SITE_PORT LISTEN_PORT STATS_FILE [LOG_FILE]

The counters are written to STATS_FILE (JSON) after every exchange and reset
when the file is deleted. With LOG_FILE, every exchange is also appended
there as a JSON line (seconds since the relay started, method, target,
status, bytes each way), which is how the site benchmark records a reader.

A compressed answer is opened for the rewriting and compressed again, so the
bytes counted are within a few of what the site sent.
"""

import asyncio
import gzip
import json
import os
import sys
import time

SITE_PORT = int(sys.argv[1])
LISTEN_PORT = int(sys.argv[2])
STATS = sys.argv[3]
LOG = open(sys.argv[4], "a", buffering=1) if len(sys.argv) > 4 else None
STARTED = time.monotonic()
assert len(str(SITE_PORT)) == len(str(LISTEN_PORT)), "ports must have the same length"
SITE = f"127.0.0.1:{SITE_PORT}".encode()
MINE = f"127.0.0.1:{LISTEN_PORT}".encode()

stats = {"requests": 0, "bytes_in": 0, "bytes_out": 0, "paths": []}


def save():
    with open(STATS + ".tmp", "w") as f:
        json.dump(stats, f)
    os.replace(STATS + ".tmp", STATS)


async def read_message(reader):
    """Reads one HTTP/1.1 message (head + body by Content-Length or chunks)."""
    head = await reader.readuntil(b"\r\n\r\n")
    lines = head.split(b"\r\n")
    length = None
    chunked = False
    for line in lines[1:]:
        name, _, value = line.partition(b":")
        name = name.strip().lower()
        if name == b"content-length":
            length = int(value.strip())
        elif name == b"transfer-encoding" and b"chunked" in value.lower():
            chunked = True
    body = b""
    if chunked:
        while True:
            size_line = await reader.readuntil(b"\r\n")
            size = int(size_line.split(b";")[0], 16)
            chunk = await reader.readexactly(size + 2)
            body += size_line + chunk
            if size == 0:
                break
    elif length:
        body = await reader.readexactly(length)
    return head, body, length is not None or chunked


def dechunk(body):
    out, at = b"", 0
    while True:
        end = body.index(b"\r\n", at)
        size = int(body[at:end].split(b";")[0], 16)
        if size == 0:
            return out
        out += body[end + 2:end + 2 + size]
        at = end + 2 + size + 2


def rewrite(rhead, rbody):
    """Puts the relay's address for the site's in the answer, opening and
    closing a chunked or gzip body around it."""
    lines = [line for line in rhead.split(b"\r\n") if line]
    fields = [(line, line.partition(b":")[0].strip().lower(), line.partition(b":")[2].strip().lower())
              for line in lines[1:]]
    chunked = any(n == b"transfer-encoding" and b"chunked" in v for _, n, v in fields)
    gzipped = any(n == b"content-encoding" and v == b"gzip" for _, n, v in fields)
    if not chunked and not gzipped:
        return rhead.replace(SITE, MINE), rbody.replace(SITE, MINE)
    body = dechunk(rbody) if chunked else rbody
    if gzipped:
        if body:
            plain = gzip.decompress(body)
            if SITE in plain:
                body = gzip.compress(plain.replace(SITE, MINE), compresslevel=6, mtime=0)
    else:
        body = body.replace(SITE, MINE)
    kept = [lines[0]] + [line for line, n, _ in fields if n not in (b"transfer-encoding", b"content-length")]
    head = b"\r\n".join(kept + [b"Content-Length: " + str(len(body)).encode()]) + b"\r\n\r\n"
    return head.replace(SITE, MINE), body


async def handle(client_reader, client_writer):
    global stats
    try:
        while True:
            try:
                head, body, _ = await read_message(client_reader)
            except (asyncio.IncompleteReadError, ConnectionError):
                break
            if not os.path.exists(STATS):
                stats = {"requests": 0, "bytes_in": 0, "bytes_out": 0, "paths": []}
            head = head.replace(MINE, SITE)
            site_reader, site_writer = await asyncio.open_connection("127.0.0.1", SITE_PORT)
            site_writer.write(head + body)
            await site_writer.drain()
            rhead, rbody, framed = await read_message(site_reader)
            if not framed and not rhead.split(b" ")[1].startswith((b"204", b"304")):
                rbody = await site_reader.read()  # closed-delimited answer
            site_writer.close()
            rhead, rbody = rewrite(rhead, rbody)
            client_writer.write(rhead + rbody)
            await client_writer.drain()
            stats["requests"] += 1
            stats["bytes_out"] += len(head) + len(body)
            stats["bytes_in"] += len(rhead) + len(rbody)
            request_line = head.split(b"\r\n", 1)[0].decode("latin-1")
            stats["paths"].append(request_line)
            save()
            if LOG:
                method, _, rest = request_line.partition(" ")
                LOG.write(json.dumps({
                    "t": round(time.monotonic() - STARTED, 3), "method": method,
                    "target": rest.rsplit(" ", 1)[0], "status": int(rhead.split(b" ")[1]),
                    "bytes_out": len(head) + len(body), "bytes_in": len(rhead) + len(rbody),
                }) + "\n")
            if b"connection: close" in rhead.lower() and not framed:
                break
    finally:
        client_writer.close()


async def main():
    server = await asyncio.start_server(handle, "127.0.0.1", LISTEN_PORT)
    async with server:
        await server.serve_forever()


asyncio.run(main())
