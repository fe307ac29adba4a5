#!/usr/bin/python3
"""The soak: the real app, left running against a stand-in site that has
bad moments on a schedule (bench/soak_site.py), with the poller at a short
period, new articles read aloud and the radio kept playing. Prints a line a
minute and a verdict; run through bench/soak, which brings the display, the
session bus with the accessibility bus, and the keyring.

    soak.py APP_BINARY WORK_DIR [--minutes N] [--poll SECONDS] [--phase SECONDS]

Every minute: the app's resident memory, its CPU share over that minute,
open file descriptors and threads. Every 30 s: whether the UI answers an
accessibility query (and how fast) and whether a loading spinner shows;
every other probe the home list is refreshed and an article opened and
closed again (the hostile one when it is on screen). Every 5 s: whether the
radio plays, started again when it stopped (at the programme's end, or
after clips it could not have), as a listener would.

Goals: no crash; no spinner that stays across STUCK_PROBES probes in a row;
resident memory after the first WARMUP_MINUTES grows by less than 5 MiB over
the rest; open files and threads flat (no higher at the end than the highest
seen in the first half after warm-up). Results go to WORK_DIR/soak.json; the
exit status is 0 when every goal is met.
"""

import argparse
import json
import os
import re
import socket
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tests", "e2e"))
from kivora_ui import App, UiError, _extents as extents  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
PROBE_SECONDS = 30
RADIO_SECONDS = 5
WARMUP_MINUTES = 5
RSS_GROWTH_LIMIT_KIB = 5 * 1024
STUCK_PROBES = 4  # 90 s and more: longer than any bounded wait of the app
SPINNER = "جارٍ التحميل"
PLAYING = "إيقاف مؤقت"
PLAY = "تشغيل"
CLOSE_RADIO = "إيقاف الراديو"
BACK = "رجوع"
HOME_TAB = "الرئيسية"
RADIO_TAB = "الراديو"
TITLE = re.compile(r" \d{4}$")  # the stand-in site's titles end with the post id


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def sound_server(work):
    """A private pulseaudio with only a null sink, as the tests use."""
    folder = os.path.join(work, "pulse")
    os.makedirs(folder, exist_ok=True)
    sock = os.path.join(folder, "native")
    env = dict(os.environ, HOME=folder, XDG_RUNTIME_DIR=folder, XDG_CONFIG_HOME=folder)
    proc = subprocess.Popen(
        ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--disable-shm=yes",
         "-L", "module-null-sink sink_name=soak_null rate=48000 channels=1",
         "-L", f"module-native-protocol-unix auth-anonymous=1 socket={sock}"],
        env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(100):
        if os.path.exists(sock):
            return proc, f"unix:{sock}"
        time.sleep(0.05)
    proc.kill()
    raise UiError("the sound server did not come up")


def fds(pid):
    return len(os.listdir(f"/proc/{pid}/fd"))


class Soak:
    def __init__(self, options):
        self.o = options
        self.work = os.path.abspath(options.work)
        os.makedirs(self.work, exist_ok=True)
        self.minutes = []  # one sample a minute
        self.probes = []   # one every PROBE_SECONDS
        self.opened = 0
        self.opened_hostile = 0
        self.radio_checks = []  # (playing, restarted) every RADIO_SECONDS
        self.crashed = None

    # -- set-up --------------------------------------------------------------

    def start(self):
        self.port = free_port()
        self.site_log = os.path.join(self.work, "site.jsonl")
        open(self.site_log, "w").close()
        self.site = subprocess.Popen(
            [sys.executable, os.path.join(HERE, "soak_site.py"), str(self.port), self.site_log,
             str(self.o.minutes * 60), "--phase", str(self.o.phase)]
            + (["--schedule", self.o.schedule] if self.o.schedule else []),
            stdout=subprocess.DEVNULL, stderr=open(os.path.join(self.work, "site.err"), "w"))
        for _ in range(100):
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                break
            except OSError:
                time.sleep(0.1)
        self.pulse, pulse_server = sound_server(self.work)

        home = os.path.join(self.work, "home")
        config = os.path.join(home, ".config")
        os.makedirs(os.path.join(config, "Kivora"), exist_ok=True)
        # Notifications on with new articles read aloud, as the reader left them.
        prefs = json.dumps({"enabled": True, "sound": False, "autoRead": True})
        with open(os.path.join(config, "Kivora", "kivora.conf"), "w") as f:
            f.write("[General]\nnotif_prefs=\"%s\"\n" % prefs.replace("\\", "\\\\").replace('"', '\\"'))
        env = dict(os.environ)
        env.update({
            "HOME": home,
            "XDG_CONFIG_HOME": config,
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
            "KIVORA_SITE_URL": f"http://127.0.0.1:{self.port}",
            "KIVORA_POLL_SECONDS": str(self.o.poll),
            "PULSE_SERVER": pulse_server,
            "QT_LOGGING_RULES": "qt.multimedia.*=false",
        })
        self.app = App(self.o.binary, env, os.path.join(self.work, "app.log")).launch()
        self.app.root(timeout=60)
        self.app.window_id()
        self.pid = self.app.proc.pid
        self.started = time.monotonic()

    def stop(self):
        if self.app.proc and self.app.proc.poll() is None:
            self.app.quit(timeout=20)
        for proc in (self.site, self.pulse):
            if proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(10)
                except subprocess.TimeoutExpired:
                    proc.kill()

    def note(self, what):
        """One line of what the soak did, with the time since launch, in
        WORK_DIR/steps.log: where the time went when a probe came late."""
        with open(os.path.join(self.work, "steps.log"), "a") as f:
            f.write(f"{time.monotonic() - self.started:8.1f} {what}\n")

    # -- what the reader does ------------------------------------------------

    def start_radio(self):
        """Play on the radio tab, whose card is at its top (or the mini
        bar's, found first); True when the radio plays afterwards."""
        a = self.app
        try:
            a.click(a.rail_tab(RADIO_TAB, timeout=5))
            a.click_named(name=PLAY, role="push button", timeout=10)
            a.find(name=PLAYING, role="push button", timeout=30)
            return True
        except UiError:
            return False

    def open_an_article(self):
        """From the home tab, opens a card (the hostile article's when one
        shows), waits for its page and goes back."""
        a = self.app
        try:
            a.click(a.rail_tab(HOME_TAB, timeout=5))
            # To the top, and refreshed as a reader would to see the newest
            # (the poller announces them; the list stays as it was).
            a.wheel((500, 420), 4, 30)
            a.key("F5")
            time.sleep(3)
            fx, fy, fw, fh = extents(a.root()[0])

            def card(n):
                # A still card in the page's middle: not the sliding ticker,
                # not the mini radio bar at the foot.
                e = extents(n)
                return (n.getRoleName() == "push button" and TITLE.search(n.name or "") and e
                        and fy + 70 <= e[1] + e[3] // 2 <= fy + fh - 120)
            cards = a.nodes(card)
            time.sleep(0.3)
            cards = [n for n in cards if card(n)]
            hostile = [n for n in cards if "مقال مؤذ" in (n.name or "")]
            target = (hostile or cards or [None])[0]
            self.note(f"opening: {target.name if target else None}")
            if target is None:
                a.dump(os.path.join(self.work, "no-card-tree.txt"))
                return
            a.click(target)
            a.find(name=BACK, role="push button", timeout=20)
            self.opened += 1
            self.opened_hostile += bool(hostile)
            time.sleep(3)  # as a reader would: its pictures and comments load meanwhile
            self.note("article shown")
            a.click_named(name=BACK, role="push button", timeout=10)
            a.wait_until(lambda: not a.exists(name=BACK, role="push button"), "the article to close", 20)
            self.note("article closed")
        except UiError as e:
            self.note(f"opening failed: {e}")
            a.dump(os.path.join(self.work, f"open-failed-{int(time.monotonic() - self.started)}.txt"))
            a.key("Escape")

    # -- observing -----------------------------------------------------------

    def probe(self):
        a = self.app
        t0 = time.monotonic()
        try:
            a.rail_tab(HOME_TAB, timeout=10)
            answered, latency = True, time.monotonic() - t0
        except UiError:
            answered, latency = False, None
        spinners = len(a.nodes(lambda n: n.name == SPINNER)) if answered else None
        record = {"t": round(time.monotonic() - self.started, 1), "answered": answered,
                  "latency_s": None if latency is None else round(latency, 2), "spinners": spinners}
        self.probes.append(record)
        self.note(f"probe {record}")
        if answered and len(self.probes) % 2 == 0:
            self.open_an_article()

    def check_radio(self):
        """Whether the radio plays; started again when it stopped (at the
        programme's end, or when a clip could not be had)."""
        playing = self.app.exists(name=PLAYING, role="push button")
        restarted = not playing and self.start_radio()
        self.radio_checks.append({"t": round(time.monotonic() - self.started, 1), "playing": playing,
                                  "restarted": restarted})
        if not playing:
            self.note(f"radio was not playing; started again: {restarted}")

    def sample(self, last):
        cpu = self.app.cpu_seconds()
        now = time.monotonic()
        record = {"minute": len(self.minutes) + 1, "rss_kib": self.app.status("VmRSS"),
                  "cpu_percent": round(100 * (cpu - last[0]) / (now - last[1]), 1),
                  "fds": fds(self.pid), "threads": self.app.status("Threads")}
        recent = [p for p in self.probes if p["t"] > now - self.started - 60]
        record["ui"] = "-" if not recent else "yes" if all(p["answered"] for p in recent) else "NO"
        checks = [c for c in self.radio_checks if c["t"] > now - self.started - 60]
        record["radio_percent"] = round(100 * sum(c["playing"] for c in checks) / len(checks)) if checks else 0
        self.minutes.append(record)
        with open(self.site_log) as f:
            lines = f.read().splitlines()
        phase = json.loads(lines[-1])["phase"] if lines else "?"
        print(f"{record['minute']:4d}  {record['rss_kib'] / 1024:8.1f}  {record['cpu_percent']:5.1f}"
              f"  {record['fds']:4d}  {record['threads']:4d}  {record['ui']:>3}  {record['radio_percent']:4d}%"
              f"  {phase}", flush=True)
        return cpu, now

    def sampler(self):
        """A sample on the minute, whatever the driver is waiting for; stops
        at the soak's end or when the app has gone."""
        last = (0.0, self.started)  # the first minute's share includes the start
        while len(self.minutes) < self.o.minutes and not self.done.is_set():
            if self.done.wait(max(0, self.started + 60 * (len(self.minutes) + 1) - time.monotonic())):
                break
            if self.app.proc.poll() is not None:
                break
            try:
                last = self.sample(last)
            except OSError:
                break  # the app is gone
        self.done.set()

    def run(self):
        self.start()
        try:
            self.app.rail_tab(HOME_TAB, timeout=60)
            self.start_radio()
            print("min   RSS MiB   CPU%   fds  thr   UI  radio  site", flush=True)
            deadline = self.started + self.o.minutes * 60
            self.done = threading.Event()
            sampler = threading.Thread(target=self.sampler, daemon=True)
            sampler.start()
            next_probe = time.monotonic() + PROBE_SECONDS
            next_radio = time.monotonic() + RADIO_SECONDS
            while not self.done.is_set():
                if self.app.proc.poll() is not None:
                    self.done.set()
                    break
                now = time.monotonic()
                if now >= next_probe and now < deadline - 5:
                    self.probe()
                    while next_probe <= time.monotonic():
                        next_probe += PROBE_SECONDS
                elif now >= next_radio and now < deadline - 5:
                    self.check_radio()
                    while next_radio <= time.monotonic():
                        next_radio += RADIO_SECONDS
                else:
                    self.done.wait(max(0.05, min(next_probe, next_radio) - now))
            sampler.join()
            if self.app.proc.poll() is not None:
                self.crashed = self.app.proc.returncode
            if self.crashed is None:
                self.app.screenshot(os.path.join(self.work, "end.png"))
                if self.app.proc.poll() is not None:
                    self.crashed = self.app.proc.returncode
        finally:
            self.stop()
        return self.verdict()

    # -- the verdict ---------------------------------------------------------

    def verdict(self):
        m = self.minutes
        after = [s for s in m if s["minute"] >= WARMUP_MINUTES]
        results = {"minutes": m, "probes": self.probes, "radio_checks": self.radio_checks,
                   "articles_opened": self.opened, "hostile_opened": self.opened_hostile, "crashed": self.crashed}
        goals = {"no crash": self.crashed is None and len(m) >= self.o.minutes - 1}
        run = 0
        longest = 0
        for p in self.probes:
            run = run + 1 if p["spinners"] else 0
            longest = max(longest, run)
        goals["no stuck spinner"] = longest < STUCK_PROBES
        goals["UI answered every probe"] = bool(self.probes) and all(p["answered"] for p in self.probes)
        if len(after) >= 2:
            growth = after[-1]["rss_kib"] - after[0]["rss_kib"]
            half = after[: max(1, len(after) // 2)]
            goals[f"RSS growth after minute {WARMUP_MINUTES} < 5 MiB"] = growth < RSS_GROWTH_LIMIT_KIB
            goals["fds flat"] = after[-1]["fds"] <= max(s["fds"] for s in half)
            goals["threads flat"] = after[-1]["threads"] <= max(s["threads"] for s in half)
            results["rss_growth_kib"] = growth
            trend = rss_trend_kib(after)
            results["rss_trend_kib"] = trend
        else:
            growth = trend = None
        playing = sum(1 for c in self.radio_checks if c["playing"])
        results["goals"] = goals
        with open(os.path.join(self.work, "soak.json"), "w") as f:
            json.dump(results, f, indent=1)

        print()
        if m:
            rss = [s["rss_kib"] / 1024 for s in m]
            print(f"RSS MiB: start {rss[0]:.1f}, at minute {WARMUP_MINUTES} "
                  f"{after[0]['rss_kib'] / 1024 if after else float('nan'):.1f}, end {rss[-1]:.1f}, "
                  f"peak {max(rss):.1f}; growth after warm-up "
                  f"{'n/a' if growth is None else f'{growth / 1024:+.1f} MiB'}"
                  + ("" if trend is None else f" (least-squares trend {trend / 1024:+.1f} MiB over the same minutes)"))
            print(f"CPU: mean {sum(s['cpu_percent'] for s in m) / len(m):.1f} % of one core, "
                  f"peak {max(s['cpu_percent'] for s in m):.1f} %")
            print(f"fds: {min(s['fds'] for s in m)}..{max(s['fds'] for s in m)} (end {m[-1]['fds']}); "
                  f"threads: {min(s['threads'] for s in m)}..{max(s['threads'] for s in m)} "
                  f"(end {m[-1]['threads']})")
        latencies = [p["latency_s"] for p in self.probes if p["latency_s"] is not None]
        print(f"UI probes: {sum(1 for p in self.probes if p['answered'])}/{len(self.probes)} answered"
              + (f", slowest {max(latencies):.2f} s" if latencies else ""))
        print(f"radio playing at {playing}/{len(self.radio_checks)} checks, started again "
              f"{sum(1 for c in self.radio_checks if c['restarted'])} times; articles opened: {self.opened} "
              f"({self.opened_hostile} hostile); longest spinner run: {longest} probes")
        with open(self.site_log) as f:
            phases = [json.loads(line) for line in f if line.strip()]
        if phases:
            print(f"site: {len(phases)} phases; answers by phase {phases[-1]['answered']}")
        if self.crashed is not None:
            print(f"the app exited with {self.crashed} during the soak; see {self.work}/app.log")
        for goal, met in goals.items():
            print(f"  [{'ok' if met else 'FAILED'}] {goal}")
        return all(goals.values())


def rss_trend_kib(samples):
    """The growth a straight line fitted to the samples gives from the first
    to the last: a single sample rises and falls by a few MiB with the phase
    it lands in, which the end-to-start difference takes at face value."""
    xs = [s["minute"] for s in samples]
    ys = [s["rss_kib"] for s in samples]
    n = len(xs)
    mx, my = sum(xs) / n, sum(ys) / n
    sxx = sum((x - mx) ** 2 for x in xs)
    if sxx == 0:
        return 0
    slope = sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / sxx
    return round(slope * (xs[-1] - xs[0]))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("binary")
    parser.add_argument("work")
    parser.add_argument("--minutes", type=int, default=30)
    parser.add_argument("--poll", type=int, default=10, help="the poller's period in seconds")
    parser.add_argument("--phase", type=float, default=30, help="seconds per phase of the site's schedule")
    parser.add_argument("--schedule", help="the site's phases, comma-separated (to look at one fault alone)")
    options = parser.parse_args()
    sys.exit(0 if Soak(options).run() else 1)


if __name__ == "__main__":
    main()
