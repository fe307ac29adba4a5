#!/usr/bin/python3
"""The app side by side with a reader's alternative (Chromium), in one run,
against the same local site on the same machine. Prints one table with the
ratios app / alternative. Run through bench/compare.sh, which provides the
display, the session bus and the site.

    bench/compare.sh [--runs N] [--idle SECONDS] [--radio-articles N] [--launch-only | --idle-only]

--launch-only measures the launch rows alone (first and second launch);
--idle-only the app's own memory and idle rows, on the renderer it picks.
"""

import argparse
import html
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
from kivora_ui import App  # noqa: E402

APP = os.path.join(ROOT, "build", "src", "kivora")
SITE = os.environ.get("KIVORA_SITE_URL", "http://127.0.0.1:8642")
SITE_PORT = int(SITE.rsplit(":", 1)[1])
PROXY_PORT = SITE_PORT + 1
MIDDLE = (500, 420)  # a point over the home list, clear of the rail


def fresh_env(extra=None):
    """A first launch: empty preferences, empty caches, nothing signed in."""
    home = tempfile.mkdtemp(prefix="kivora-bench-home-")
    env = dict(os.environ)
    env.update({
        "HOME": home,
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_CACHE_HOME": os.path.join(home, ".cache"),
        "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
        "KIVORA_SITE_URL": SITE,
        "KIVORA_STARTUP_TRACE": "1",
        "QT_LOGGING_RULES": "qt.multimedia.*=false",
    })
    env.update(extra or {})
    return env, home


def latest_posts(n):
    with urllib.request.urlopen(f"{SITE}/?rest_route=/wp/v2/posts&per_page={n}&_fields=id,link,title") as r:
        return json.load(r)


def renderer_of(log_path):
    """The scene graph a run used, from its start-up trace: the app's own
    choice, or the one QT_QUICK_BACKEND asked for."""
    try:
        with open(log_path, encoding="utf-8", errors="replace") as f:
            for line in f:
                parts = line.split()
                if len(parts) > 3 and parts[:2] == ["kivora-trace", "renderer"]:
                    if parts[3] == "software" or "QT_QUICK_BACKEND=software" in line:
                        return "software"
                    return "OpenGL"
    except OSError:
        pass
    return "?"


def median(values):
    return statistics.median(values) if values else float("nan")


def launch_times(runs, work):
    first, home = [], []
    for i in range(runs):
        env, tmp = fresh_env()
        app = App(APP, env, os.path.join(work, f"launch-{i}.log")).launch()
        try:
            first.append(app.wait_trace("first-frame"))
            home.append(app.wait_trace("home-list"))
        finally:
            app.quit()
            shutil.rmtree(tmp, ignore_errors=True)
        time.sleep(1)
    return median(first), median(home), renderer_of(os.path.join(work, "launch-0.log"))


def second_launch_times(runs, work):
    """Launches that find the article store filled by an earlier one: the
    home list painted from the store, before the site answers."""
    env, tmp = fresh_env()
    stored = []
    try:
        # The first launch fills the store; it is written by the time the
        # app has quit.
        app = App(APP, env, os.path.join(work, "fill.log")).launch()
        try:
            app.wait_trace("home-list")
            time.sleep(3)
        finally:
            app.quit()
        time.sleep(1)
        for i in range(runs):
            app = App(APP, env, os.path.join(work, f"second-{i}.log")).launch()
            try:
                stored.append(app.wait_trace("home-list-stored"))
            finally:
                app.quit()
            time.sleep(1)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    return median(stored)


def memory_and_cpu(idle, work, titles):
    env, tmp = fresh_env()
    app = App(APP, env, os.path.join(work, "memory.log")).launch()
    out = {}
    try:
        app.wait_trace("home-list")
        time.sleep(3)
        out["home_peak_kib"] = app.status("VmHWM")
        out["home_rss_kib"] = app.status("VmRSS")

        c0, t0 = app.cpu_seconds(), time.monotonic()
        time.sleep(idle)
        out["cpu_idle_pct"] = 100.0 * (app.cpu_seconds() - c0) / (time.monotonic() - t0)

        app.minimise()
        time.sleep(2)
        c0, t0 = app.cpu_seconds(), time.monotonic()
        time.sleep(idle)
        out["cpu_minimised_pct"] = 100.0 * (app.cpu_seconds() - c0) / (time.monotonic() - t0)
        app.restore()
        time.sleep(2)

        # The latest list's rows, scrolling down the home tab as a reader
        # would; the ticker and the carousel repeat the titles (partly outside
        # the window) and are left alone.
        opened = 0
        frame = app.root()[0].queryComponent().getExtents(0)
        in_list = lambda e: e[1] > 110 and e[0] >= frame.x and e[0] + e[2] <= frame.x + frame.width
        for title in titles:
            try:
                node = app.find_scrolling(MIDDLE, name=title, role="push button", where=in_list)
            except AssertionError:
                continue
            app.click(node)
            app.find(name="رجوع", role="push button", timeout=20)
            time.sleep(1.5)
            app.key("Escape")
            time.sleep(1)
            opened += 1
            if opened == 10:
                break
        time.sleep(3)
        out["articles_opened"] = opened
        out["articles_peak_kib"] = app.status("VmHWM")
        out["articles_rss_kib"] = app.status("VmRSS")
    finally:
        app.quit()
        shutil.rmtree(tmp, ignore_errors=True)
    out["renderer"] = renderer_of(os.path.join(work, "memory.log"))
    return out


def other_renderer(idle, work, backend):
    """The home tab idle and its memory again, on the scene graph the user
    asks for with QT_QUICK_BACKEND ("software", or "rhi" for OpenGL, which
    on a machine without a GPU is drawn by llvmpipe)."""
    env, tmp = fresh_env({"QT_QUICK_BACKEND": backend})
    log = os.path.join(work, f"backend-{backend}.log")
    app = App(APP, env, log).launch()
    try:
        app.wait_trace("home-list")
        time.sleep(3)
        peak = app.status("VmHWM")
        c0, t0 = app.cpu_seconds(), time.monotonic()
        time.sleep(idle)
        cpu = 100.0 * (app.cpu_seconds() - c0) / (time.monotonic() - t0)
    finally:
        app.quit()
        shutil.rmtree(tmp, ignore_errors=True)
    return {"cpu": cpu, "peak_kib": peak, "renderer": renderer_of(log)}


class Relay:
    """The counting relay in front of the site, for one measured launch."""

    def __init__(self, work):
        self.stats = os.path.join(work, "relay.json")
        self.proc = subprocess.Popen([sys.executable, os.path.join(ROOT, "bench", "site_proxy.py"),
                                      str(SITE_PORT), str(PROXY_PORT), self.stats])
        for _ in range(100):
            try:
                urllib.request.urlopen(f"{self.url}/?rest_route=/", timeout=1).read()
                break
            except OSError:
                time.sleep(0.1)

    url = f"http://127.0.0.1:{PROXY_PORT}"

    def reset(self):
        if os.path.exists(self.stats):
            os.remove(self.stats)

    def read(self):
        with open(self.stats) as f:
            return json.load(f)

    def close(self):
        self.proc.terminate()
        self.proc.wait()


def launch_requests(relay, work):
    relay.reset()
    env, tmp = fresh_env({"KIVORA_SITE_URL": relay.url})
    app = App(APP, env, os.path.join(work, "requests.log")).launch()
    try:
        app.wait_trace("home-list")
        time.sleep(5)
    finally:
        app.quit()
        shutil.rmtree(tmp, ignore_errors=True)
    return relay.read()


def chromium(front, urls=(), idle=0):
    script = os.path.join(ROOT, "bench", "browser", "chromium.mjs")
    cmd = ["node", script] + (["--idle", str(idle)] if idle else []) + [front, *urls]
    out = subprocess.run(cmd, capture_output=True, text=True, check=True, cwd=os.path.dirname(script))
    return json.loads(out.stdout.strip().splitlines()[-1])


def radio_gap(articles):
    """The radio's own table, and its medians for the app's mode (warm
    cache, next clip fetched ahead)."""
    binary = os.path.join(ROOT, "build", "bench", "bench_radio_gap")
    env = dict(os.environ, QT_LOGGING_RULES="qt.multimedia.*=false")
    out = subprocess.run([binary, str(articles)], capture_output=True, text=True, env=env).stdout
    medians = {}
    for line in out.splitlines():
        parts = line.split()
        # transition (several words), cache, ahead, n, median, p95, min, max
        if len(parts) >= 8 and parts[-7] == "warm" and parts[-6] == "fetched" and parts[-4] != "-":
            medians[" ".join(parts[:-7])] = float(parts[-4])
    return out.strip(), medians


def ratio(a, b):
    return f"{a / b:.2f}" if b else "-"


def launch_rows(first_ms, home_ms, second_ms, fcp_ms, renderer):
    return [
        ("launch → first frame (ms)", f"{first_ms:.0f}",
         f"{fcp_ms:.0f} (front page, first contentful paint)", ratio(first_ms, fcp_ms), renderer),
        ("launch → home list painted (ms)", f"{home_ms:.0f}",
         f"{fcp_ms:.0f} (front page, first contentful paint)", ratio(home_ms, fcp_ms), renderer),
        ("second launch → home list painted (ms, from the store)", f"{second_ms:.0f}",
         f"{fcp_ms:.0f} (front page, first contentful paint)", ratio(second_ms, fcp_ms), renderer),
    ]


def print_table(rows):
    header = ("measure", "Kivora", "Chromium", "ratio", "renderer")
    widths = [max(len(r[i]) for r in rows + [header]) for i in range(5)]
    line = lambda r: "| " + " | ".join(c.ljust(w) for c, w in zip(r, widths)) + " |"
    print(line(header))
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for r in rows:
        print(line(r))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--idle", type=float, default=30.0)
    parser.add_argument("--radio-articles", type=int, default=11)
    parser.add_argument("--launch-only", action="store_true")
    parser.add_argument("--idle-only", action="store_true")
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="kivora-bench-")

    if args.launch_only:
        first_ms, home_ms, launch_renderer = launch_times(args.runs, work)
        second_ms = second_launch_times(args.runs, work)
        fcp_ms = median([chromium(SITE + "/")["launchToFirstContentfulPaintMs"] for _ in range(args.runs)])
        print_table(launch_rows(first_ms, home_ms, second_ms, fcp_ms, launch_renderer))
        shutil.rmtree(work, ignore_errors=True)
        return

    # The home tab's latest list starts at the sixth article.
    posts = latest_posts(20)
    titles = [html.unescape(p["title"]["rendered"]) for p in posts[5:]]
    links = [p["link"] for p in posts[5:15]]

    if args.idle_only:
        mem = memory_and_cpu(args.idle, work, titles)
        mib = lambda kib: f"{kib / 1024:.0f}"
        print_table([
            ("peak memory, home loaded (MiB)", mib(mem["home_peak_kib"]), "-", "-", mem["renderer"]),
            (f"peak memory, {mem['articles_opened']} articles opened and closed (MiB)",
             mib(mem["articles_peak_kib"]), "-", "-", mem["renderer"]),
            (f"CPU, home idle {args.idle:.0f} s (% of one core)", f"{mem['cpu_idle_pct']:.1f}", "-", "-",
             mem["renderer"]),
            (f"CPU, window minimised {args.idle:.0f} s (% of one core)", f"{mem['cpu_minimised_pct']:.1f}",
             "-", "-", mem["renderer"]),
        ])
        shutil.rmtree(work, ignore_errors=True)
        return

    first_ms, home_ms, launch_renderer = launch_times(args.runs, work)
    second_ms = second_launch_times(args.runs, work)
    mem = memory_and_cpu(args.idle, work, titles)
    # The app picks its renderer itself; the other one, as a user may force it.
    other = other_renderer(args.idle, work, "rhi" if mem["renderer"] == "software" else "software")
    fcp_ms = median([chromium(SITE + "/")["launchToFirstContentfulPaintMs"] for _ in range(args.runs)])
    browser = chromium(SITE + "/", links, idle=args.idle)

    relay = Relay(work)
    try:
        req = launch_requests(relay, work)
        relay.reset()
        chromium(relay.url + "/")
        browser_req = relay.read()
    finally:
        relay.close()

    gap_table, gaps = radio_gap(args.radio_articles)

    mib = lambda kib: f"{kib / 1024:.0f}"
    chosen = mem["renderer"]
    forced = f"{other['renderer']} (QT_QUICK_BACKEND)"
    rows = launch_rows(first_ms, home_ms, second_ms, fcp_ms, launch_renderer) + [
        ("peak memory, home loaded (MiB)", mib(mem["home_peak_kib"]),
         f"{mib(browser['afterFront']['rssKiB'])} (RSS, {browser['afterFront']['processes']} processes)",
         ratio(mem["home_peak_kib"], browser["afterFront"]["rssKiB"]), chosen),
        ("peak memory, home loaded (MiB)", mib(other["peak_kib"]),
         f"{mib(browser['afterFront']['rssKiB'])} (RSS, {browser['afterFront']['processes']} processes)",
         ratio(other["peak_kib"], browser["afterFront"]["rssKiB"]), forced),
        (f"peak memory, {mem['articles_opened']} articles opened and closed (MiB)", mib(mem["articles_peak_kib"]),
         f"{mib(browser['afterArticles']['rssKiB'])} (RSS, {browser['afterArticles']['processes']} processes)",
         ratio(mem["articles_peak_kib"], browser["afterArticles"]["rssKiB"]), chosen),
        (f"CPU, home idle {args.idle:.0f} s (% of one core)", f"{mem['cpu_idle_pct']:.1f}",
         f"{browser['idleCpuPct']:.1f} (front page idle)", ratio(mem["cpu_idle_pct"], browser["idleCpuPct"]), chosen),
        (f"CPU, home idle {args.idle:.0f} s (% of one core)", f"{other['cpu']:.1f}",
         f"{browser['idleCpuPct']:.1f} (front page idle)", ratio(other["cpu"], browser["idleCpuPct"]), forced),
        (f"CPU, window minimised {args.idle:.0f} s (% of one core)", f"{mem['cpu_minimised_pct']:.1f}",
         "-", "-", chosen),
        ("requests at launch (count)", str(req["requests"]),
         f"{browser_req['requests']} (front page)", ratio(req["requests"], browser_req["requests"]), "-"),
        ("bytes at launch (KiB, both ways)", f"{(req['bytes_in'] + req['bytes_out']) / 1024:.0f}",
         f"{(browser_req['bytes_in'] + browser_req['bytes_out']) / 1024:.0f} (front page)",
         ratio(req["bytes_in"] + req["bytes_out"], browser_req["bytes_in"] + browser_req["bytes_out"]), "-"),
    ]
    for kind, value in gaps.items():
        rows.append((f"radio gap, {kind} (ms, median)", f"{value:.0f}", "-", "-", "-"))

    print_table(rows)
    print()
    print("Requests at the app's launch:")
    for path in req["paths"]:
        print("  " + path)
    print()
    print(gap_table)
    print()
    print(f"load average at the end: {os.getloadavg()[0]:.2f} on {os.cpu_count()} cores")
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
