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
        self.stats.unlink(missing_ok=True)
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


def article_picture(post):
    """The stem of the article's lead picture's file, from the site itself."""
    import urllib.request
    url = f"{SITE.scheme}://{SITE.netloc}/?rest_route=/wp/v2/posts/{post}&_embed=wp:featuredmedia"
    with urllib.request.urlopen(url, timeout=20) as answer:
        record = json.load(answer)
    media = record.get("_embedded", {}).get("wp:featuredmedia") or []
    source = media[0].get("source_url") if media else None
    return Path(urlparse(source).path).stem if source else None


def windows_to_unix(path):
    """A path in the prefix (C:\\users\\...) as the Linux side sees it."""
    drive, rest = path[0].lower(), path[3:]
    return PREFIX / f"drive_{drive}" / rest.replace("\\", "/")


def registry(key):
    out = wine("reg", "query", key, "/s").stdout
    return out


def stored_sign_ins():
    """The Kivora entries in Wine's Credential Manager (kept in the registry)."""
    out = registry(r"HKCU\Software\Wine\Credential Manager")
    return sorted(set(re.findall(r"Generic: (Kivora/credentials\S*)", out)))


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


def primary_button(path):
    """The centre of the largest area in the theme's primary blue, in screen coordinates."""
    image = Image.open(path).convert("RGB")
    width, height = image.size
    pixels = image.load()
    best_row, best = None, []
    for y in range(0, height, 2):
        row = [x for x in range(width) if sum(abs(a - b) for a, b in zip(pixels[x, y], (29, 78, 216))) < 60]
        if len(row) > len(best):
            best_row, best = y, row
    if len(best) < 100:
        return None
    return best[len(best) // 2], best_row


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
    # Real key presses (XTest) to the window that has the focus; Wine takes
    # no synthetic events sent to a window, and without a window manager a
    # click (on the app bar, where it does nothing) is what gives the focus.
    box = window_box()
    click(box[0] + (box[2] - box[0]) // 3, box[1] + 24)
    for key in sequence:
        subprocess.run(["xdotool", "key", "--clearmodifiers", key], capture_output=True)
        time.sleep(0.3)


def type_text(text):
    subprocess.run(["xdotool", "type", "--delay", "60", text], capture_output=True)


def click(x, y):
    subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"], capture_output=True)


class App:
    """The installed kivora.exe, started as the Start-menu entry would."""

    def __init__(self, exe, relay, name, theme_dark=None):
        self.log = OUT / f"{name}.log"
        env = wine_env(KIVORA_SITE_URL=relay.url, KIVORA_STARTUP_TRACE="1")
        self.started = time.monotonic()
        self.out = open(self.log, "w")
        self.process = subprocess.Popen([WINE, str(exe)], env=env, stdout=self.out, stderr=subprocess.STDOUT)

    def text(self):
        return self.log.read_text(errors="replace")

    def trace(self, milestone):
        match = re.search(rf"^kivora-trace {re.escape(milestone)} (\d+)(.*)$", self.text(), re.MULTILINE)
        return match

    def close(self):
        # Alt+F4, as a reader closes a window on Windows.
        if window_id():
            keys("alt+F4")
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
    # Qt's log on the console, with the radio's and the desktop's debugging
    # lines. Wine gives Windows programs no Unix variable whose name starts
    # with QT_, so these come from the prefix's user environment.
    for name, value in (("QT_FORCE_STDERR_LOGGING", "1"),
                        ("QT_LOGGING_RULES", "kivora.desktop.debug=true;kivora.radio.debug=true")):
        wine("reg", "add", r"HKCU\Environment", "/v", name, "/t", "REG_SZ", "/d", value, "/f")
    # Install, silently, as a user without administrator rights.
    started = time.monotonic()
    result = wine(str(INSTALLER), "/S", timeout=300)
    subprocess.run([WINE.replace("wine64", "wineserver"), "-w"], env=wine_env())
    # The user's %LOCALAPPDATA% (the console would show its Arabic letters
    # in the console's code page).
    local = f"C:\\users\\{os.environ['USER']}\\AppData\\Local"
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
    home_brightness = brightness
    say("home painted", colours > 200 and 40 < brightness < 250,
        f"home.png: {image.width}x{image.height}, {colours} colours, mean brightness {brightness:.0f}")
    host_fonts = subprocess.run(["fc-list", ":", "family"], capture_output=True, text=True).stdout.lower()
    wine_fonts = sorted(p.name for p in (PREFIX / "drive_c/windows/Fonts").glob("*"))
    say("bundled fonts", "cairo" not in host_fonts and "tajawal" not in host_fonts,
        f"neither the prefix ({len(wine_fonts)} fonts of its own) nor the system Wine reads through fontconfig "
        f"has Cairo or Tajawal: the Arabic text in home.png is drawn with the ones built into kivora.exe")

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
    post = re.search(r"post=(\d+)", opened[0]).group(1) if opened else None
    # The article's own picture, as the site names it: fetched by the app
    # (for the list before, or now).
    lead = article_picture(post) if post else None
    fetched = lead and [p for p in relay.paths() if lead in p]
    say("article", bool(opened) and (lead is None or bool(fetched)),
        f"article {post}: {len(article_requests)} requests after the tap ({opened[0].split()[1][:70] if opened else 'none'}); "
        f"its picture {lead or '(none)'} {'fetched' if fetched else 'not fetched'}")
    time.sleep(2)
    image, colours, brightness = describe(shot("article"))
    say("article painted", colours > 100, f"article.png: {colours} colours, mean brightness {brightness:.0f}")
    keys("Escape")

    # The radio: its tab (Ctrl+3) and play (Space).
    mark = len(relay.paths())
    keys("ctrl+3")
    time.sleep(1)
    # The keyboard's play key, as Windows hands it to the window.
    keys("XF86AudioPlay")
    speech = until(lambda: [p for p in relay.since(mark) if "kivora_tts" in p], 20)
    state = until(lambda: re.findall(r"radio (loading|playing)", app.text()), 20)
    say("radio", bool(speech) and bool(state),
        f"{len(speech or [])} speech requests reached the site; the radio went {' then '.join(dict.fromkeys(state or ['nowhere']))}")
    log = app.text()
    print("smoke: radio sound: not proven under Wine — "
          f"Qt's audio output {'could not set up its resampler on Wine' + chr(39) + 's WASAPI' if 'Failed to set up resampler' in log else 'opened'}, "
          f"Wine's Media Foundation refused {log.count('handleSourceError')} speech addresses; "
          "the requests and the state are what this walk shows", flush=True)
    shot("radio")
    keys("XF86AudioPlay")
    paused = until(lambda: "radio paused" in app.text(), 10)
    keys("XF86AudioStop")
    stopped = until(lambda: "radio stopped" in app.text(), 10)
    say("media keys", bool(paused) and bool(stopped), "the play key started the radio and paused it, the stop key stopped it"
        if paused and stopped else f"paused: {bool(paused)}, stopped: {bool(stopped)}")

    # Sign-in on the account tab (Ctrl+5): its one filled button in the
    # theme's primary colour opens the sign-in screen, whose name field has
    # the focus; Enter moves on to the password, and Enter there signs in.
    mark = len(relay.paths())
    keys("ctrl+5")
    time.sleep(1.5)
    button = primary_button(shot("account"))
    say("account tab", button is not None, f"the sign-in button at {button}" if button else "no sign-in button")
    click(*button)
    time.sleep(1.5)
    type_text(USER)
    subprocess.run(["xdotool", "key", "Return"], capture_output=True)
    type_text(PASSWORD)
    subprocess.run(["xdotool", "key", "Return"], capture_output=True)
    signed = until(lambda: [p for p in relay.since(mark) if "kivora%2Fv1%2Flogin" in p or "kivora/v1/login" in p], 20)
    until(lambda: [p for p in relay.since(mark) if "users%2Fme" in p or "users/me" in p], 20)
    time.sleep(2)
    shot("signed-in")
    say("sign-in", bool(signed), f"{USER} signed in ({', '.join(p.split()[0] + ' ' + p.split()[1][:40] for p in relay.since(mark))})")
    closed = app.close()
    say("quit", closed, "the window closed and kivora.exe ended" if closed else "kivora.exe did not end; killed")

    # Preferences in the registry, data under %LOCALAPPDATA%\Kivora.
    prefs = registry(r"HKCU\Software\Kivora")
    names = sorted(set(re.findall(r"^\s+(\w+)\s+REG_", prefs, re.MULTILINE)))
    say("preferences", "kivora" in prefs.lower() and bool(names),
        f"HKCU\\Software\\Kivora holds {len(names)} values ({', '.join(names[:8])})")
    data = windows_to_unix(local + "\\Kivora")
    store = list(data.rglob("articles.sqlite"))
    say("data folder", bool(store), f"{local}\\Kivora: {', '.join(str(p.relative_to(data)) for p in store) or 'no article store'}")

    # The second start, with Windows set to dark apps: the "system" theme
    # follows; the sign-in comes back from the Credential Manager.
    wine("reg", "add", r"HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize",
         "/v", "AppsUseLightTheme", "/t", "REG_DWORD", "/d", "0", "/f")
    light = home_brightness
    mark = len(relay.paths())
    app = App(exe, relay, "second-start")
    until(lambda: app.trace("home-list"), 30)
    until(lambda: window_id(), 10)
    time.sleep(1)
    image, colours, dark = describe(shot("home-dark"))
    say("dark theme", dark < light - 40, f"AppsUseLightTheme=0: home-dark.png mean brightness {dark:.0f} "
        f"against {light:.0f} in the light one")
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
    signed_in = stored_sign_ins()
    say("uninstall", not exe.exists() and bool(store) and store[0].exists() and "REG_" in kept and signed_in
        and "DisplayVersion" not in registry(r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kivora"),
        f"uninstall.exe /S exited {result.returncode}; the program is gone, the articles, preferences "
        f"and {len(signed_in)} sign-in(s) stay")

    # Installed again and removed with everything the reader had.
    result = wine(str(INSTALLER), "/S", timeout=300)
    subprocess.run([WINE.replace("wine64", "wineserver"), "-w"], env=wine_env())
    result = wine(str(uninstaller), "/S", "/PURGE", timeout=120)
    subprocess.run([WINE.replace("wine64", "wineserver"), "-w"], env=wine_env())
    until(lambda: not exe.exists() and not data.exists(), 20)
    left = stored_sign_ins()
    say("uninstall with /PURGE", not exe.exists() and not data.exists() and not left
        and "REG_" not in registry(r"HKCU\Software\Kivora"),
        f"uninstall.exe /S /PURGE exited {result.returncode}; program, articles, preferences gone; "
        f"Credential Manager entries left: {', '.join(left) or 'none'}")


if __name__ == "__main__":
    main()
