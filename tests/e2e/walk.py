#!/usr/bin/python3
"""The typical road through the real app, in a real window, against the local
site: every step through the accessibility tree and real input, with a
screenshot at each stop.

    walk.py APP_BINARY SCREENSHOT_DIR

Needs DISPLAY, a session bus with an unlocked keyring, KIVORA_SITE_URL and the
demo users' environment (scripts/site env).
"""

import base64
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from kivora_ui import App, UiError  # noqa: E402

BINARY = sys.argv[1]
SHOTS = sys.argv[2]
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


def newest_post():
    return rest("GET", "/wp/v2/posts", query="&per_page=1&_fields=id,title,link")[0]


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
        self.home = tempfile.mkdtemp(prefix="kivora-walk-")
        self.env = dict(os.environ)
        # Empty preferences and caches; the keyring is the session's own.
        self.env.update({
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "QT_LOGGING_RULES": "qt.multimedia.*=false",
        })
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
        self.app.click_named(name=name, role="page tab")

    def run(self):
        newest = newest_post()
        newest_title = newest["title"]["rendered"]
        a = None

        # Launch: the newest article is breaking news, the latest list is shown.
        self.launch()
        a = self.app
        a.find(contains=newest_title, timeout=60)
        self.shot("home")

        # Open an article from the latest list.
        a.click_named(name=newest_title, role="push button", timeout=30)
        a.find(name="رجوع", role="push button")
        a.find(contains=newest_title, role="heading", timeout=30)
        self.shot("article")

        # React: open the reactions and pick the first one.
        a.click_named(contains="تفاعل", role="push button", timeout=30)
        a.click_named(name="إعجاب", role="push button")
        self.shot("reacted")

        # A guest comment.
        a.click_named(contains="الاسم", role="text")
        a.type_text("زائر الجولة")
        a.click_named(name="أضف تعليقًا…", role="text")
        a.type_text(COMMENT)
        a.click_named(name="نشر", role="push button")
        a.find(name="تم نشر تعليقك", timeout=30)
        self.shot("commented")

        # Back to the tabs.
        a.click_named(name="رجوع", role="push button")
        time.sleep(1)

        # The radio from its card on the home tab: it plays, the mini bar
        # shows, and a segment ends and the next begins.
        a.click_named(name="تشغيل", role="push button", timeout=30)
        a.find(name="إيقاف الراديو", role="push button", timeout=60)
        self.shot("radio-playing")
        counter = a.find(contains="/", role="label", timeout=30).name
        deadline = time.monotonic() + 90
        while a.find(contains="/", role="label").name == counter:
            if time.monotonic() > deadline:
                raise UiError("the radio did not move on to the next segment")
            time.sleep(1)
        self.shot("radio-advanced")
        a.click_named(name="إيقاف الراديو", role="push button")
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
        a.click_named(contains="كلمة المرور", role="password text")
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
        a.find(contains=NEW_TITLE, role="heading", timeout=60)
        self.shot("published")
        a.click_named(name="رجوع", role="push button")

        # Sign out; dark theme; restart.
        self.tab("حسابي")
        a.click_named(name="تسجيل الخروج", role="push button")
        a.find(name="دخول", role="push button", timeout=30)
        a.click_named(name="داكن", role="push button")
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


def main():
    os.makedirs(SHOTS, exist_ok=True)
    walk = Walk()
    try:
        walk.run()
    except Exception:
        if walk.app and walk.app.proc:
            walk.shot("failure")
        raise
    finally:
        if walk.app:
            walk.app.quit()
        clean_up()
        shutil.rmtree(walk.home, ignore_errors=True)
    print("the walk reached its end")


if __name__ == "__main__":
    main()
