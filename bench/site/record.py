#!/usr/bin/python3
"""Records what one reader's app sends the site, for the load benchmark.

    record.py APP_BINARY OUT_JSON

Runs the real app in a display of its own, with an empty home, through the
counting relay (bench/site_proxy.py) in front of the site at
KIVORA_SITE_URL, and drives it as a reader would: launch, five articles
opened from the latest list (each read down to its comments), one reaction,
the radio from the home's card until ten clips have been fetched. Every
exchange goes to OUT_JSON as the reader model bench/site/load replays:
the requests of each phase in order, with their offsets in seconds.

The poller's check (one request a cycle, every three minutes) is the app's
first page of the latest list, taken from the launch: waiting three cycles
would add nine idle minutes to a recording and nothing else.
"""

import html
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
from kivora_ui import App, UiError  # noqa: E402

BINARY, OUT = sys.argv[1], sys.argv[2]
SITE = os.environ["KIVORA_SITE_URL"].rstrip("/")
MIDDLE = (700, 500)


def free_port(length):
    """A free loopback port with as many digits as the site's (the relay
    rewrites addresses byte for byte)."""
    for port in range(10 ** (length - 1) + 1000, 10 ** length):
        with socket.socket() as s:
            try:
                s.bind(("127.0.0.1", port))
                return port
            except OSError:
                continue
    raise RuntimeError("no free port")


def latest_titles(count):
    url = SITE + "/?rest_route=/wp/v2/posts&per_page=%d&_fields=id,title" % count
    with urllib.request.urlopen(url, timeout=30) as r:
        return [html.unescape(p["title"]["rendered"]) for p in json.load(r)]


class Recorder:
    def __init__(self, work):
        self.work = work
        site_port = urllib.parse.urlsplit(SITE).port
        self.port = free_port(len(str(site_port)))
        self.log = os.path.join(work, "exchanges.jsonl")
        self.relay = subprocess.Popen([sys.executable, os.path.join(ROOT, "bench", "site_proxy.py"),
                                       str(site_port), str(self.port), os.path.join(work, "stats.json"),
                                       self.log])
        for _ in range(100):
            with socket.socket() as s:
                if s.connect_ex(("127.0.0.1", self.port)) == 0:
                    break
            time.sleep(0.05)
        self.marks = []

    def exchanges(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log) as f:
            return [json.loads(line) for line in f if line.strip()]

    def settle(self, quiet=3.0, timeout=60):
        """Until no request has gone out for `quiet` seconds."""
        end = time.monotonic() + timeout
        count, since = -1, time.monotonic()
        while time.monotonic() < end:
            now = len(self.exchanges())
            if now != count:
                count, since = now, time.monotonic()
            elif time.monotonic() - since >= quiet:
                return
            time.sleep(0.2)

    def mark(self, phase):
        self.marks.append((phase, len(self.exchanges())))
        print("phase:", phase, flush=True)

    def run(self):
        env = dict(os.environ)
        env["KIVORA_SITE_URL"] = "http://127.0.0.1:%d" % self.port
        env["QT_LOGGING_RULES"] = "qt.multimedia.*=false"
        titles = latest_titles(11)
        app = App(BINARY, env, os.path.join(self.work, "app.log")).launch()
        try:
            self.mark("launch")
            app.root()
            app.window_id()
            app.find(contains="خبر عاجل", role="push button", timeout=60)
            self.settle()
            for n, title in enumerate(titles[6:11]):
                self.mark("article")
                app.click(app.find_scrolling(MIDDLE, name=title, role="push button"))
                app.find(name="رجوع", role="push button", timeout=30)
                app.find(name=title, role="label", timeout=30)
                if n == 0:
                    self.mark("reaction")
                    app.click(app.find_scrolling(MIDDLE, name="أعجبني", role="push button"))
                    app.click_named(name="أحب", role="push button")
                self.mark("article_rest")
                # Read down to the comments, which come as they scroll in.
                app.find_scrolling(MIDDLE, contains="التعليقات", role="label", tries=40)
                self.settle(quiet=2.0)
                app.click_named(name="رجوع", role="push button")
                app.wait_until(lambda: not app.exists(name="رجوع", role="push button"), "the article to close")
                self.settle(quiet=1.0)
            self.mark("radio")
            app.wheel(MIDDLE, 4, 40)  # back to the top, where the radio card is
            app.click(app.find_scrolling(MIDDLE, name="تشغيل", role="push button"))
            app.find(name="إيقاف الراديو", role="push button", timeout=60)
            start = len(self.exchanges())
            deadline = time.monotonic() + 600
            while time.monotonic() < deadline:
                clips = [e for e in self.exchanges()[start:] if "kivora_tts" in e["target"]]
                if len(clips) >= 10:
                    break
                time.sleep(0.5)
            app.click_named(name="إيقاف الراديو", role="push button")
            self.mark("end")
        finally:
            app.quit()
            self.relay.terminate()
        return self.model()

    def model(self):
        exchanges = self.exchanges()
        phases = {}
        for (phase, begin), (_, end) in zip(self.marks, self.marks[1:]):
            items = exchanges[begin:end]
            if not items:
                continue
            t0 = items[0]["t"]
            phases.setdefault(phase, []).append([
                {"at": round(e["t"] - t0, 3), "method": e["method"],
                 "target": e["target"], "status": e["status"]}
                for e in items])
        launch = phases.get("launch", [[]])[0]
        def is_poll(e):
            target = urllib.parse.unquote(e["target"])
            return (e["method"] == "GET" and "/wp/v2/posts&" in target and "page=1&per_page=20" in target
                    and "search" not in target and "categories" not in target)
        poll = [e for e in launch if is_poll(e)][:1]
        return {"site": SITE, "recorded": time.strftime("%Y-%m-%d"), "phases": phases,
                "poll": [dict(e, at=0) for e in poll]}


def main():
    work = tempfile.mkdtemp(prefix="kivora-record-")
    home = os.path.join(work, "home")
    runtime = os.path.join(work, "runtime")
    os.makedirs(runtime, mode=0o700)
    os.environ.update({"HOME": home, "XDG_CONFIG_HOME": os.path.join(home, ".config"),
                       "XDG_CACHE_HOME": os.path.join(home, ".cache"),
                       "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
                       "XDG_RUNTIME_DIR": runtime})
    try:
        model = Recorder(work).run()
    finally:
        shutil.rmtree(work, ignore_errors=True)
    with open(OUT, "w") as f:
        json.dump(model, f, ensure_ascii=False, indent=1)
    counts = {k: [len(x) for x in v] for k, v in model["phases"].items()}
    print("recorded:", counts, "poll:", [e["target"] for e in model["poll"]])


if __name__ == "__main__":
    try:
        main()
    except UiError as e:
        sys.exit("record: %s" % e)
