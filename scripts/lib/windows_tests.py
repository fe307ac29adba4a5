#!/usr/bin/env python3
"""Runs the cross-built tests under Wine and prints a table.

    windows_tests.py BUILD_DIR SDK_PREFIX WINE_LIMITS_FILE SOURCE_DIR

Every test program in BUILD_DIR that needs no demo site runs once (the window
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
import threading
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
JOBS = 4
# Alone on the display, as tests/CMakeLists.txt has them on Linux.
# tst_theme_provider writes the desktop's light/dark setting, which every
# program in the prefix reads.
# The keyboard, account, options, radio, motion, render and comments tests move
# the keyboard focus in their window, which another test's window opening takes.
ALONE = {"tst_screenshots_home", "tst_screenshots_look", "tst_shortcuts", "tst_screenshots_browse",
         "tst_theme_provider", "tst_screenshots_keyboard", "tst_screenshots_account",
         "tst_screenshots_options", "tst_screenshots_radio", "tst_screenshots_motion",
         "tst_screenshots_render", "tst_screenshots_comments"}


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
            elif kind == "skip":
                skipped.append((case, description.splitlines()[0] if description else "skipped"))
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


def report_complete(report):
    try:
        return ET.parse(report).getroot().find("Duration") is not None
    except (ET.ParseError, FileNotFoundError):
        return False


def run_one(args, cwd, env, out, report):
    """Runs one test program; its exit status, "timeout", or "hung at exit".

    Now and then a program under Wine 8 does not end after its last test
    (its report complete): it is ended after a grace period, and its results
    count.
    """
    process = subprocess.Popen(args, cwd=cwd, env=env, stdout=out, stderr=subprocess.STDOUT)
    program = Path(args[4].replace("\\", "/")).name if len(args) > 4 else None

    def end():
        # The test program runs under cmd (the wrapper): end it by its name,
        # in this prefix of ours, then the wrapper.
        if program:
            subprocess.run([args[0], "taskkill", "/f", "/im", program], env=env, capture_output=True)
        process.kill()
        process.wait()

    deadline = time.monotonic() + TIMEOUT
    finished_at = None
    while time.monotonic() < deadline:
        try:
            return process.wait(timeout=1)
        except subprocess.TimeoutExpired:
            pass
        if finished_at is None and report_complete(report):
            finished_at = time.monotonic()
        if finished_at is not None and time.monotonic() - finished_at > 10:
            end()
            return "hung at exit"
    end()
    return "timeout"


def main():
    build, sdk, limits_file, source = Path(sys.argv[1]), Path(sys.argv[2]), sys.argv[3], Path(sys.argv[4])
    wine = os.environ["WINE"]
    limits = load_limits(limits_file)
    work = build / "wine-tests"
    work.mkdir(exist_ok=True)

    runs = []
    # Qt puts every program of a Windows build at the top of the build folder.
    for exe in sorted(list(build.glob("tst_*.exe")) + list(build.glob("quick_tests.exe"))):
        name = exe.stem
        if name in LINUX_ONLY or SITE.match(name):
            continue
        runs.append((name, exe, {}))
        if TWICE.match(name):
            runs.append((name + "_software", exe, {"QT_QUICK_BACKEND": "software"}))
    # KIVORA_WINDOWS_TESTS (a regular expression) runs only the runs it matches.
    only = os.environ.get("KIVORA_WINDOWS_TESTS")
    if only:
        runs = [run for run in runs if re.search(only, run[0])]

    env = dict(os.environ)
    # Qt's DLLs from the SDK; its plug-ins and QML modules are found beside them.
    # and the compiler's runtime (libstdc++, libgcc, winpthread) from MinGW.
    runtime = subprocess.run(["x86_64-w64-mingw32-g++-posix", "-print-file-name=libstdc++-6.dll"],
                             capture_output=True, text=True).stdout.strip()
    env["WINEPATH"] = ";".join(windows_path(p) for p in (sdk / "bin", Path(runtime).parent,
                                                          Path("/usr/x86_64-w64-mingw32/lib")))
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
    # Each run's scene graph: a variable the wrapper turns into QT_QUICK_BACKEND.
    (work / "run.cmd").write_text(
        "@echo off\r\n"
        "if not \"%WINE_QT_QUICK_BACKEND%\"==\"\" set QT_QUICK_BACKEND=%WINE_QT_QUICK_BACKEND%\r\n"
        "%*\r\n"
        "exit /b %ERRORLEVEL%\r\n")

    rows = []
    totals = collections.Counter()
    unexplained = []
    hung = []
    started_all = time.monotonic()
    # Four at a time; a test that needs the display to itself (as on Linux:
    # the pointer's hover, the active window's keys) runs alone, and a test
    # never beside its twin on the other scene graph (they share one store).
    results = {}
    lock = threading.Lock()
    running = set()
    pending = list(runs)

    def base(name):
        return name[: -len("_software")] if name.endswith("_software") else name

    def take():
        with lock:
            for index, run in enumerate(pending):
                name = run[0]
                alone = base(name) in ALONE
                if alone and running:
                    continue
                if any(base(other) in ALONE or base(other) == base(name) for other in running):
                    continue
                running.add(name)
                return pending.pop(index)
            return None

    def worker():
        while True:
            with lock:
                if not pending:
                    return
            run = take()
            if run is None:
                time.sleep(0.5)
                continue
            results[run[0]] = run_test(run)
            with lock:
                running.discard(run[0])

    def run_test(run):
        name, exe, extra = run
        report = work / f"{name}.xml"
        log = work / f"{name}.log"
        report.unlink(missing_ok=True)
        run_env = dict(env)
        run_env["WINE_QT_QUICK_BACKEND"] = extra.get("QT_QUICK_BACKEND", "")
        if name.endswith("_software"):
            run_env.pop("QSG_RHI_BACKEND", None)
            run_env["KIVORA_SCREENSHOTS"] = windows_path(build / "screenshots" / "software")
        args = [wine, "cmd", "/c", windows_path(work / "run.cmd"), windows_path(exe),
                "-o", f"{windows_path(report)},xml"]
        if name.startswith("quick_tests"):
            args += ["-input", windows_path(source / "tests" / "quick")]
        started = time.monotonic()
        with open(log, "w") as out:
            status = run_one(args, work, run_env, out, report)
        seconds = time.monotonic() - started
        try:
            passed, failed, skipped = parse_report(report)
        except (ET.ParseError, FileNotFoundError):
            passed, failed, skipped = 0, [], []
        if not report_complete(report):
            failed.append(("(whole test)", f"ended without its report (exit {status}); see {log}"))
        known, new = [], []
        for case, why in failed:
            reason = known_limit(limits, name, case)
            (known if reason else new).append((case, reason or why))
        print(f"windows test {name}: {passed} passed, {len(new)} failed, {len(known)} Wine limits, "
              f"{len(skipped)} skipped ({seconds:.0f} s)", flush=True)
        return (name, passed, new, known, skipped, seconds, status)

    threads = [threading.Thread(target=worker) for _ in range(JOBS)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    for name, _, _ in runs:
        row = results[name]
        rows.append(row[:6])
        totals.update(passed=row[1], failed=len(row[2]), wine=len(row[3]), skipped=len(row[4]))
        unexplained += [(name, case, why) for case, why in row[2]]
        if row[6] == "hung at exit":
            hung.append(name)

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
    if hung:
        print(f"Ended after their last test, which Wine left running: {', '.join(hung)}")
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
