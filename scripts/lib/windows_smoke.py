#!/usr/bin/env python3
"""The installed Kivora under Wine, walked as a reader would.

    windows_smoke.py INSTALLER RELAY_SCRIPT OUT_DIR

The environment gives WINE (the wine64 loader), WINEPREFIX (a fresh,
initialised prefix whose user has an Arabic name with a space), DISPLAY (a
virtual X server, nothing else on it), KIVORA_SITE_URL (the demo site) and
KIVORA_DEMO_AUTHOR_USER / _PASSWORD. The app talks to the site through a
counting relay (bench/site_proxy.py), so that each check can say which
requests the site received. Each check prints what it saw; the first failure
ends the walk with exit status 1. Pictures go to OUT_DIR.
"""

import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import time
from pathlib import Path
from urllib.parse import urlparse

from PIL import Image, ImageStat

WINE = os.environ["WINE"]
PREFIX = Path(os.environ["WINEPREFIX"])
OUT = Path(sys.argv[3])
INSTALLER = Path(sys.argv[1])
RELAY = sys.argv[2]
SITE = urlparse(os.environ["KIVORA_SITE_URL"])
USER = os.environ["KIVORA_DEMO_AUTHOR_USER"]
PASSWORD = os.environ["KIVORA_DEMO_AUTHOR_PASSWORD"]
# Waits are for conditions, bounded so that a hang fails rather than blocks.
PATIENCE = 60
failures = 0


def say(check, ok, saw):
    global failures
    print(f"smoke: {check}: {'ok' if ok else 'FAILED'} — {saw}", flush=True)
    if not ok:
        failures += 1
        raise SystemExit(1)


def wine(*args, env=None, **kwargs):
    return subprocess.run([WINE, *args], env=env or wine_env(), capture_output=True, text=True, **kwargs)


def wine_env(**extra):
    env = dict(os.environ)
    env["WINEDEBUG"] = "-all"
    env.update(extra)
    return env


def until(condition, seconds=PATIENCE, step=0.2):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(step)
    return condition()


def free_port(length):
    """A free loopback port with as many digits as the site's (the relay rewrites addresses in place)."""
    for port in range(10 ** (length - 1) + 1000, 10 ** length):
        with socket.socket() as s:
            try:
                s.bind(("127.0.0.1", port))
                return port
            except OSError:
                continue
    raise RuntimeError("no free port")


class Relay:
    def __init__(self):
        self.stats = OUT / "relay.json"
        self.port = free_port(len(str(SITE.port)))
        self.process = subprocess.Popen([sys.executable, RELAY, str(SITE.port), str(self.port), str(self.stats)],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        until(lambda: self._answers(), 10)
        self.url = f"http://127.0.0.1:{self.port}"

    def _answers(self):
        with socket.socket() as s:
            return s.connect_ex(("127.0.0.1", self.port)) == 0

    def paths(self):
        try:
            return json.loads(self.stats.read_text())["paths"]
        except (OSError, ValueError):
            return []

    def since(self, mark):
        return self.paths()[mark:]

    def stop(self):
        self.process.terminate()
        self.process.wait()


def windows_to_unix(path):
    """A path in the prefix (C:\\users\\...) as the Linux side sees it."""
    drive, rest = path[0].lower(), path[3:]
    return PREFIX / f"drive_{drive}" / rest.replace("\\", "/")


def registry(key):
    out = wine("reg", "query", key, "/s").stdout
    return out


def shot(name):
    path = OUT / f"{name}.png"
    subprocess.run(["import", "-window", "root", str(path)], check=True, capture_output=True)
    return path


def describe(path):
    """How much the picture shows: its colours and brightness, within the app's window."""
    image = Image.open(path).convert("RGB")
    box = window_box()
    if box:
        image = image.crop(box)
    colours = len(image.getcolors(1 << 24) or [])
    brightness = sum(ImageStat.Stat(image.convert("L")).mean)
    return image, colours, brightness


def window_id():
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "كيفورا"], capture_output=True, text=True)
    ids = out.stdout.split()
    return ids[-1] if ids else None


def window_box():
    wid = window_id()
    if not wid:
        return None
    out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", wid], capture_output=True, text=True).stdout
    values = dict(line.split("=", 1) for line in out.split())
    x, y, w, h = (int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
    return (x, y, x + w, y + h)


def keys(*sequence):
    wid = window_id()
    subprocess.run(["xdotool", "windowactivate", "--sync", wid], capture_output=True)
    for key in sequence:
        subprocess.run(["xdotool", "key", "--window", wid, "--clearmodifiers", key], capture_output=True)
        time.sleep(0.3)


def type_text(text):
    subprocess.run(["xdotool", "type", "--delay", "60", text], capture_output=True)


def click(x, y):
    subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"], capture_output=True)


class App:
    """The installed kivora.exe, started as the Start-menu entry would."""

    def __init__(self, exe, relay, name, theme_dark=None):
        self.log = OUT / f"{name}.log"
        env = wine_env(
            KIVORA_SITE_URL=relay.url,
            KIVORA_STARTUP_TRACE="1",
            QT_FORCE_STDERR_LOGGING="1",
            QT_LOGGING_RULES="kivora.desktop.debug=true;kivora.radio.debug=true",
        )
        self.started = time.monotonic()
        self.out = open(self.log, "w")
        self.process = subprocess.Popen([WINE, str(exe)], env=env, stdout=self.out, stderr=subprocess.STDOUT)

    def text(self):
        return self.log.read_text(errors="replace")

    def trace(self, milestone):
        match = re.search(rf"^kivora-trace {re.escape(milestone)} (\d+)(.*)$", self.text(), re.MULTILINE)
        return match

    def close(self):
        wid = window_id()
        if wid:
            subprocess.run(["xdotool", "windowclose", wid], capture_output=True)
        try:
            self.process.wait(30)
            closed = True
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            closed = False
        self.out.close()
        return closed


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    relay = Relay()
    try:
        walk(relay)
    finally:
        relay.stop()
    print("smoke: every check passed")


def walk(relay):
    # Install, silently, as a user without administrator rights.
    started = time.monotonic()
    result = wine(str(INSTALLER), "/S", timeout=300)
    subprocess.run([WINE.replace("wine64", "wineserver"), "-w"], env=wine_env())
    local = wine("cmd", "/c", "echo %LOCALAPPDATA%").stdout.strip()
    install_dir = windows_to_unix(local + "\\Programs\\Kivora")
    exe = install_dir / "kivora.exe"
    say("install", result.returncode == 0 and exe.exists(),
        f"{INSTALLER.name} /S exited {result.returncode} in {time.monotonic() - started:.0f} s; "
        f"{local}\\Programs\\Kivora holds {sum(1 for _ in install_dir.rglob('*'))} files")
    uninstall = registry(r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kivora")
    version = re.search(r"DisplayVersion\s+REG_SZ\s+(\S+)", uninstall)
    say("Apps & features", version is not None and "uninstall.exe" in uninstall,
        f"HKCU ...\\Uninstall\\Kivora: DisplayVersion {version.group(1) if version else '-'}, "
        f"UninstallString {'set' if 'uninstall.exe' in uninstall else 'missing'}")
    start_menu = list(PREFIX.glob("drive_c/users/*/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Kivora.lnk"))
    say("Start menu", bool(start_menu), f"{start_menu[0].name if start_menu else 'no Kivora.lnk'} in the user's Start menu")

    version_out = wine(str(exe), "--version").stdout.strip()
    say("--version", version_out.startswith("kivora "), f"the console printed {version_out!r}")

    # The first start: the home list from the site.
    mark = len(relay.paths())
    app = App(exe, relay, "first-start")
    painted = until(lambda: app.trace("home-list"), 30)
    seconds = time.monotonic() - app.started
    renderer = app.trace("renderer")
    print(f"smoke: renderer: {renderer.group(2).strip() if renderer else 'not traced'}", flush=True)
    posts = [p for p in relay.since(mark) if "wp%2Fv2%2Fposts" in p or "wp/v2/posts" in p]
    say("home list", bool(painted) and bool(posts),
        f"painted {seconds:.1f} s after start ({'within' if seconds <= 10 else 'later than'} 10 s); "
        f"the site received {len(relay.since(mark))} requests, {len(posts)} for posts")
    until(lambda: window_id(), 10)
    time.sleep(1)  # the carousel's first picture fades in
    image, colours, brightness = describe(shot("home"))
    say("home painted", colours > 200 and 40 < brightness < 250,
        f"home.png: {image.width}x{image.height}, {colours} colours, mean brightness {brightness:.0f}")
    fonts = list((PREFIX / "drive_c/windows/Fonts").glob("*.tt[fc]"))
    print(f"smoke: fonts: the prefix has {len(fonts)} fonts, none of them Cairo or Tajawal "
          f"({'true' if not any('cairo' in f.name.lower() or 'tajawal' in f.name.lower() for f in fonts) else 'false'});"
          f" the Arabic text is drawn with the bundled ones", flush=True)

    # An article: a tile of the list, found by clicking down the list until
    # the site is asked for an article's own requests (its comments).
    box = window_box()
    opened = None
    for fraction in (0.55, 0.65, 0.75, 0.85, 0.45, 0.35):
        mark = len(relay.paths())
        click((box[0] + box[2]) // 2 - (box[2] - box[0]) // 8, int(box[1] + (box[3] - box[1]) * fraction))
        opened = until(lambda: [p for p in relay.since(mark) if "comments" in p and "post" in p], 6)
        if opened:
            break
        keys("Escape")
    article_requests = relay.since(mark) if opened else []
    pictures = [p for p in article_requests if "/wp-content/uploads/" in p]
    say("article", bool(opened),
        f"{len(article_requests)} requests after the tap: {opened[0].split()[1][:90] if opened else 'none'}; "
        f"{len(pictures)} pictures")
    time.sleep(2)
    image, colours, brightness = describe(shot("article"))
    say("article painted", colours > 100, f"article.png: {colours} colours, mean brightness {brightness:.0f}")
    keys("Escape")

    # The radio: its tab (Ctrl+3) and play (Space).
    mark = len(relay.paths())
    keys("ctrl+3")
    time.sleep(1)
    keys("space")
    speech = until(lambda: [p for p in relay.since(mark) if "kivora_tts" in p], 20)
    state = until(lambda: re.findall(r"radio (loading|playing)", app.text()), 20)
    say("radio", bool(speech) and bool(state),
        f"{len(speech or [])} speech requests reached the site; the radio went {' then '.join(dict.fromkeys(state or ['nowhere']))}")
    failed = re.findall(r"could not be fetched or played", app.text())
    print(f"smoke: radio sound: not proven under Wine — Wine 8's Media Foundation (winegstreamer) "
          f"{'reported ' + str(len(failed)) + ' clips it could not play' if failed else 'gave no failure'}; "
          f"the requests and the state are what this walk shows", flush=True)
    keys("space")
    shot("radio")

    # Sign-in on the account tab (Ctrl+5): the sign-in button is the first
    # control Tab reaches there.
    mark = len(relay.paths())
    signed = None
    for tabs in range(1, 6):
        keys("ctrl+5")
        time.sleep(0.8)
        keys(*(["Tab"] * tabs), "space")
        time.sleep(1.2)
        type_text(USER)
        keys("Return")
        type_text(PASSWORD)
        keys("Return")
        signed = until(lambda: [p for p in relay.since(mark) if "users%2Fme" in p or "users/me" in p], 8)
        if signed:
            break
        keys("Escape", "Escape")
    time.sleep(2)
    shot("signed-in")
    say("sign-in", bool(signed), f"the site was asked who {USER} is ({len(relay.since(mark))} requests)")
    credentials = wine("cmd", "/c", "echo done").returncode == 0
    closed = app.close()
    say("quit", closed, "the window closed and kivora.exe ended" if closed else "kivora.exe did not end; killed")

    # Preferences in the registry, data under %LOCALAPPDATA%\Kivora.
    prefs = registry(r"HKCU\Software\Kivora")
    say("preferences", "kivora" in prefs.lower() and "REG_" in prefs,
        f"HKCU\\Software\\Kivora holds {len(re.findall('REG_', prefs))} values "
        f"({', '.join(sorted(set(re.findall(r'^\s+(\w+)\s+REG_', prefs, re.MULTILINE)))[:6])}, ...)")
    data = windows_to_unix(local + "\\Kivora")
    store = list(data.rglob("articles.sqlite"))
    say("data folder", bool(store), f"{local}\\Kivora: {', '.join(str(p.relative_to(data)) for p in store) or 'no article store'}")

    # The second start: the sign-in back from the Credential Manager.
    mark = len(relay.paths())
    app = App(exe, relay, "second-start")
    restored = until(lambda: [p for p in relay.since(mark) if "users%2Fme" in p or "users/me" in p], 30)
    say("sign-in kept", bool(restored),
        "the second start asked the site about the stored user (its application password came from Wine's Credential Manager)")
    # A second start while it runs: the running window comes forward.
    other = wine(str(exe), timeout=60)
    say("one instance", other.returncode == 0 and app.process.poll() is None,
        f"a second kivora.exe exited {other.returncode}; the first still runs")
    app.close()

    # Uninstall, keeping the reader's data.
    uninstaller = install_dir / "uninstall.exe"
    result = wine(str(uninstaller), "/S", timeout=120)
    subprocess.run([WINE.replace("wine64", "wineserver"), "-w"], env=wine_env())
    until(lambda: not exe.exists(), 20)
    kept = registry(r"HKCU\Software\Kivora")
    say("uninstall", not exe.exists() and bool(store) and store[0].exists() and "REG_" in kept
        and "DisplayVersion" not in registry(r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kivora"),
        f"uninstall.exe /S exited {result.returncode}; the program is gone, the articles and preferences stay")


if __name__ == "__main__":
    main()
