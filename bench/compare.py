#!/usr/bin/python3
"""The app side by side with a reader's alternative (Chromium), in one run,
against the same local site on the same machine. Prints one table with the
ratios app / alternative. Run through bench/compare.sh, which provides the
display, the session bus and the site.

    bench/compare.sh [--runs N] [--idle SECONDS]
"""

import argparse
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
    with urllib.request.urlopen(f"{SITE}/wp-json/wp/v2/posts?per_page={n}&_fields=id,link,title") as r:
        return json.load(r)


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
    return median(first), median(home)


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

        opened = 0
        for title in titles:
            try:
                node = app.find(name=title, role="push button", timeout=10)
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
    return out


def launch_requests(work):
    stats_path = os.path.join(work, "proxy.json")
    proxy = subprocess.Popen([sys.executable, os.path.join(ROOT, "bench", "site_proxy.py"),
                              str(SITE_PORT), str(PROXY_PORT), stats_path])
    try:
        for _ in range(100):
            try:
                urllib.request.urlopen(f"http://127.0.0.1:{PROXY_PORT}/wp-json/", timeout=1).read()
                break
            except OSError:
                time.sleep(0.1)
        if os.path.exists(stats_path):
            os.remove(stats_path)
        env, tmp = fresh_env({"KIVORA_SITE_URL": f"http://127.0.0.1:{PROXY_PORT}"})
        app = App(APP, env, os.path.join(work, "requests.log")).launch()
        try:
            app.wait_trace("home-list")
            time.sleep(5)
        finally:
            app.quit()
            shutil.rmtree(tmp, ignore_errors=True)
        with open(stats_path) as f:
            return json.load(f)
    finally:
        proxy.terminate()
        proxy.wait()


def chromium(urls):
    script = os.path.join(ROOT, "bench", "browser", "chromium.mjs")
    out = subprocess.run(["node", script, SITE + "/", *urls], capture_output=True, text=True,
                         check=True, cwd=os.path.dirname(script))
    return json.loads(out.stdout.strip().splitlines()[-1])


def radio_gap():
    binary = os.path.join(ROOT, "build", "bench", "bench_radio_gap")
    if not os.access(binary, os.X_OK):
        return "(bench_radio_gap not built)"
    env = dict(os.environ, QT_LOGGING_RULES="qt.multimedia.*=false")
    out = subprocess.run([binary], capture_output=True, text=True, env=env)
    return out.stdout.strip()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--idle", type=float, default=30.0)
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="kivora-bench-")

    posts = latest_posts(20)
    titles = [p["title"]["rendered"] for p in posts]
    links = [p["link"] for p in posts[:10]]

    first_ms, home_ms = launch_times(args.runs, work)
    mem = memory_and_cpu(args.idle, work, titles)
    req = launch_requests(work)
    browser_runs = [chromium(links) for _ in range(max(1, args.runs // 2))]
    fcp_ms = median([b["launchToFirstContentfulPaintMs"] for b in browser_runs])
    browser = browser_runs[-1]
    gap = radio_gap()

    def ratio(a, b):
        return f"{a / b:.2f}" if b else "-"

    rows = [
        ("launch → first frame (ms)", f"{first_ms:.0f}", f"{fcp_ms:.0f} (first contentful paint)", ratio(first_ms, fcp_ms)),
        ("launch → home list painted (ms)", f"{home_ms:.0f}", f"{fcp_ms:.0f} (first contentful paint)", ratio(home_ms, fcp_ms)),
        ("memory, home loaded (MiB)", f"{mem['home_peak_kib'] / 1024:.0f} peak / {mem['home_rss_kib'] / 1024:.0f} now",
         f"{browser['afterFront']['rssKiB'] / 1024:.0f} ({browser['afterFront']['processes']} processes)",
         ratio(mem["home_peak_kib"], browser["afterFront"]["rssKiB"])),
        (f"memory, {mem['articles_opened']} articles opened and closed (MiB)",
         f"{mem['articles_peak_kib'] / 1024:.0f} peak / {mem['articles_rss_kib'] / 1024:.0f} now",
         f"{browser['afterArticles']['rssKiB'] / 1024:.0f} ({browser['afterArticles']['processes']} processes)",
         ratio(mem["articles_peak_kib"], browser["afterArticles"]["rssKiB"])),
        (f"CPU, home tab idle {args.idle:.0f} s (% of one core)", f"{mem['cpu_idle_pct']:.1f}", "-", "-"),
        (f"CPU, window minimised {args.idle:.0f} s (% of one core)", f"{mem['cpu_minimised_pct']:.1f}", "-", "-"),
        ("requests at launch (count)", str(req["requests"]), "-", "-"),
        ("bytes at launch (KiB, both ways)", f"{(req['bytes_in'] + req['bytes_out']) / 1024:.0f}", "-", "-"),
    ]
    widths = [max(len(r[i]) for r in rows + [("measure", "Kivora", "Chromium", "ratio")]) for i in range(4)]
    line = lambda r: " | ".join(c.ljust(w) for c, w in zip(r, widths))
    print(line(("measure", "Kivora", "Chromium", "ratio")))
    print("-+-".join("-" * w for w in widths))
    for r in rows:
        print(line(r))
    print()
    print("Requests at launch:")
    for path in req["paths"]:
        print("  " + path)
    print()
    print("Radio gap between segments:")
    print(gap)
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
