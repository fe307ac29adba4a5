"""Locust readers for bench/site/load: each simulated reader replays, with
real pacing, the hour of one reader of the app, from the reader model that
bench/site/record.py made of the real app's requests.

An hour of one reader: the launch, the poller's check every three minutes,
five articles opened (one a minute apart from the next phase), one reaction
on the first of them, and ten radio clips. Every reader starts at a random
point of its hour, so that a run of a few minutes sees the hour's mix at
its hourly rates (a launch per reader an hour, not all at once).

Settings from the environment: KIVORA_LOAD_MODEL (the model's JSON),
KIVORA_LOAD_OUT (the prefix of the files the per-phase tallies go to at
the end, one per Locust process).
"""

import json
import os
import random
import time

import gevent
from locust import HttpUser, events, task

MODEL = json.load(open(os.environ["KIVORA_LOAD_MODEL"], encoding="utf-8"))
HOUR = 3600.0
POLL_EVERY = 180.0

# What a reader does in its hour: (seconds into the hour, phase, index).
SCHEDULE = [(0.0, "launch", 0)]
SCHEDULE += [(POLL_EVERY * k, "poll", 0) for k in range(1, int(HOUR // POLL_EVERY))]
# The first article is opened soon after the launch (its recording begins
# with the carousel's later pictures), the others ten minutes apart; the
# reaction is on the first.
for n in range(len(MODEL["phases"].get("article", []))):
    SCHEDULE.append((10.0 if n == 0 else 600.0 * n, "article", n))
SCHEDULE += [(70.0, "reaction", 0), (1500.0, "radio", 0)]
SCHEDULE.sort()

# Tallies per phase: requests, PHP requests, cache hits, wire bytes.
TALLY = {}


def requests_of(phase, index):
    if phase == "poll":
        return MODEL["poll"]
    runs = MODEL["phases"].get(phase, [])
    return runs[index % len(runs)] if runs else []


BUILTIN = os.environ.get("KIVORA_LOAD_FRONT") == "builtin"
CACHED = ("HIT", "STALE", "UPDATING", "REVALIDATED")


def verdict(target, method, response):
    """Who answered: "cache", "php", or "static" (the web server from disk).
    PHP's built-in server answers everything through PHP."""
    if BUILTIN:
        return "php"
    if response.headers.get("X-Cache", "") in CACHED:
        return "cache"
    if target.startswith("/wp-content/"):
        return "static"
    return "php"


@events.request.add_listener
def on_request(request_type, name, response_time, response_length, response=None, exception=None,
               context=None, **_):
    phase = (context or {}).get("phase", "other")
    t = TALLY.setdefault(phase, {"requests": 0, "php": 0, "cache_hits": 0, "dynamic_gets": 0, "bytes": 0,
                                 "errors": 0})
    t["requests"] += 1
    if exception is not None or response is None:
        t["errors"] += 1
        return
    target = (context or {}).get("target", "")
    method = (context or {}).get("method", "")
    who = verdict(target, method, response)
    t["php"] += who == "php"
    if method == "GET" and not target.startswith("/wp-content/"):
        t["dynamic_gets"] += 1
        t["cache_hits"] += who == "cache"
    raw = getattr(response, "raw", None)
    wire = getattr(raw, "_fp_bytes_read", None) if raw is not None else None
    head = sum(len(k) + len(v) + 4 for k, v in response.headers.items()) + 17
    t["bytes"] += head + (wire if wire is not None else len(response.content or b""))


@events.test_stop.add_listener
def on_stop(environment, **_):
    # One file per Locust process (a master and its workers each count
    # their own); the benchmark adds them up.
    out = os.environ.get("KIVORA_LOAD_OUT")
    if out and TALLY:
        with open("%s-%d.json" % (out, os.getpid()), "w") as f:
            json.dump(TALLY, f, indent=1)


class Reader(HttpUser):
    # Everything is paced by the schedule below.
    wait_time = staticmethod(lambda: 0)

    def on_start(self):
        self.phase0 = random.uniform(0.0, HOUR)
        self.started = time.monotonic()
        self.client.headers.update({"Accept-Encoding": "gzip, deflate", "User-Agent": "Kivora load"})
        # The app's own random reader id, sent to the counters only.
        self.reader_id = "%032x" % random.getrandbits(128)

    def now(self):
        return self.phase0 + (time.monotonic() - self.started)

    @task
    def hour(self):
        # The next event of this reader's hour, waited for, then replayed.
        now = self.now()
        base = now - (now % HOUR)
        upcoming = [(base + at, phase, i) for at, phase, i in SCHEDULE if base + at >= now]
        upcoming.append((base + HOUR, "launch", 0))
        when, phase, index = upcoming[0]
        gevent.sleep(max(0.0, when - now))
        self.replay(phase, index)

    def replay(self, phase, index):
        begin = time.monotonic()
        for item in requests_of(phase, index):
            delay = item["at"] - (time.monotonic() - begin)
            if delay > 0:
                gevent.sleep(delay)
            name = "%s %s" % (phase, item["method"])
            ok = (200, 201, 204, 304) if item["status"] < 400 else (item["status"],)
            headers = {"X-Kivora-Reader": self.reader_id} if "kivora%2Fv1" in item["target"] else None
            with self.client.request(item["method"], item["target"], name=name, catch_response=True,
                                     headers=headers, timeout=30,
                                     context={"phase": phase, "target": item["target"], "method": item["method"]}) as response:
                if response.status_code in ok:
                    response.success()
                else:
                    response.failure("status %d" % response.status_code)
        # Idle connections are closed between phases, as the app's are.
        self.client.close()
