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

import html
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from kivora_ui import App, UiError, _extents as extents, site_rest, walk_main  # noqa: E402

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
    return site_rest(SITE, method, route, body, auth, query)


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


def main():
    walk_main(Walk, SHOTS, clean_up, "kivora-walk-", 140, "the walk reached its end")


if __name__ == "__main__":
    main()
