#!/usr/bin/python3
"""The road through the real app with the keyboard alone, in a real window,
against the local site: no pointer moves, clicks or wheel turns, only keys
and typed text; every step is checked through the accessibility tree (the
node with the focus, names, what shows), with a screenshot at each stop.
Each screen's full Tab cycle is walked once, its stops counted, and each
stop must have a name and show inside the window.

    keyboard_walk.py APP_BINARY SCREENSHOT_DIR

(SCREENSHOT_DIR is $KIVORA_SCREENSHOTS/keyboard-walk when that is set.)

Needs KIVORA_SITE_URL and the demo users' environment (scripts/site env). The
walk brings its own display, session bus and empty keyring, so that it starts
like a first launch on a new machine.
"""

import html
import os
import sys
import time

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from kivora_ui import App, UiError, site_rest, walk_main  # noqa: E402

BINARY = sys.argv[1]
SHOTS = sys.argv[2]
if os.environ.get("KIVORA_SCREENSHOTS"):
    SHOTS = os.path.join(os.environ["KIVORA_SCREENSHOTS"], "keyboard-walk")
SITE = os.environ["KIVORA_SITE_URL"]
AUTHOR = os.environ["KIVORA_DEMO_AUTHOR_USER"], os.environ["KIVORA_DEMO_AUTHOR_PASSWORD"]
ADMIN = os.environ["KIVORA_DEMO_ADMIN_USER"], os.environ["KIVORA_DEMO_ADMIN_PASSWORD"]
STAMP = time.strftime("%H%M%S")
GUEST = "زائر جولة لوحة المفاتيح"
COMMENT = f"تعليق من جولة لوحة المفاتيح {STAMP}"
BACK = dict(name="رجوع", role="push button")


def rest(method, route, body=None, auth=None, query=""):
    return site_rest(SITE, method, route, body, auth, query)


def clean_up():
    """Removes the walk's comment, so later tests see the seeded content.
    (A guest's reaction is counted once per device and stays, as a
    reader's would.)"""
    login = rest("POST", "/kivora/v1/login", {"username": ADMIN[0], "password": ADMIN[1]})
    auth = (ADMIN[0], login["app_password"])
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
        self.cycles = []

    def launch(self):
        self.app = App(BINARY, self.env, os.path.join(SHOTS, f"app-{self.stop}.log")).launch()
        self.app.root()
        self.app.window_id()
        self.app.take_keyboard()

    def shot(self, name):
        self.stop += 1
        path = os.path.join(SHOTS, f"{self.stop:02d}-{name}.png")
        time.sleep(0.5)
        self.app.screenshot(path)
        print(f"stop {self.stop}: {name}", flush=True)

    def cycle(self, screen):
        """One full Tab cycle from where the focus is: every stop named and
        in sight."""
        stops = self.app.tab_cycle()
        faults = [f"no name: {text}" for _, text, named, _ in stops if not named]
        faults += [f"out of sight: {text}" for _, text, _, seen in stops if not seen]
        print(f"{screen}: {len(stops)} Tab stops", flush=True)
        for _, text, _, _ in stops:
            print(f"    {text}", flush=True)
        self.cycles.append((screen, len(stops)))
        if faults:
            raise UiError(f"{screen}: " + "; ".join(faults))
        if len(stops) < 2:
            raise UiError(f"{screen}: Tab goes nowhere")

    def in_page(self, page_name):
        """The focus is inside the pushed page (not left behind on the tabs):
        the page's own back button is reached before any rail tab."""
        a = self.app
        node = a.focused()
        if node is None:
            raise UiError(f"{page_name}: nothing has the focus")
        for _ in range(40):
            role, name = node.getRoleName(), node.name or ""
            if a.inside(node, "page tab list", "التنقل", 3):
                raise UiError(f"{page_name}: Tab went to the tabs behind the page ({name!r})")
            if (role, name) == ("push button", BACK["name"]):
                return
            node = a.press_key("Tab", node)
        raise UiError(f"{page_name}: Tab never reaches the page's back button")

    def rail(self, name):
        """A tab chosen from the rail with Space."""
        a = self.app
        tab = a.rail_tab(name)
        a.tab_to(name=name, role="page tab")
        if a.focused() != tab:
            raise UiError(f"Tab reached a page named {name!r}, not its tab")
        a.key("space")
        a.wait_until(lambda: tab.getState().contains(pyatspi.STATE_SELECTED), f"the {name} tab to be chosen")

    def back(self, opener, what):
        """Escape closes the page and gives the focus back to what opened it."""
        a = self.app
        a.key("Escape")
        a.wait_until(lambda: not a.exists(**BACK), f"the {what} to close")
        a.wait_focus(lambda n: n.name == opener.name and n.getRoleName() == opener.getRoleName(),
                     f"the control that opened the {what} ({opener.name!r})")

    def run(self):
        # The first five go to the featured rows; the latest list starts at the sixth.
        latest = rest("GET", "/wp/v2/posts", query="&per_page=7&_fields=id,title")
        sixth_title = html.unescape(latest[5]["title"]["rendered"])
        seventh_title = html.unescape(latest[6]["title"]["rendered"])

        self.launch()
        a = self.app
        a.find(name="الأخبار", role="list", timeout=60)
        a.find(contains="خبر عاجل: ", role="push button", timeout=60)
        self.shot("home")

        # Home's Tab cycle, then into the list, down the rows to the latest
        # list's second article, and Enter.
        a.tab_to(name="الرئيسية", role="page tab")
        self.cycle("home")
        row = a.tab_into("الأخبار")
        for _ in range(40):
            if row.name == seventh_title:
                break
            row = a.press_key("Down", row)
        else:
            raise UiError(f"the arrows never reached {seventh_title!r}; last {a.describe(row)}")
        if not a.on_screen(row):
            raise UiError(f"the row reached is out of sight: {a.describe(row)}")
        self.shot("home-row")
        opener = row
        a.key("Return")
        a.find(**BACK, timeout=30)
        a.find(name=seventh_title, role="label", timeout=30)
        self.in_page("article")
        self.shot("article")
        a.tab_to(**BACK)
        self.cycle("article")

        # React: the trigger opens the six reactions, one is picked and shown.
        a.tab_to(name="أعجبني", role="push button")
        a.key("space")
        a.tab_to(name="أحب", role="push button")
        a.key("space")
        a.wait_until(lambda: a.exists(name="أحب", role="push button")
                     and not a.exists(name="مضحك", role="push button"), "the reaction to show")
        self.shot("reacted")

        # A guest comment, shown in the list once posted.
        a.tab_to(name="الاسم", role="text")
        a.type_text(GUEST)
        a.tab_to(name="أضف تعليقًا…", role="text")
        a.type_text(COMMENT)
        a.tab_to(name="نشر", role="push button")
        a.key("space")
        # Listed (perhaps below the fold: the list does not scroll to it).
        a.wait_until(lambda: a.nodes(lambda n: COMMENT in (n.name or "") and n.getRoleName() == "list item",
                                     showing=False), "the comment to be listed", timeout=60)
        self.shot("commented")

        # Escape: back on the row that opened it.
        self.back(opener, "article")
        self.shot("home-back")

        # The radio tab: play, then stop from the mini bar.
        self.rail("الراديو")
        self.cycle("radio")
        a.tab_to(name="تشغيل", role="push button")
        a.key("space")
        a.find(name="إيقاف مؤقت", role="push button", timeout=60)
        a.find(name="إيقاف الراديو", role="push button", timeout=60)
        self.shot("radio-playing")
        a.tab_to(name="إيقاف الراديو", role="push button")
        a.key("space")
        a.wait_until(lambda: not a.exists(name="إيقاف الراديو", role="push button"), "the mini bar to go")
        self.shot("radio-stopped")

        # Sections, then a section's feed from the grid.
        self.rail("الأقسام")
        self.cycle("sections")
        tile = a.tab_into("الأقسام")
        a.key("Return")
        a.find(**BACK, timeout=30)
        self.in_page("feed")
        self.shot("section-feed")
        a.tab_to(**BACK)
        self.cycle("feed")
        self.back(tile, "feed")

        # Search for a word and open a result.
        self.rail("بحث")
        self.cycle("search")
        a.tab_to(name="بحث", role="text")
        a.type_text("الزيتون")
        a.key("Return")
        a.find(contains="نتيجة", timeout=30)
        self.shot("search-results")
        result = a.tab_into("المقالات")
        a.key("Return")
        a.find(**BACK, timeout=30)
        self.in_page("search result")
        self.shot("search-article")
        self.back(result, "search result")

        # Sign in as the author, and out again.
        self.rail("حسابي")
        self.cycle("account")
        a.tab_to(name="دخول", role="push button")
        a.key("space")
        field = a.wait_focus(lambda n: n.getRoleName() == "text", "the sign-in form's first field")
        if "اسم المستخدم" not in (field.name or ""):
            raise UiError(f"the sign-in form starts on {a.describe(field)}")
        a.type_text(AUTHOR[0])
        a.tab_to(role="password text")
        a.type_text(AUTHOR[1])
        a.key("Return")
        a.find(contains="@" + AUTHOR[0], timeout=60)
        self.shot("signed-in")
        a.tab_to(name="تسجيل الخروج", role="push button")
        a.key("space")
        a.find(name="دخول", role="push button", timeout=30)
        self.shot("signed-out")
        a.quit()
        print("Tab stops: " + ", ".join(f"{screen} {count}" for screen, count in self.cycles), flush=True)


def main():
    walk_main(Walk, SHOTS, clean_up, "kivora-keyboard-walk-", 160, "the keyboard walk reached its end")


if __name__ == "__main__":
    main()
