#!/usr/bin/python3
"""The typical road through the real app, in a real window, against the local
site: every step through the accessibility tree and real input, with a
screenshot at each stop.

    walk.py APP_BINARY SCREENSHOT_DIR

(SCREENSHOT_DIR is $KIVORA_SCREENSHOTS/walk when that is set.)

Needs KIVORA_SITE_URL and the demo users' environment (scripts/site env). The
walk brings its own display, session bus and empty keyring, so that it starts
like a first launch on a new machine.
"""

import base64
import html
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from kivora_ui import App, UiError, _extents as extents  # noqa: E402

BINARY = sys.argv[1]
SHOTS = sys.argv[2]
if os.environ.get("KIVORA_SCREENSHOTS"):
    SHOTS = os.path.join(os.environ["KIVORA_SCREENSHOTS"], "walk")
SITE = os.environ["KIVORA_SITE_URL"]
AUTHOR = os.environ["KIVORA_DEMO_AUTHOR_USER"], os.environ["KIVORA_DEMO_AUTHOR_PASSWORD"]
ADMIN = os.environ["KIVORA_DEMO_ADMIN_USER"], os.environ["KIVORA_DEMO_ADMIN_PASSWORD"]
STAMP = time.strftime("%H%M%S")
NEW_TITLE = f"مقال تجريبي من جولة الاختبار {STAMP}"
NEW_BODY = "هذا نص مقال كتبته جولة الاختبار الآلية للتحقق من النشر من التطبيق."
COMMENT = f"تعليق من جولة الاختبار {STAMP}"


def rest(method, route, body=None, auth=None, query=""):
    url = f"{SITE}/?rest_route={route}{query}"
    data = json.dumps(body).encode() if body is not None else None
    req = urllib.request.Request(url, data=data, method=method)
    req.add_header("Content-Type", "application/json")
    if auth:
        req.add_header("Authorization", "Basic " + base64.b64encode(f"{auth[0]}:{auth[1]}".encode()).decode())
    with urllib.request.urlopen(req, timeout=30) as r:
        return json.load(r)


MIDDLE = (500, 420)  # a point over the page's list, clear of the rail


def clean_up():
    """Removes what the walk wrote on the site, so later tests see the
    seeded content."""
    login = rest("POST", "/kivora/v1/login", {"username": ADMIN[0], "password": ADMIN[1]})
    auth = (ADMIN[0], login["app_password"])
    for post in rest("GET", "/wp/v2/posts", auth=auth,
                     query="&per_page=50&status=publish,draft,pending&_fields=id,title&context=edit"):
        if post["title"]["raw"] == NEW_TITLE:
            rest("DELETE", f"/wp/v2/posts/{post['id']}", auth=auth, query="&force=true")
    for comment in rest("GET", "/wp/v2/comments", auth=auth,
                        query="&per_page=100&status=all&_fields=id,content&context=edit"):
        if comment["content"]["raw"] == COMMENT:
            rest("DELETE", f"/wp/v2/comments/{comment['id']}", auth=auth, query="&force=true")


class Walk:
    def __init__(self):
        self.env = dict(os.environ)
        self.env["QT_LOGGING_RULES"] = "qt.multimedia.*=false"
        self.stop = 0
        self.app = None

    def launch(self):
        self.app = App(BINARY, self.env, os.path.join(SHOTS, f"app-{self.stop}.log")).launch()
        self.app.root()
        self.app.window_id()

    def shot(self, name):
        self.stop += 1
        path = os.path.join(SHOTS, f"{self.stop:02d}-{name}.png")
        time.sleep(0.5)
        self.app.screenshot(path)
        print(f"stop {self.stop}: {name}", flush=True)

    def tab(self, name):
        self.app.click(self.app.rail_tab(name))

    def run(self):
        # The first five go to the featured rows; the latest list starts at the sixth.
        latest = rest("GET", "/wp/v2/posts", query="&per_page=6&_fields=id,title")
        newest_title = html.unescape(latest[0]["title"]["rendered"])
        sixth_title = html.unescape(latest[5]["title"]["rendered"])
        a = None

        # Launch: the newest article is breaking news, the latest list is shown.
        self.launch()
        a = self.app
        banner = a.find(name="خبر عاجل: " + newest_title, role="push button", timeout=60)
        self.shot("home")
        a.find_scrolling(MIDDLE, name="أحدث الأخبار", role="label")
        a.find_scrolling(MIDDLE, name=sixth_title, role="push button")
        self.shot("home-latest")

        # Open the breaking article.
        a.wheel(MIDDLE, 4, 30)
        a.click_named(name=banner.name, role="push button")
        a.find(name="رجوع", role="push button")
        a.find(name=newest_title, role="label", timeout=30)
        self.shot("article")

        # React: the trigger offers the reactions, one is picked and shown.
        trigger = a.find_scrolling(MIDDLE, name="أعجبني", role="push button")
        a.click(trigger)
        a.click_named(name="أحب", role="push button")
        a.wait_until(lambda: a.exists(name="أحب", role="push button")
                     and not a.exists(name="مضحك", role="push button"), "the reaction to show")
        self.shot("reacted")

        # A guest comment, shown in the list once posted.
        a.click(a.find_scrolling(MIDDLE, name="الاسم", role="text"))
        a.type_text("زائر الجولة")
        a.click(a.find_scrolling(MIDDLE, name="أضف تعليقًا…", role="text"))
        a.type_text(COMMENT)
        a.click_named(name="نشر", role="push button")
        a.find_scrolling(MIDDLE, contains=COMMENT, role="list item", tries=10)
        self.shot("commented")

        # Back to the tabs.
        a.click_named(name="رجوع", role="push button")
        a.wait_until(lambda: not a.exists(name="رجوع", role="push button"), "the article to close")

        # The radio from its card on the home tab: it plays the home's
        # programme (the radio tab, loaded meanwhile, does not replace it),
        # the mini bar shows, and it reads on through the first article's
        # segments to the second article.
        a.click(a.find_scrolling(MIDDLE, name="تشغيل", role="push button"))
        close = a.find(name="إيقاف الراديو", role="push button", timeout=60)
        a.find(name="إيقاف مؤقت", role="push button", timeout=60)
        a.find(name="أخبار اليوم", role="label")
        # The mini bar took the window's foot, where the card's last line
        # may now be: scrolled into sight above the bar.
        bar_top = extents(close)[1] - 6
        counter = dict(contains="العنوان 1 من", role="label", where=lambda e: e[1] + e[3] <= bar_top)
        a.find_scrolling(MIDDLE, **counter)
        self.shot("radio-playing")
        a.find(contains="العنوان 2 من", role="label", timeout=180, where=counter["where"])
        self.shot("radio-advanced")
        a.click_named(name="إيقاف الراديو", role="push button")
        a.wait_until(lambda: not a.exists(name="إيقاف الراديو", role="push button"), "the mini bar to go")
        self.shot("radio-stopped")

        # Sections, then a section's feed.
        self.tab("الأقسام")
        tile = a.find(contains="مقال", role="push button", timeout=30)
        a.click(tile)
        a.find(name="رجوع", role="push button")
        self.shot("section-feed")
        a.click_named(name="رجوع", role="push button")

        # Search for a word and open a result.
        self.tab("بحث")
        a.click_named(role="text")
        a.type_text("الزيتون")
        a.key("Return")
        a.find(contains="نتيجة", timeout=30)
        self.shot("search-results")
        result = a.find(contains="الزيتون", role="push button", timeout=30)
        a.click(result)
        a.find(name="رجوع", role="push button")
        self.shot("search-article")
        a.click_named(name="رجوع", role="push button")

        # Sign in as the author.
        self.tab("حسابي")
        a.click_named(name="دخول", role="push button")
        a.click_named(contains="اسم المستخدم", role="text")
        a.type_text(AUTHOR[0])
        a.click_named(role="password text")
        a.type_text(AUTHOR[1])
        a.key("Return")
        a.find(contains="@" + AUTHOR[0], timeout=60)
        self.shot("signed-in")

        # Write and publish an article, which opens.
        a.click_named(name="كتابة مقال", role="push button")
        a.click_named(contains="عنوان المقال", role="text")
        a.type_text(NEW_TITLE)
        a.click_named(contains="نص المقال", role="text")
        a.type_text(NEW_BODY)
        a.click_named(name="نشر", role="push button")
        a.find(name=NEW_TITLE, role="label", timeout=60)
        self.shot("published")
        a.click_named(name="رجوع", role="push button")

        # Sign out; dark theme; restart.
        self.tab("حسابي")
        a.click_named(name="تسجيل الخروج", role="push button")
        a.find(name="دخول", role="push button", timeout=30)
        a.click_named(name="داكن", role="radio button")
        self.shot("dark")
        a.quit()

        self.launch()
        a = self.app
        self.tab("حسابي")
        a.find(name="دخول", role="push button", timeout=60)
        # Still dark: the page behind the tabs is dark.
        path = os.path.join(SHOTS, "restart-check.png")
        a.screenshot(path)
        from PIL import Image
        img = Image.open(path).convert("L")
        if img.getpixel((img.width // 2, img.height - 5)) > 100:
            raise UiError("the theme is not dark after a restart")
        self.shot("restarted-dark-signed-out")
        a.quit()


def own_display():
    """A display of the walk's own: window tests running beside it must not
    take its pointer or keyboard."""
    n = 140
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


def in_fresh_session():
    """Runs the walk again inside a new session bus, with an empty home and a
    new unlocked keyring: no preferences, caches or credentials from before."""
    home = tempfile.mkdtemp(prefix="kivora-walk-")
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


def main():
    if "KIVORA_WALK_SESSION" not in os.environ:
        sys.exit(in_fresh_session())
    shutil.rmtree(SHOTS, ignore_errors=True)
    os.makedirs(SHOTS)
    xvfb = own_display()
    walk = Walk()
    try:
        walk.run()
    except Exception:
        if walk.app and walk.app.proc:
            walk.shot("failure")
            walk.app.dump(os.path.join(SHOTS, "failure-tree.txt"))
        raise
    finally:
        if walk.app:
            walk.app.quit()
        clean_up()
        xvfb.terminate()
    print("the walk reached its end")


if __name__ == "__main__":
    main()
