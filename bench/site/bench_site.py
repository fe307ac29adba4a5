#!/usr/bin/env python3
"""Timings of the local demo site. Not a test: it prints a table.

    python3 bench/site/bench_site.py [--samples N] [--keep]

1. From nothing to a ready seeded site: `scripts/site wipe`, then
   `scripts/site up` (packages already installed). Skipped with --keep,
   which leaves the current data alone.
2. `scripts/site reset` and `scripts/site up` on a running site.
3. The speech action for a 200-character Arabic segment: first request
   (a text never spoken before) and cached (the same text again), median of
   N samples each.

WARNING: without --keep this deletes build/site (the site's data) first.
"""

import argparse
import os
import statistics
import subprocess
import sys
import time
import urllib.parse
import urllib.request
import uuid

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SITE = os.path.join(ROOT, "scripts", "site")
SEGMENT = (
    "أعلنت وزارة الصحة اليوم عن إطلاق حملة وطنية للتطعيم تستهدف أكثر من مليوني طفل في المحافظات كافة، "
    "وذلك بالتعاون مع منظمات دولية وبتمويل من صندوق التنمية المحلية خلال الأسابيع المقبلة."
)


def run_site(*args):
    start = time.monotonic()
    done = subprocess.run([SITE, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    elapsed = time.monotonic() - start
    if done.returncode != 0:
        sys.exit(f"scripts/site {' '.join(args)} failed:\n{done.stderr}")
    return elapsed, done.stdout.strip().splitlines()[-1] if done.stdout.strip() else ""


def segment(tag):
    # Exactly 200 characters, unique per tag so that it is not in the cache.
    text = f"{tag} {SEGMENT}"
    text = (text + " " + SEGMENT)[:200].rstrip()
    return text.ljust(200, "ة")


def get(url):
    start = time.monotonic()
    with urllib.request.urlopen(url, timeout=120) as response:
        body = response.read()
    elapsed = time.monotonic() - start
    if body[:4] != b"RIFF":
        sys.exit("the speech action did not answer a WAV file")
    return elapsed, len(body)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--samples", type=int, default=7)
    parser.add_argument("--keep", action="store_true", help="do not wipe the site first")
    options = parser.parse_args()

    rows = []
    if not options.keep:
        run_site("wipe")
        elapsed, url = run_site("up")
        rows.append(("set-up from nothing (wipe, up)", f"{elapsed:.1f} s"))
    else:
        _, url = run_site("up")
    elapsed, _ = run_site("up")
    rows.append(("up, already running", f"{elapsed:.2f} s"))
    elapsed, url = run_site("reset")
    rows.append(("reset to the seeded content", f"{elapsed:.1f} s"))

    first, cached, size = [], [], 0
    for n in range(options.samples):
        text = segment(uuid.uuid4().hex[:8])
        address = f"{url}/wp-admin/admin-ajax.php?action=kivora_tts&v=ar-EG-SalmaNeural&t={urllib.parse.quote_plus(text)}"
        elapsed, size = get(address)
        first.append(elapsed)
        cached.append(get(address)[0])
    rows.append((f"speech, 200 characters, first (median of {options.samples})", f"{statistics.median(first) * 1000:.0f} ms"))
    rows.append((f"speech, 200 characters, cached (median of {options.samples})", f"{statistics.median(cached) * 1000:.0f} ms"))
    rows.append(("speech, size of one 200-character WAV", f"{size / 1024:.0f} KiB"))

    width = max(len(name) for name, _ in rows)
    print(f"{'measure'.ljust(width)}  value")
    print(f"{'-' * width}  -----")
    for name, value in rows:
        print(f"{name.ljust(width)}  {value}")


if __name__ == "__main__":
    main()
