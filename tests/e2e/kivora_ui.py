"""Drives the real app in a real window: finds controls through the
accessibility tree (AT-SPI), acts with real input (xdotool) and takes
screenshots of the display. Shared by the end-to-end walk and the
side-by-side benchmark.

Needs a display (DISPLAY), a D-Bus session with the accessibility bus, and
Debian's python3-pyatspi, xdotool and python3-pil.
"""

import base64
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.request

import pyatspi
from PIL import ImageGrab

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


class UiError(AssertionError):
    pass


def _showing(acc):
    try:
        return acc.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def _extents(acc):
    try:
        e = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return (e.x, e.y, e.width, e.height)
    except Exception:
        return None


class App:
    """One run of the app, from launch to quit."""

    def __init__(self, binary, env, log_path):
        self.binary = binary
        self.env = dict(env)
        self.env.setdefault("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1")
        self.env.setdefault("QT_ACCESSIBILITY", "1")
        self.log_path = log_path
        self.proc = None
        self._window = None
        self.started_ms = None
        self.trace = {}

    # -- process -----------------------------------------------------------

    def launch(self):
        self.log = open(self.log_path, "w")
        self.started_ms = time.monotonic() * 1000.0
        self.proc = subprocess.Popen([self.binary], env=self.env, stdout=self.log,
                                     stderr=subprocess.STDOUT, start_new_session=True)
        return self

    def quit(self, timeout=10):
        if not self.proc:
            return
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(timeout)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.log.close()
        self.proc = None

    def read_trace(self):
        """Start-up milestones printed with KIVORA_STARTUP_TRACE set."""
        self.log.flush()
        with open(self.log_path, encoding="utf-8", errors="replace") as f:
            for line in f:
                parts = line.split()
                if len(parts) == 3 and parts[0] == "kivora-trace":
                    self.trace.setdefault(parts[1], float(parts[2]) - self.started_ms)
        return self.trace

    def wait_trace(self, name, timeout=60):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if name in self.read_trace():
                return self.trace[name]
            if self.proc.poll() is not None:
                raise UiError(f"the app exited ({self.proc.returncode}) before {name}")
            time.sleep(0.02)
        raise UiError(f"no {name} within {timeout} s")

    def status(self, field):
        with open(f"/proc/{self.proc.pid}/status") as f:
            for line in f:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
        return 0

    def cpu_seconds(self):
        with open(f"/proc/{self.proc.pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        ticks = os.sysconf("SC_CLK_TCK")
        return (int(fields[11]) + int(fields[12])) / ticks

    def window_id(self, timeout=30):
        # Kept once found: a minimised window is no longer "visible" to search.
        if self._window:
            return self._window
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.proc.pid)],
                                 capture_output=True, text=True).stdout.split()
            if out:
                self._window = out[-1]
                return self._window
            time.sleep(0.1)
        raise UiError("no window")

    # -- accessibility tree ------------------------------------------------

    def root(self, timeout=30):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            desktop = pyatspi.Registry.getDesktop(0)
            for app in desktop:
                try:
                    if app is not None and app.get_process_id() == self.proc.pid:
                        return app
                except Exception:
                    continue
            time.sleep(0.2)
        raise UiError("the app never appeared on the accessibility bus")

    def tree(self, showing=True):
        """Every node under the app with its depth, depth first; hidden
        branches are skipped unless `showing` is false."""
        def walk(acc, depth):
            if acc is None or depth > 60:
                return
            if showing and depth > 2 and not _showing(acc):
                return
            try:
                children = list(acc)
            except Exception:
                return
            yield acc, depth
            for child in children:
                yield from walk(child, depth + 1)

        yield from walk(self.root(), 0)

    def nodes(self, predicate, showing=True):
        found = []
        for acc, _ in self.tree(showing):
            try:
                if predicate(acc):
                    found.append(acc)
            except Exception:
                continue
        return found

    def find(self, name=None, role=None, contains=None, timeout=20, index=0, where=None):
        """The first showing node with that role and name (or name part), and
        whose extents (x, y, width, height) pass `where` when given."""
        def matches(acc):
            if role is not None and acc.getRoleName() != role:
                return False
            text = acc.name or ""
            if name is not None and text != name:
                return False
            if contains is not None and contains not in text:
                return False
            return True

        deadline = time.monotonic() + timeout
        while True:
            hits = [n for n in self.nodes(matches)
                    if _extents(n) and _extents(n)[2] > 0 and (where is None or where(_extents(n)))]
            if len(hits) > index:
                return hits[index]
            if time.monotonic() > deadline:
                raise UiError(f"not found: role={role} name={name!r} contains={contains!r}")
            time.sleep(0.3)

    def find_scrolling(self, at, tries=25, step=3, **kw):
        """Like find, scrolling the list under point `at` down with the wheel
        until the node is on screen: off-screen rows are not showing. A node
        that slides sideways by itself (the news ticker carries the same
        titles as the rows) is passed over for the next one that matches."""
        frame = _extents(self.root()[0])
        for _ in range(tries):
            gliding = False
            for index in range(8):
                try:
                    node = self.find(timeout=1 if index == 0 else 0, index=index, **kw)
                except UiError:
                    break
                # Still (the list may still be gliding from the wheel), with
                # its middle inside the window, clear of a pinned app bar.
                x, y, w, h = _extents(node)
                time.sleep(0.3)
                now = _extents(node)
                if now != (x, y, w, h):
                    if now[1] != y:
                        gliding = True
                    continue
                if frame[1] + 64 <= y + h // 2 <= frame[1] + frame[3] - 4:
                    return node
            if not gliding:
                self.wheel(at, 5, step)
        raise UiError(f"not found by scrolling: {kw}")

    def wait_until(self, condition, what, timeout=30):
        deadline = time.monotonic() + timeout
        while not condition():
            if time.monotonic() > deadline:
                raise UiError(f"waited in vain for {what}")
            time.sleep(0.3)

    def exists(self, **kw):
        try:
            self.find(timeout=0, **kw)
            return True
        except UiError:
            return False

    # -- real input ----------------------------------------------------------

    @staticmethod
    def _pointer_to(x, y):
        """Moves the pointer there and waits until it is there. xdotool's
        --sync waits for a motion, which never comes (it gives up after
        some 15 s) when the pointer already stands at the target."""
        out = subprocess.run(["xdotool", "getmouselocation", "--shell"], capture_output=True, text=True,
                             check=True).stdout
        at = dict(line.split("=", 1) for line in out.split() if "=" in line)
        if (int(at.get("X", -1)), int(at.get("Y", -1))) == (x, y):
            return
        subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y)], check=True)

    def click(self, node):
        x, y, w, h = _extents(node)
        self._pointer_to(x + w // 2, y + h // 2)
        subprocess.run(["xdotool", "click", "1"], check=True)
        time.sleep(0.3)

    def click_named(self, name=None, role=None, contains=None, timeout=20):
        node = self.find(name=name, role=role, contains=contains, timeout=timeout)
        self.click(node)
        return node

    def wheel(self, at, button=5, clicks=3):
        """Turns the wheel at a point: button 5 scrolls down, 4 up."""
        self._pointer_to(at[0], at[1])
        for _ in range(clicks):
            subprocess.run(["xdotool", "click", str(button)], check=True)
        time.sleep(0.4)

    def type_text(self, text):
        # Through the clipboard: xdotool cannot type every Arabic letter on a
        # keyboard map that has none.
        subprocess.run(["xclip", "-selection", "clipboard"], input=text.encode(), check=True)
        subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+v"], check=True)
        time.sleep(0.2)

    def key(self, *keys):
        subprocess.run(["xdotool", "key", "--clearmodifiers", *keys], check=True)
        time.sleep(0.3)

    def minimise(self):
        subprocess.run(["xdotool", "windowminimize", "--sync", self.window_id()], check=False)

    def restore(self):
        subprocess.run(["xdotool", "windowmap", "--sync", self.window_id()], check=False)

    def screenshot(self, path):
        """The app's window as the display shows it."""
        shot = ImageGrab.grab(xdisplay=os.environ["DISPLAY"])
        try:
            x, y, w, h = _extents(self.root()[0])
            shot = shot.crop((x, y, x + w, y + h))
        except Exception:
            pass
        shot.save(path)

    def dump(self, out=None):
        """The showing tree as indented lines of role and name, for writing
        and debugging walks."""
        lines = []
        for acc, depth in self.tree():
            try:
                lines.append("  " * depth + f"[{acc.getRoleName()}] {acc.name!r} {_extents(acc)}")
            except Exception:
                continue
        text = "\n".join(lines)
        if out:
            with open(out, "w", encoding="utf-8") as f:
                f.write(text)
        return text

    # -- the keyboard alone ---------------------------------------------------

    def take_keyboard(self):
        """Gives the window the keyboard, as a window manager does with a new
        window (the walks' display runs none)."""
        subprocess.run(["xdotool", "windowfocus", "--sync", self.window_id()], check=True)

    def focused(self):
        """The node that has the keyboard focus (the focused state), or None.
        Asked afresh: the states the accessibility library keeps are brought
        up to date only by events, which nothing here dispatches."""
        try:
            self.root().clear_cache()
        except Exception:
            pass
        # The focus scopes around the item are focused too: the deepest is it.
        found, deepest = None, -1
        for acc, depth in self.tree(showing=False):
            try:
                if depth > deepest and acc.getState().contains(pyatspi.STATE_FOCUSED):
                    found, deepest = acc, depth
            except Exception:
                continue
        return found

    def describe(self, node):
        if node is None:
            return "(nothing)"
        try:
            return f"[{node.getRoleName()}] {node.name!r} {_extents(node)}"
        except Exception:
            return "(gone)"

    def on_screen(self, node):
        """Whether the node shows, with its middle inside the window."""
        extents = _extents(node)
        frame = _extents(self.root()[0])
        if not extents or not frame or extents[2] <= 0 or extents[3] <= 0 or not _showing(node):
            return False
        x, y = extents[0] + extents[2] // 2, extents[1] + extents[3] // 2
        return frame[0] <= x < frame[0] + frame[2] and frame[1] <= y < frame[1] + frame[3]

    def wait_focus(self, matches, what, timeout=15):
        """The focused node once it passes `matches` (focus may move a moment
        after the key that moved it)."""
        deadline = time.monotonic() + timeout
        while True:
            node = self.focused()
            try:
                if node is not None and matches(node):
                    return node
            except Exception:
                pass
            if time.monotonic() > deadline:
                raise UiError(f"waited in vain for the focus on {what}; it is on {self.describe(node)}")
            time.sleep(0.2)

    def press_key(self, key, before=None, timeout=5):
        """Presses a key and, when `before` (the focused node) is given,
        waits until the focus has left it; returns the focused node."""
        self.key(key)
        if before is None:
            return self.focused()
        deadline = time.monotonic() + timeout
        while True:
            node = self.focused()
            if node is not None and node != before:
                return node
            if time.monotonic() > deadline:
                return node
            time.sleep(0.1)

    def tab_to(self, name=None, role=None, contains=None, limit=80, back=False):
        """Tabs (Shift+Tab when `back`) until the focus is on the node with
        that role and name; fails once it has gone round without finding it."""
        def matches(acc):
            text = acc.name or ""
            return ((role is None or acc.getRoleName() == role) and (name is None or text == name)
                    and (contains is None or contains in text))

        node = self.focused()
        if node is not None and matches(node):
            return node
        seen = []
        for _ in range(limit):
            node = self.press_key("shift+Tab" if back else "Tab", node)
            if node is not None and matches(node):
                return node
            seen.append(self.describe(node))
        raise UiError(f"Tab never reached role={role} name={name!r} contains={contains!r}; "
                      f"went by: {seen[-12:]}")

    def tab_cycle(self, limit=120):
        """Tabs from where the focus is until it comes round to a stop again:
        every stop once, as (node, description, named, on screen)."""
        stops = []
        node = self.focused()
        for _ in range(limit):
            node = self.press_key("Tab", node)
            if node is None:
                stops.append((None, "(nothing)", False, False))
                break
            if any(node == stop[0] for stop in stops):
                return stops
            # A list scrolls the item it reaches into view, perhaps animated.
            deadline = time.monotonic() + 3
            while not self.on_screen(node) and time.monotonic() < deadline:
                time.sleep(0.2)
            stops.append((node, self.describe(node), bool((node.name or "").strip()), self.on_screen(node)))
        return stops

    @staticmethod
    def inside(node, role, name, levels=20):
        """Whether the node sits in one with that role and name."""
        try:
            node = node.parent
            for _ in range(levels):
                if node is None:
                    return False
                if node.getRoleName() == role and node.name == name:
                    return True
                node = node.parent
        except Exception:
            pass
        return False

    def rail_tab(self, name, timeout=20):
        """A tab of the navigation (rail or bottom bar), not the page of
        the same name that it shows."""
        def is_tab(acc):
            return (acc.getRoleName() == "page tab" and acc.name == name
                    and self.inside(acc, "page tab list", "التنقل", 3))

        deadline = time.monotonic() + timeout
        while True:
            hits = [n for n in self.nodes(is_tab) if _extents(n) and _extents(n)[2] > 0]
            if hits:
                return hits[0]
            if time.monotonic() > deadline:
                raise UiError(f"no navigation tab {name!r}")
            time.sleep(0.3)

    def tab_into(self, list_name, limit=80):
        """Tabs until the focus is on an item of the named list."""
        node = self.focused()
        for _ in range(limit):
            if node is not None and self.inside(node, "list", list_name):
                return node
            node = self.press_key("Tab", node)
        raise UiError(f"Tab never reached the list {list_name!r}")


# -- what the end-to-end walks share --------------------------------------------


def site_rest(site, method, route, body=None, auth=None, query=""):
    """One call of the site's REST API (JSON in and out), as a user or not."""
    url = f"{site}/?rest_route={route}{query}"
    data = json.dumps(body).encode() if body is not None else None
    req = urllib.request.Request(url, data=data, method=method)
    req.add_header("Content-Type", "application/json")
    if auth:
        req.add_header("Authorization", "Basic " + base64.b64encode(f"{auth[0]}:{auth[1]}".encode()).decode())
    with urllib.request.urlopen(req, timeout=30) as r:
        return json.load(r)


def own_display(first):
    """A display of the walk's own, the first free one from `first`: window
    tests running beside it must not take its pointer or keyboard."""
    n = first
    while os.path.exists(f"/tmp/.X11-unix/X{n}") or os.path.exists(f"/tmp/.X{n}-lock"):
        n += 1
    xvfb = subprocess.Popen(["Xvfb", f":{n}", "-screen", "0", "1400x900x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.environ["DISPLAY"] = f":{n}"
    for _ in range(100):
        if subprocess.run(["xdpyinfo"], capture_output=True).returncode == 0:
            return xvfb
        time.sleep(0.1)
    raise UiError("Xvfb did not start")


def in_fresh_session(prefix):
    """Runs the walk again inside a new session bus, with an empty home and a
    new unlocked keyring: no preferences, caches or credentials from before."""
    home = tempfile.mkdtemp(prefix=prefix)
    runtime = os.path.join(home, "runtime")
    os.makedirs(runtime, mode=0o700)
    env = dict(os.environ)
    env.update({
        "KIVORA_WALK_SESSION": "1",
        "HOME": home,
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_CACHE_HOME": os.path.join(home, ".cache"),
        "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
        "XDG_RUNTIME_DIR": runtime,
    })
    inner = ("printf kivora-walk | gnome-keyring-daemon --unlock --components=secrets >/dev/null; "
             'exec "$0" "$@"')
    try:
        return subprocess.run(["dbus-run-session", "--", "bash", "-c", inner,
                               sys.executable, *sys.argv], env=env).returncode
    finally:
        shutil.rmtree(home, ignore_errors=True)


def walk_main(make_walk, shots, clean_up, prefix, first_display, done):
    """A walk's whole run: in a fresh session on a display of its own, a
    screenshot and the accessibility tree kept on failure, what it wrote on
    the site removed in any case."""
    if "KIVORA_WALK_SESSION" not in os.environ:
        sys.exit(in_fresh_session(prefix))
    shutil.rmtree(shots, ignore_errors=True)
    os.makedirs(shots)
    xvfb = own_display(first_display)
    walk = make_walk()
    try:
        walk.run()
    except Exception:
        if walk.app and walk.app.proc:
            walk.shot("failure")
            walk.app.dump(os.path.join(shots, "failure-tree.txt"))
        raise
    finally:
        if walk.app:
            walk.app.quit()
        clean_up()
        xvfb.terminate()
    print(done)
