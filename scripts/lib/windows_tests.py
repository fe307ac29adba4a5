#!/usr/bin/env python3
"""Runs the cross-built tests under Wine and prints a table.

    windows_tests.py BUILD_DIR SDK_PREFIX WINE_LIMITS_FILE SOURCE_DIR

Every tests/*.exe in BUILD_DIR that needs no demo site runs once (the window
and Qt Quick tests a second time on the software scene graph, as on Linux),
one after another in one Wine prefix, each with a QtTest XML report. The
table gives each executable's passed, failed and skipped cases, the skips by
their reason. A failure listed in WINE_LIMITS_FILE ("test::case  reason",
a case name may end in *) is a known limitation of Wine, counted apart with
its reason; any other failure, or a crash, fails the run (exit 1).

The environment must give WINE (the wine64 loader), WINEPREFIX (initialised)
and DISPLAY (an X server).
"""

import collections
import fnmatch
import os
import re
import subprocess
import sys
import time
import xml.etree.ElementTree as ET
from pathlib import Path

# Tests of what only Linux has (the session bus, X11), and those that talk to
# the local demo site.
LINUX_ONLY = {"tst_mpris", "tst_notification_provider"}
SITE = re.compile(r"^tst_site_")
# Run a second time on the software scene graph, as tests/CMakeLists.txt does.
TWICE = re.compile(r"^(tst_screenshots_|tst_network_image|quick_tests)")
TIMEOUT = 900


def windows_path(path):
    return "Z:" + str(path).replace("/", "\\")


def load_limits(path):
    limits = []
    for line in Path(path).read_text().splitlines():
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        pattern, _, reason = line.partition(" ")
        limits.append((pattern, reason.strip()))
    return limits


def known_limit(limits, test, case):
    for pattern, reason in limits:
        if fnmatch.fnmatchcase(f"{test}::{case}", pattern):
            return reason
    return None


def parse_report(report):
    """(passed, failed cases, skipped reasons) of one QtTest XML report."""
    passed = 0
    failed = []
    skipped = []
    root = ET.parse(report).getroot()
    for function in root.iter("TestFunction"):
        name = function.get("name")
        if name in ("initTestCase", "cleanupTestCase"):
            # Counted only when they fail or skip (they stand for the whole test).
            pass
        for incident in function.findall("Incident"):
            kind = incident.get("type")
            tag = incident.findtext("DataTag")
            case = f"{name}({tag})" if tag else name
            description = (incident.findtext("Description") or "").strip()
            if kind in ("pass", "xfail", "bpass", "bxfail"):
                if name not in ("initTestCase", "cleanupTestCase"):
                    passed += 1
            elif kind in ("fail", "xpass", "bfail", "bxpass"):
                failed.append((case, description.splitlines()[0] if description else kind))
        for message in function.findall("Message"):
            if message.get("type") == "skip":
                tag = message.findtext("DataTag")
                reason = (message.findtext("Description") or "").strip().splitlines()
                skipped.append((f"{name}({tag})" if tag else name, reason[0] if reason else "skipped"))
    return passed, failed, skipped


def user_env(wine, env, name, value):
    """Sets (or, for None, removes) a variable of the prefix's user environment."""
    if value is None:
        args = ["reg", "delete", r"HKCU\Environment", "/v", name, "/f"]
    else:
        args = ["reg", "add", r"HKCU\Environment", "/v", name, "/t", "REG_SZ", "/d", value, "/f"]
    subprocess.run([wine, *args], env=env, capture_output=True)


def main():
    build, sdk, limits_file, source = Path(sys.argv[1]), Path(sys.argv[2]), sys.argv[3], Path(sys.argv[4])
    wine = os.environ["WINE"]
    limits = load_limits(limits_file)
    work = build / "wine-tests"
    work.mkdir(exist_ok=True)

    runs = []
    for exe in sorted((build / "tests").glob("*.exe")):
        name = exe.stem
        if name in LINUX_ONLY or SITE.match(name):
            continue
        runs.append((name, exe, {}))
        if TWICE.match(name):
            runs.append((name + "_software", exe, {"QT_QUICK_BACKEND": "software"}))

    env = dict(os.environ)
    # Qt's DLLs from the SDK; its plug-ins and QML modules are found beside them.
    env["WINEPATH"] = windows_path(sdk / "bin")
    env["WINEDEBUG"] = "-all"
    # Wine's Direct3D cannot compile Qt's shaders, and the threaded render
    # loop hangs at quit under Wine: OpenGL (or the software scene graph) on
    # the basic loop. A setting of this harness, not of the app.
    env["QSG_RHI_BACKEND"] = "opengl"
    env["QSG_RENDER_LOOP"] = "basic"
    env["QT_FORCE_STDERR_LOGGING"] = "1"
    env.pop("KIVORA_SITE_URL", None)
    env.pop("KIVORA_REQUIRE_SITE", None)
    env["KIVORA_SCREENSHOTS"] = windows_path(build / "screenshots")

    # Wine gives Windows programs no Unix variable whose name starts with
    # QT_: those go into the prefix's user environment. FreeType draws the
    # text, as the app itself chooses under Wine (Qt's GDI font engine
    # crashes there; desktop/windows/renderer_probe.h).
    user_env(wine, env, "QT_QPA_PLATFORM", "windows:fontengine=freetype")

    rows = []
    totals = collections.Counter()
    unexplained = []
    started_all = time.monotonic()
    for name, exe, extra in runs:
        report = work / f"{name}.xml"
        log = work / f"{name}.log"
        report.unlink(missing_ok=True)
        run_env = dict(env)
        user_env(wine, env, "QT_QUICK_BACKEND", extra.get("QT_QUICK_BACKEND"))
        if name.endswith("_software"):
            run_env.pop("QSG_RHI_BACKEND", None)
            run_env["KIVORA_SCREENSHOTS"] = windows_path(build / "screenshots" / "software")
        args = [wine, str(exe), "-o", f"{windows_path(report)},xml", "-o", "-,txt"]
        if name.startswith("quick_tests"):
            args += ["-input", windows_path(source / "tests" / "quick")]
        started = time.monotonic()
        with open(log, "w") as out:
            try:
                status = subprocess.run(args, cwd=work, env=run_env, stdout=out, stderr=subprocess.STDOUT,
                                        timeout=TIMEOUT).returncode
            except subprocess.TimeoutExpired:
                status = "timeout"
        seconds = time.monotonic() - started
        try:
            passed, failed, skipped = parse_report(report)
            complete = ET.parse(report).getroot().find("Duration") is not None
        except (ET.ParseError, FileNotFoundError):
            passed, failed, skipped, complete = 0, [], [], False
        if not complete:
            failed.append(("(whole test)", f"ended without its report (exit {status}); see {log}"))
        known = []
        new = []
        for case, why in failed:
            reason = known_limit(limits, name, case)
            (known if reason else new).append((case, reason or why))
        rows.append((name, passed, new, known, skipped, seconds))
        totals.update(passed=passed, failed=len(new), wine=len(known), skipped=len(skipped))
        unexplained += [(name, case, why) for case, why in new]
        print(f"windows test {name}: {passed} passed, {len(new)} failed, {len(known)} Wine limits, "
              f"{len(skipped)} skipped ({seconds:.0f} s)", flush=True)

    print()
    print(f"| test | passed | failed | Wine limits | skipped | s |")
    print(f"|---|---|---|---|---|---|")
    for name, passed, new, known, skipped, seconds in rows:
        print(f"| {name} | {passed} | {len(new)} | {len(known)} | {len(skipped)} | {seconds:.0f} |")
    print()
    reasons = collections.Counter(why for row in rows for _, why in row[4])
    if reasons:
        print("Skipped, by reason:")
        for why, count in reasons.most_common():
            print(f"  {count:3d}  {why}")
    known_reasons = collections.Counter(why for row in rows for _, why in row[3])
    if known_reasons:
        print("Failed through a limitation of Wine:")
        for row in rows:
            for case, why in row[3]:
                print(f"  {row[0]}::{case}: {why}")
    if unexplained:
        print("Failed:")
        for name, case, why in unexplained:
            print(f"  {name}::{case}: {why}")
    ran = totals["passed"] + totals["failed"] + totals["wine"]
    share = 100.0 * totals["passed"] / ran if ran else 0.0
    print()
    print(f"windows: {len(runs)} test runs in {time.monotonic() - started_all:.0f} s; "
          f"{share:.1f} % of the cases run passed")
    print(f"windows: {totals['passed']} passed, {totals['failed']} failed, {totals['skipped']} skipped"
          f" ({totals['wine']} more failed through Wine's limits)")
    return 1 if unexplained else 0


if __name__ == "__main__":
    sys.exit(main())
