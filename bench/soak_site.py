#!/usr/bin/python3
"""A stand-in news site for the soak benchmark: the routes the app uses,
answered from generated articles, and a schedule of bad moments.

    soak_site.py PORT LOG_FILE SECONDS [--phase SECONDS] [--schedule PHASE,PHASE,...]

Listens on 127.0.0.1:PORT and stops by itself after SECONDS (plus a minute
for the app's last requests). Every --phase seconds (default 30) it moves to
the next phase of SCHEDULE and appends one line to LOG_FILE; a fault phase
spoils every answer in it (the pictures and speech clips too), a "burst"
publishes a batch of new articles at once and a "hostile" one publishes an
article whose body is built to hurt a renderer. The speech action answers
one of a few clips spoken by espeak-ng (MP3 from lame, as the real site's;
tones in WAV without those tools). Nothing here waits without a bound: a
stalled answer gives up after STALL_SECONDS.
"""

import argparse
import io
import json
import math
import os
import socket
import struct
import threading
import time
import urllib.parse
import wave
from datetime import datetime, timedelta, timezone
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

# One cycle of phases; "ok" ones let the app recover between faults.
SCHEDULE = ["ok", "5xx", "ok", "stall", "malformed", "ok", "slow", "reset", "hostile", "burst"]
STALL_SECONDS = 45  # longer than the app's 30 s wait for a silent answer
SLOW_PIECE, SLOW_EVERY = 256, 0.1  # bytes per piece, seconds between pieces
BURST = 12

SECTIONS = [(1, "سياسة"), (2, "اقتصاد"), (3, "رياضة"), (4, "ثقافة"), (5, "علوم")]
TAGS = [(11, "الزيتون"), (12, "المطر"), (13, "الانتخابات")]
WORDS = ("أعلنت الوزارة اليوم عن خطة جديدة لدعم المزارعين في المناطق الريفية وتحسين شبكات الري "
         "وتوفير البذور بأسعار مناسبة خلال الموسم المقبل مع متابعة دقيقة للنتائج").split()


def clip(seconds, tone):
    """A WAV clip of a soft tone: what the speech action answers."""
    rate = 16000
    frames = bytearray()
    for n in range(int(rate * seconds)):
        frames += struct.pack("<h", int(3000 * math.sin(2 * math.pi * tone * n / rate)))
    out = io.BytesIO()
    with wave.open(out, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(bytes(frames))
    return out.getvalue()


def spoken(text):
    """The text spoken by espeak-ng and packed as MP3 by lame, as the real
    site's speech action answers; None without those tools."""
    import subprocess
    import tempfile
    try:
        with tempfile.TemporaryDirectory() as folder:
            wav, mp3 = os.path.join(folder, "s.wav"), os.path.join(folder, "s.mp3")
            subprocess.run(["espeak-ng", "-v", "ar", "-w", wav, text], check=True, capture_output=True)
            subprocess.run(["lame", "--quiet", "-m", "m", "-b", "32", wav, mp3], check=True, capture_output=True)
            with open(mp3, "rb") as f:
                return f.read()
    except (OSError, subprocess.CalledProcessError):
        return None


SENTENCES = [" ".join(WORDS[k * 4: k * 4 + 8]) for k in range(4)]
CLIPS = [(spoken(t), "audio/mpeg") for t in SENTENCES]
if not all(c for c, _ in CLIPS):
    CLIPS = [(clip(3 + 0.5 * k, 330 + 40 * k), "audio/wav") for k in range(4)]


def picture(n):
    """A small PNG of one colour (zlib-packed rows, no imaging library)."""
    import zlib
    w, h = 96, 64
    r, g, b = (n * 53) % 256, (n * 97) % 256, (n * 151) % 256
    raw = b"".join(b"\x00" + bytes((r, g, b)) * w for _ in range(h))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def hostile_body(origin):
    """A body meant to hurt: deep nesting, a huge word, scripts, odd
    addresses, bidi controls, a picture that claims to be enormous."""
    parts = ["<div>" * 3000, "عمق" + "</div>" * 3000,
             "<p>" + "ك" * 200000 + "</p>",
             "<script>while(true){}</script><style>*{display:none}</style>",
             '<p><a href="javascript:alert(1)">رابط</a> <a href="file:///etc/passwd">ملف</a></p>',
             "<p>\u202e\u2066نص معكوس\u2069\u202c &#0; &#xD800; &bogus; &amp;amp;</p>",
             f'<img src="{origin}/pictures/huge.png" width="99999999" height="99999999">',
             '<img src="data:image/png;base64,AAAA"><img src="">',
             "<table>" + "<tr>" + "<td>خلية</td>" * 300 + "</tr>" * 40 + "</table>",
             "<ul>" + "<li>بند" * 2000 + "</ul>",
             "<blockquote>" * 500 + "اقتباس" + "</blockquote>" * 500,
             "<iframe src=\"http://127.0.0.1:1/\"></iframe><p>" + "<b><i>" * 1000 + "خط</p>"]
    return "".join(parts)


class Site:
    def __init__(self, origin, log_path, phase_seconds):
        self.origin = origin
        self.log_path = log_path
        self.phase_seconds = phase_seconds
        self.lock = threading.Lock()
        self.posts = []
        self.next_id = 1000
        self.started = time.monotonic()
        self.phase_index = -1
        self.counts = {}
        now = datetime.now(timezone.utc) - timedelta(hours=30)
        for k in range(40):
            self.publish(now + timedelta(minutes=40 * k))

    # -- content -------------------------------------------------------------

    def publish(self, when=None, hostile=False):
        self.next_id += 1
        pid = self.next_id
        when = when or datetime.now(timezone.utc)
        words = [WORDS[(pid * 7 + k) % len(WORDS)] for k in range(8)]
        title = ("مقال مؤذ " if hostile else "") + " ".join(words[:6]) + f" {pid}"
        body = hostile_body(self.origin) if hostile else "".join(
            f"<p>{' '.join(WORDS[(pid + k + j) % len(WORDS)] for j in range(30))}.</p>"
            + (f'<figure><img src="{self.origin}/pictures/{pid}-{k}.png" width="96" height="64"></figure>'
               if k == 1 else "") for k in range(5))
        section = SECTIONS[pid % len(SECTIONS)]
        tag = TAGS[pid % len(TAGS)]
        self.posts.insert(0, {
            "id": pid,
            "date": when.strftime("%Y-%m-%dT%H:%M:%S"),
            "date_gmt": when.strftime("%Y-%m-%dT%H:%M:%S"),
            "link": f"{self.origin}/?p={pid}",
            "title": {"rendered": title},
            "excerpt": {"rendered": f"<p>{' '.join(words)}.</p>", "protected": False},
            "content": {"rendered": body, "protected": False},
            "author": 2,
            "categories": [section[0]],
            "tags": [tag[0]],
            "comment_status": "open",
            "kivora": {"views": pid % 300, "shares": pid % 17,
                       "reactions": {"like": pid % 9, "love": pid % 5}},
            "_embedded": {
                "author": [{"id": 2, "name": "محرر الموقع"}],
                "wp:featuredmedia": [{"source_url": f"{self.origin}/pictures/{pid}.png",
                                      "media_details": {"sizes": {}}}],
                "wp:term": [[{"id": section[0], "name": section[1], "slug": f"s{section[0]}",
                              "taxonomy": "category", "count": 8}],
                            [{"id": tag[0], "name": tag[1], "slug": f"t{tag[0]}", "taxonomy": "post_tag",
                              "count": 8}]],
            },
        })
        del self.posts[200:]

    def phase(self):
        """The current phase, moving on (and publishing) as time passes."""
        with self.lock:
            index = int((time.monotonic() - self.started) // self.phase_seconds)
            while self.phase_index < index:
                self.phase_index += 1
                name = SCHEDULE[self.phase_index % len(SCHEDULE)]
                if name == "burst":
                    for _ in range(BURST):
                        self.publish()
                elif name == "hostile":
                    self.publish(hostile=True)
                with open(self.log_path, "a") as f:
                    f.write(json.dumps({"t": round(time.monotonic() - self.started, 1), "phase": name,
                                        "newest": self.posts[0]["id"], "answered": dict(self.counts)}) + "\n")
            return SCHEDULE[self.phase_index % len(SCHEDULE)]

    def count(self, what):
        with self.lock:
            self.counts[what] = self.counts.get(what, 0) + 1


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "soak-site"

    def log_message(self, *args):
        pass

    # -- answers -------------------------------------------------------------

    def send(self, status, body, kind="application/json; charset=UTF-8", headers=()):
        site = self.server.site
        phase = site.phase()
        if isinstance(body, str):
            body = body.encode()
        if phase == "5xx":
            status, kind = (502, "text/html") if site.counts.get("5xx api", 0) % 2 else (503, "text/html")
            body = b"<html><body><h1>Bad Gateway</h1></body></html>"
            headers = [("Retry-After", "30")]
        elif phase == "malformed" and kind.startswith("application/json"):
            # Cut short, or whole but with the wrong kinds.
            body = body[: max(1, len(body) // 3)] if site.counts.get("malformed api", 0) % 2 else \
                b'[{"id":"x","title":7,"date_gmt":[],"categories":"all","_embedded":{"wp:term":5}}]'
        elif phase == "reset":
            site.count(f"{phase} {self.kind}")
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self.close_connection = True
            return
        site.count(f"{phase} {self.kind}")
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        if self.command == "HEAD":
            return
        try:
            if phase == "stall":
                self.wfile.flush()
                time.sleep(STALL_SECONDS)
                self.close_connection = True
                return
            if phase == "slow":
                # In at most 100 pieces: slow, yet over within seconds.
                piece = max(SLOW_PIECE, len(body) // 100 + 1)
                for at in range(0, len(body), piece):
                    self.wfile.write(body[at:at + piece])
                    self.wfile.flush()
                    time.sleep(SLOW_EVERY)
                return
            self.wfile.write(body)
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True

    def json(self, value, status=200, headers=()):
        self.send(status, json.dumps(value, ensure_ascii=False), headers=headers)

    # -- routes --------------------------------------------------------------

    def do_GET(self):
        self.route()

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        if length:
            self.rfile.read(min(length, 1 << 20))
        self.route()

    def route(self):
        site = self.server.site
        url = urllib.parse.urlsplit(self.path)
        query = dict(urllib.parse.parse_qsl(url.query))
        kind = "picture" if url.path.startswith("/pictures/") else \
            "speech" if url.path == "/wp-admin/admin-ajax.php" else "api"
        self.kind = kind
        if url.path.startswith("/pictures/"):
            name = url.path.rsplit("/", 1)[1]
            return self.send(200, picture(sum(name.encode())), "image/png")
        if url.path == "/wp-admin/admin-ajax.php" and query.get("action") == "kivora_tts":
            return self.send(200, *CLIPS[len(query.get("t", "")) % len(CLIPS)])
        route = query.get("rest_route", "/")
        if route == "/wp/v2/posts" and self.command == "GET":
            return self.posts(query)
        if route.startswith("/wp/v2/posts/"):
            wanted = route.rsplit("/", 1)[1]
            with site.lock:
                found = [p for p in site.posts if str(p["id"]) == wanted]
            if found:
                return self.json(found[0])
            return self.json({"code": "rest_post_invalid_id", "message": "Invalid post ID.",
                              "data": {"status": 404}}, 404)
        if route == "/wp/v2/categories":
            return self.json([{"id": i, "name": n, "slug": f"s{i}", "taxonomy": "category", "count": 8,
                               "description": "", "parent": 0} for i, n in SECTIONS])
        if route == "/wp/v2/tags":
            return self.json([{"id": i, "name": n, "slug": f"t{i}", "taxonomy": "post_tag", "count": 8}
                              for i, n in TAGS])
        if route == "/wp/v2/comments" and self.command == "GET":
            post = query.get("post", "0")
            return self.json([{"id": int(post) * 10 + k, "post": int(post), "parent": 0,
                               "author_name": "قارئ", "date_gmt": "2027-01-03T10:00:00",
                               "content": {"rendered": f"<p>تعليق رقم {k}</p>"}, "status": "approved"}
                              for k in range(3)] if post.isdigit() else [],
                             headers=[("X-WP-Total", "3"), ("X-WP-TotalPages", "1")])
        if route.startswith(("/kivora/v1/view/", "/kivora/v1/share/")):
            return self.json({"views": 1, "shares": 1})
        if route == "/":
            return self.json({"name": "موقع تجريبي", "namespaces": ["wp/v2", "kivora/v1"]})
        return self.json({"code": "rest_no_route", "message": "No route was found.",
                          "data": {"status": 404}}, 404)

    def posts(self, query):
        site = self.server.site
        site.phase()  # a burst due now is published before this answer
        with site.lock:
            posts = list(site.posts)
        if query.get("categories", "").isdigit():
            posts = [p for p in posts if int(query["categories"]) in p["categories"]]
        if query.get("tags", "").isdigit():
            posts = [p for p in posts if int(query["tags"]) in p["tags"]]
        if query.get("search"):
            posts = [p for p in posts if query["search"] in p["title"]["rendered"]]
        per_page = max(1, min(100, int(query.get("per_page", "10") or 10)))
        page = max(1, int(query.get("page", "1") or 1))
        pages = max(1, math.ceil(len(posts) / per_page))
        if page > pages:
            return self.json({"code": "rest_post_invalid_page_number", "message": "Bad page.",
                              "data": {"status": 400}}, 400)
        chunk = posts[(page - 1) * per_page: page * per_page]
        self.json(chunk, headers=[("X-WP-Total", str(len(posts))), ("X-WP-TotalPages", str(pages))])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("port", type=int)
    parser.add_argument("log")
    parser.add_argument("seconds", type=float)
    parser.add_argument("--phase", type=float, default=30)
    parser.add_argument("--schedule", help="phases, comma-separated, instead of the usual cycle")
    options = parser.parse_args()
    if options.schedule:
        SCHEDULE[:] = options.schedule.split(",")
    server = ThreadingHTTPServer(("127.0.0.1", options.port), Handler)
    server.daemon_threads = True
    server.site = Site(f"http://127.0.0.1:{options.port}", options.log, options.phase)
    server.site.phase()

    def tick():
        # Moves the schedule on (and publishes) when nothing is asked, too.
        while True:
            time.sleep(1)
            server.site.phase()
    threading.Thread(target=tick, daemon=True).start()
    # Bounded: the soak's own length and a minute for its last requests.
    threading.Timer(options.seconds + 60, server.shutdown).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
