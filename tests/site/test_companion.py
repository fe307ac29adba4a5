#!/usr/bin/env python3
"""Tests of the companion plugin and the demo site, run against the live site.

    scripts/site up
    eval "$(scripts/site env)"
    python3 tests/site/test_companion.py

Standard library only. Every request goes the way the app sends it: REST
routes through "/?rest_route=...", speech through admin-ajax.php. Tests that
change data work on posts and accounts they create themselves (and delete
the posts again), so they can run in any order and any number of times
against the same site.
"""

import base64
import html
import concurrent.futures
import json
import os
import re
import subprocess
import sys
import time
import tempfile
import unittest
import urllib.error
import urllib.parse
import urllib.request
import uuid

from site_answer import Answer  # noqa: E402

BASE = os.environ.get("KIVORA_SITE_URL", "").rstrip("/")
if not BASE:
    sys.exit(
        "KIVORA_SITE_URL is not set. Start the site and load its settings first:\n"
        '  scripts/site up && eval "$(scripts/site env)"'
    )


def demo_user(role):
    user = os.environ.get(f"KIVORA_DEMO_{role.upper()}_USER")
    password = os.environ.get(f"KIVORA_DEMO_{role.upper()}_PASSWORD")
    if not user or not password:
        sys.exit(f'KIVORA_DEMO_{role.upper()}_USER/_PASSWORD are not set: eval "$(scripts/site env)"')
    return user, password


REACTIONS = ("like", "love", "haha", "wow", "sad", "angry")
VOICES = ("ar-EG-SalmaNeural", "ar-EG-ShakirNeural", "ar-SA-ZariyahNeural", "ar-SA-HamedNeural")
ARABIC = re.compile("[\u0600-\u06ff]")
TIMEOUT = 60


def fetch(url, method="GET", body=None, headers=None):
    request = urllib.request.Request(url, method=method, data=body, headers=headers or {})
    try:
        with urllib.request.urlopen(request, timeout=TIMEOUT) as response:
            return Answer(response.status, response.headers, response.read())
    except urllib.error.HTTPError as error:
        return Answer(error.code, error.headers, error.read())


def basic(auth):
    user, password = auth
    return "Basic " + base64.b64encode(f"{user}:{password}".encode("utf-8")).decode("ascii")


def rest(method, route, query=(), body=None, auth=None, reader=None):
    """A REST call in the app's envelope: GET/POST to "/" with rest_route first."""
    params = [("rest_route", route)] + list(query.items() if isinstance(query, dict) else query)
    url = BASE + "/?" + urllib.parse.urlencode(params)
    headers = {"Accept": "application/json"}
    data = None
    if body is not None:
        headers["Content-Type"] = "application/json"
        data = json.dumps(body).encode("utf-8")
    if auth is not None:
        headers["Authorization"] = basic(auth)
    if reader is not None:
        headers["X-Kivora-Reader"] = reader
    return fetch(url, method, data, headers)


def new_reader():
    """A reader id as the app makes one."""
    return uuid.uuid4().hex


def plain_title(html_text):
    """A title's plain text as the app reads it (titles without markup)."""
    return " ".join(html.unescape(re.sub(r"<[^>]*>", "", html_text)).split())


def speech_url(voice, text):
    # The app's form: the voice as is, the text form-encoded.
    return f"{BASE}/wp-admin/admin-ajax.php?action=kivora_tts&v={voice}&t={urllib.parse.quote_plus(text)}"


def speech(voice, text, headers=None):
    return fetch(speech_url(voice, text), headers=headers)


# Bit rates (kbit/s) of MPEG-2/2.5 and MPEG-1 layer III, by header index.
_MP3_KBPS = {
    "mpeg2": (0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160),
    "mpeg1": (0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320),
}
_MP3_RATES = {3: (44100, 48000, 32000), 2: (22050, 24000, 16000), 0: (11025, 12000, 8000)}


def parse_mp3(data):
    """Walks an MP3 file's layer III frames after any ID3 tag; returns
    (duration in s, sample rate, bit rate in kbit/s of the first frame)."""
    pos = 0
    if data[:3] == b"ID3":
        size = data[6:10]
        pos = 10 + (size[0] << 21 | size[1] << 14 | size[2] << 7 | size[3])
    frames, seconds, rate, kbps = 0, 0.0, None, None
    while pos + 4 <= len(data):
        b1, b2, b3 = data[pos + 1], data[pos + 2], data[pos + 3]
        if data[pos] != 0xFF or (b1 & 0xE0) != 0xE0:
            raise AssertionError(f"no MPEG frame at byte {pos}")
        version = (b1 >> 3) & 3  # 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
        if (b1 >> 1) & 3 != 1 or version == 1:
            raise AssertionError("not MPEG audio layer III")
        bitrate = _MP3_KBPS["mpeg1" if version == 3 else "mpeg2"][b2 >> 4] * 1000
        frame_rate = _MP3_RATES[version][(b2 >> 2) & 3]
        samples = 1152 if version == 3 else 576
        length = samples // 8 * bitrate // frame_rate + ((b2 >> 1) & 1)
        if length < 4:
            raise AssertionError("implausible frame header")
        rate = rate or frame_rate
        kbps = kbps or bitrate // 1000
        seconds += samples / frame_rate
        frames += 1
        pos += length
    if frames == 0 or pos != len(data):
        raise AssertionError("MP3 frames do not fill the file")
    return seconds, rate, kbps


_sessions = {}


def app_auth(role):
    """(user name, application password) of a demo account, signed in once per run."""
    if role not in _sessions:
        user, password = demo_user(role)
        answer = rest("POST", "/kivora/v1/login", body={"username": user, "password": password})
        if answer.status != 200:
            raise AssertionError(f"login of {role} failed: {answer.status} {answer.body[:200]!r}")
        _sessions[role] = (answer.json["user"]["username"], answer.json["app_password"])
    return _sessions[role]


def post_by_slug(slug):
    answer = rest("GET", "/wp/v2/posts", {"slug": slug, "_embed": "1"})
    assert answer.status == 200 and len(answer.json) == 1, f"fixture post {slug} missing"
    return answer.json[0]


def term_by_slug(taxonomy, slug):
    answer = rest("GET", f"/wp/v2/{taxonomy}", {"slug": slug})
    assert answer.status == 200 and len(answer.json) == 1, f"fixture {taxonomy} {slug} missing"
    return answer.json[0]


class SiteTestCase(unittest.TestCase):
    def assertArabicError(self, answer, statuses):
        if isinstance(statuses, int):
            statuses = (statuses,)
        self.assertIn(answer.status, statuses, answer.body[:300])
        self.assertIsInstance(answer.json, dict, answer.body[:300])
        self.assertIsInstance(answer.json.get("message"), str)
        self.assertRegex(answer.json["message"], ARABIC, "the message must be Arabic")

    def new_post(self, status="publish", **fields):
        """A post by the demo author, deleted again when the test ends."""
        auth = app_auth("author")
        body = {
            "title": fields.pop("title", "مقال اختبار " + uuid.uuid4().hex[:8]),
            "content": fields.pop("content", "<p>نص مقال كتبه اختبار آلي للموقع.</p>"),
            "status": status,
        }
        body.update(fields)
        answer = rest("POST", "/wp/v2/posts", {"_embed": "1"}, body=body, auth=auth)
        self.assertEqual(answer.status, 201, answer.body[:300])
        post_id = answer.json["id"]
        self.addCleanup(rest, "DELETE", f"/wp/v2/posts/{post_id}", {"force": "true"}, auth=auth)
        return answer.json


class PostObjectTest(SiteTestCase):
    """What the app reads from /wp/v2/posts with _embed."""

    def test_first_page_carries_the_kivora_object_and_picture_sizes(self):
        answer = rest("GET", "/wp/v2/posts", {"page": 1, "per_page": 12, "_embed": "1", "orderby": "date"})
        self.assertEqual(answer.status, 200)
        self.assertEqual(len(answer.json), 12)
        self.assertGreaterEqual(int(answer.header("X-WP-TotalPages")), 4)
        with_picture = 0
        for post in answer.json:
            with self.subTest(post=post["slug"]):
                kivora = post["kivora"]
                self.assertIsInstance(kivora["views"], int)
                self.assertIsInstance(kivora["shares"], int)
                self.assertEqual(sorted(kivora["reactions"]), sorted(REACTIONS))
                self.assertTrue(all(isinstance(v, int) and v >= 0 for v in kivora["reactions"].values()))
                self.assertIsInstance(kivora["source_url"], str)
                self.assertIsInstance(kivora["source_name"], str)
                self.assertTrue(post["_embedded"]["author"][0]["name"])
                taxonomies = {t["taxonomy"] for group in post["_embedded"]["wp:term"] for t in group}
                self.assertIn("category", taxonomies)
                media = post["_embedded"].get("wp:featuredmedia")
                if media:
                    with_picture += 1
                    sizes = media[0]["media_details"]["sizes"]
                    for size in ("kivora-lead", "kivora-card", "large", "medium_large", "medium"):
                        self.assertIn(size, sizes)
                    self.assertEqual((sizes["kivora-lead"]["width"], sizes["kivora-lead"]["height"]), (1200, 675))
                    self.assertEqual((sizes["kivora-card"]["width"], sizes["kivora-card"]["height"]), (640, 360))
        self.assertGreater(with_picture, 6)

    def test_picture_addresses_serve_the_pictures(self):
        post = post_by_slug("national-ai-strategy")
        sizes = post["_embedded"]["wp:featuredmedia"][0]["media_details"]["sizes"]
        for size in ("kivora-lead", "kivora-card"):
            with self.subTest(size=size):
                answer = fetch(sizes[size]["source_url"])
                self.assertEqual(answer.status, 200)
                self.assertEqual(answer.header("Content-Type"), "image/jpeg")
                self.assertEqual(answer.body[:3], b"\xff\xd8\xff")
                self.assertEqual(int(answer.header("Content-Length")), len(answer.body))
        # The body's figure points at an uploaded picture too.
        figure = re.search(r'<figure[^>]*>\s*<img[^>]*src="([^"]+)"', post["content"]["rendered"])
        self.assertIsNotNone(figure)
        self.assertEqual(fetch(figure.group(1)).status, 200)

    def test_article_link_opens_the_article_page(self):
        post = post_by_slug("national-ai-strategy")
        answer = fetch(post["link"])
        self.assertEqual(answer.status, 200)
        self.assertIn(post["title"]["rendered"], answer.body.decode("utf-8"))

    def test_uploads_router_refuses_paths_outside_uploads(self):
        for path in ("/wp-content/uploads/../../../../etc/passwd",
                     "/wp-content/uploads/%2e%2e/%2e%2e/etc/hostname",
                     "/wp-content/uploads/.htaccess",
                     "/wp-content/plugins/kivora-companion/kivora-companion.php"):
            with self.subTest(path=path):
                answer = fetch(BASE + path)
                self.assertEqual(answer.status, 404)
                self.assertNotIn(b"root:", answer.body)
                self.assertNotIn(b"<?php", answer.body)

    def test_newer_articles_have_greater_ids_and_distinct_dates(self):
        posts = rest("GET", "/wp/v2/posts", {"per_page": 100, "orderby": "date", "_fields": "id,date_gmt"}).json
        dates = [p["date_gmt"] for p in posts]
        self.assertEqual(len(set(dates)), len(dates), "dates must be distinct")
        ids = [p["id"] for p in posts]
        self.assertEqual(ids, sorted(ids, reverse=True), "the newest article must have the greatest id")

    def test_source_fields(self):
        cases = [
            ("central-bank-holds-rates", True),
            ("municipal-elections-date", True),
            ("cabinet-reshuffle-announced", False),
        ]
        for slug, has_source in cases:
            with self.subTest(slug=slug):
                kivora = post_by_slug(slug)["kivora"]
                if has_source:
                    self.assertTrue(kivora["source_url"].startswith("https://"))
                    self.assertRegex(kivora["source_name"], ARABIC)
                else:
                    self.assertEqual((kivora["source_url"], kivora["source_name"]), ("", ""))

    def test_post_without_featured_picture(self):
        post = post_by_slug("olive-harvest-season")
        self.assertEqual(post["featured_media"], 0)
        self.assertNotIn("wp:featuredmedia", post["_embedded"])


class FixtureTest(SiteTestCase):
    """The seeded content that site/README.md promises to the app's tests."""

    def test_categories_list_hides_the_empty_one(self):
        answer = rest("GET", "/wp/v2/categories", {"per_page": 100, "orderby": "count", "order": "desc", "hide_empty": "true"})
        counts = {c["slug"]: c["count"] for c in answer.json}
        self.assertNotIn("opinion", counts)
        self.assertEqual(counts["environment"], 1)
        self.assertGreaterEqual(len(counts), 6)
        self.assertEqual(list(counts.values()), sorted(counts.values(), reverse=True))
        self.assertEqual(term_by_slug("categories", "opinion")["count"], 0)

    def test_one_article_section_feed(self):
        section = term_by_slug("categories", "environment")
        answer = rest("GET", "/wp/v2/posts", {"page": 1, "per_page": 12, "_embed": "1", "orderby": "date", "categories": section["id"]})
        self.assertEqual([p["slug"] for p in answer.json], ["mangrove-planting-campaign"])
        self.assertEqual(answer.header("X-WP-TotalPages"), "1")

    def test_author_feed_is_three_pages(self):
        author = app_auth("author")
        me = rest("GET", "/wp/v2/users/me", {"context": "edit"}, auth=author).json
        answer = rest("GET", "/wp/v2/posts", {"page": 1, "per_page": 12, "_embed": "1", "orderby": "date", "author": me["id"]})
        self.assertEqual(answer.header("X-WP-TotalPages"), "3")
        self.assertTrue(all(p["author"] == me["id"] for p in answer.json))

    def test_tag_with_a_space(self):
        tag = term_by_slug("tags", "world-cup")
        self.assertIn(" ", tag["name"])
        answer = rest("GET", "/wp/v2/posts", {"tags": tag["id"], "per_page": 12})
        self.assertIn("world-cup-qualifiers-draw", [p["slug"] for p in answer.json])

    def test_search_words(self):
        cases = [
            ("الزيتون", {"olive-harvest-season", "olive-oil-exports-rise", "olive-festival-opens"}),
            ("البطاريق", set()),
        ]
        for word, slugs in cases:
            with self.subTest(word=word):
                answer = rest("GET", "/wp/v2/posts", {"page": 1, "per_page": 12, "_embed": "1", "orderby": "relevance", "search": word})
                self.assertEqual(answer.status, 200)
                self.assertEqual({p["slug"] for p in answer.json}, slugs)

    def test_rich_article_body(self):
        post = post_by_slug("national-ai-strategy")
        html = post["content"]["rendered"]
        for pattern in (r"<h2[ >]", r"<h3[ >]", r"<blockquote", r"<figcaption", r"<ul[ >]", r"<ol[ >]", r"<a href=", r"<strong>", r"<em>"):
            with self.subTest(pattern=pattern):
                self.assertRegex(html, pattern)
        self.assertTrue(post["excerpt"]["rendered"].strip())
        tags = {t["slug"] for g in post["_embedded"]["wp:term"] for t in g if t["taxonomy"] == "post_tag"}
        self.assertEqual(tags, {"ai", "startups"})

    def test_comments_closed_article_keeps_its_comments_and_refuses_new_ones(self):
        post = post_by_slug("parliament-budget-session")
        self.assertEqual(post["comment_status"], "closed")
        listed = rest("GET", "/wp/v2/comments", {"post": post["id"], "per_page": 100, "orderby": "date", "order": "asc"})
        self.assertEqual(len(listed.json), 2)
        answer = rest("POST", "/wp/v2/comments", body={"post": post["id"], "content": "تعليق على خبر مغلق", "author_name": "زائر", "author_email": ""})
        self.assertArabicError(answer, (401, 403))


class CounterTest(SiteTestCase):
    """POST /kivora/v1/view|react|share/<id>."""

    def kivora(self, post_id):
        return rest("GET", f"/wp/v2/posts/{post_id}", {"_embed": "1"}).json["kivora"]

    def test_view_and_share_count_once_per_reader(self):
        post = self.new_post()
        first, second = new_reader(), new_reader()
        for route, key in (("view", "views"), ("share", "shares")):
            with self.subTest(route=route):
                answers = [rest("POST", f"/kivora/v1/{route}/{post['id']}", reader=r) for r in (first, first, second)]
                self.assertEqual([a.status for a in answers], [200] * 3)
                # The same reader again: answered with the unchanged count.
                self.assertEqual([a.json for a in answers], [{key: 1}, {key: 1}, {key: 2}])
                self.assertEqual(self.kivora(post["id"])[key], 2)

    def test_reactions_are_each_readers_own(self):
        post = self.new_post()
        route = f"/kivora/v1/react/{post['id']}"
        a, b, c = new_reader(), new_reader(), new_reader()
        for kind in REACTIONS:
            with self.subTest(kind=kind):
                steps = [(a, "add", 1), (a, "add", 1), (b, "add", 2), (a, "remove", 1), (a, "remove", 1),
                         (c, "remove", 1), (b, "remove", 0), (b, "remove", 0)]
                for reader, action, expected in steps:
                    answer = rest("POST", route, {"type": kind, "action": action}, reader=reader)
                    self.assertEqual(answer.status, 200, answer.body[:200])
                    self.assertEqual(answer.json[kind], expected, f"{action} -> {answer.json}")
                rest("POST", route, {"type": kind, "action": "add"}, reader=new_reader())
                self.assertEqual(self.kivora(post["id"])["reactions"][kind], 1)
        # Each kind is its own counter.
        self.assertEqual(self.kivora(post["id"])["reactions"], {kind: 1 for kind in REACTIONS})

    def test_a_readers_new_reaction_moves_one_count(self):
        post = self.new_post()
        route = f"/kivora/v1/react/{post['id']}"
        reader = new_reader()
        rest("POST", route, {"type": "love", "action": "add"}, reader=reader)
        answer = rest("POST", route, {"type": "wow", "action": "add"}, reader=reader)
        self.assertEqual((answer.json["love"], answer.json["wow"]), (0, 1))
        # Taking back the old kind no longer changes anything; the new one is held.
        self.assertEqual(rest("POST", route, {"type": "love", "action": "remove"}, reader=reader).json["wow"], 1)
        self.assertEqual(rest("POST", route, {"type": "wow", "action": "remove"}, reader=reader).json["wow"], 0)
        self.assertEqual(self.kivora(post["id"])["reactions"], {kind: 0 for kind in REACTIONS})

    def test_unknown_or_unpublished_post_is_404(self):
        draft = self.new_post(status="draft")
        for post_id in (987654321, draft["id"]):
            for route, query in (("view", {}), ("share", {}), ("react", {"type": "like", "action": "add"})):
                with self.subTest(post=post_id, route=route):
                    self.assertArabicError(rest("POST", f"/kivora/v1/{route}/{post_id}", query), 404)

    def test_bad_reaction_kind_or_action_is_400(self):
        post = self.new_post()
        cases = [
            {"type": "meh", "action": "add"},
            {"type": "LOVE", "action": "add"},
            {"action": "add"},
            {"type": "love", "action": "toggle"},
            {"type": "love"},
        ]
        for query in cases:
            with self.subTest(query=query):
                self.assertArabicError(rest("POST", f"/kivora/v1/react/{post['id']}", query), 400)
        self.assertEqual(self.kivora(post["id"])["reactions"], {kind: 0 for kind in REACTIONS})

    def test_concurrent_increments_all_count(self):
        post = self.new_post()
        calls = [
            ("views", f"/kivora/v1/view/{post['id']}", {}),
            ("love", f"/kivora/v1/react/{post['id']}", {"type": "love", "action": "add"}),
        ]
        readers = [new_reader() for _ in range(10)]
        for key, route, query in calls:
            with self.subTest(counter=key):
                # A fresh post: the counter's row is also created concurrently.
                with concurrent.futures.ThreadPoolExecutor(max_workers=10) as pool:
                    answers = list(pool.map(lambda r: rest("POST", route, query, reader=r), readers))
                self.assertEqual([a.status for a in answers], [200] * 10)
                # Each request saw its own increment: the answers are 1..10.
                self.assertEqual(sorted(a.json[key] for a in answers), list(range(1, 11)))
                # One reader ten times at once counts once.
                once = new_reader()
                with concurrent.futures.ThreadPoolExecutor(max_workers=10) as pool:
                    answers = list(pool.map(lambda _: rest("POST", route, query, reader=once), range(10)))
                self.assertEqual([a.status for a in answers], [200] * 10)
                self.assertEqual(max(a.json[key] for a in answers), 11)
        stored = self.kivora(post["id"])
        self.assertEqual((stored["views"], stored["reactions"]["love"]), (11, 11))

    def test_counters_take_post_only(self):
        answer = rest("GET", "/kivora/v1/view/1")
        self.assertEqual(answer.status, 404)


class AccountTest(SiteTestCase):
    """POST /kivora/v1/login and /kivora/v1/register."""

    def assertSignedIn(self, answer, username, roles):
        self.assertIn(answer.status, (200, 201), answer.body[:300])
        self.assertIn("no-store", answer.header("Cache-Control") or "")
        user = answer.json["user"]
        for key in ("id", "name", "username", "slug", "avatar_urls", "roles"):
            self.assertIn(key, user)
        self.assertEqual(user["username"], username)
        self.assertEqual(user["roles"], roles)
        self.assertIn("96", user["avatar_urls"])
        password = answer.json["app_password"]
        self.assertIsInstance(password, str)
        me = rest("GET", "/wp/v2/users/me", {"context": "edit"}, auth=(user["username"], password))
        self.assertEqual(me.status, 200, me.body[:300])
        self.assertEqual((me.json["id"], me.json["username"], me.json["roles"]), (user["id"], username, roles))
        return user, password

    def test_login_by_name_or_email(self):
        user, password = demo_user("author")
        email = rest("GET", "/wp/v2/users/me", {"context": "edit"}, auth=app_auth("author")).json["email"]
        for login in (user, email, "  " + user + " "):
            with self.subTest(login=login):
                answer = rest("POST", "/kivora/v1/login", body={"username": login, "password": password})
                self.assertSignedIn(answer, user, ["author"])

    def test_each_login_issues_a_new_working_password(self):
        user, password = demo_user("subscriber")
        first = rest("POST", "/kivora/v1/login", body={"username": user, "password": password})
        second = rest("POST", "/kivora/v1/login", body={"username": user, "password": password})
        self.assertNotEqual(first.json["app_password"], second.json["app_password"])
        self.assertSignedIn(first, user, ["subscriber"])
        self.assertSignedIn(second, user, ["subscriber"])

    def test_only_the_ten_newest_passwords_stay_valid(self):
        name = "reader_" + uuid.uuid4().hex[:10]
        first = rest("POST", "/kivora/v1/register", body={"username": name, "email": f"{name}@kivora.example", "password": "long enough 4"})
        self.assertEqual(first.status, 201)
        issued = [first.json["app_password"]]
        for _ in range(10):
            answer = rest("POST", "/kivora/v1/login", body={"username": name, "password": "long enough 4"})
            issued.append(answer.json["app_password"])
        me = lambda password: rest("GET", "/wp/v2/users/me", {"context": "edit"}, auth=(name, password)).status
        self.assertEqual(me(issued[0]), 401)
        for password in (issued[1], issued[-1]):
            self.assertEqual(me(password), 200)

    def test_refused_logins(self):
        user, password = demo_user("author")
        app_password = app_auth("author")[1]
        cases = [
            ("wrong password", {"username": user, "password": password + "x"}, (401, 403)),
            ("unknown user", {"username": "no_such_user_" + uuid.uuid4().hex[:6], "password": password}, (401, 403)),
            ("application password is not an account password", {"username": user, "password": app_password}, (401, 403)),
            ("missing password", {"username": user}, 400),
            ("empty body", {}, 400),
        ]
        messages = set()
        for name, body, statuses in cases:
            with self.subTest(name):
                answer = rest("POST", "/kivora/v1/login", body=body)
                self.assertArabicError(answer, statuses)
                self.assertNotIn("app_password", answer.json)
                if statuses != 400:
                    messages.add(answer.json["message"])
        # The answer does not tell whether the account exists.
        self.assertEqual(len(messages), 1)

    def test_bad_application_password_is_refused_with_arabic_message(self):
        user, _ = demo_user("author")
        answer = rest("GET", "/wp/v2/users/me", {"context": "edit"}, auth=(user, "abcdABCD1234abcdABCD1234"))
        self.assertArabicError(answer, (401, 403))

    def test_register_new_reader(self):
        name = "reader_" + uuid.uuid4().hex[:10]
        answer = rest("POST", "/kivora/v1/register", body={
            "username": name, "email": f"{name}@kivora.example", "password": "long enough 1", "name": "قارئ جديد",
        })
        user, _ = self.assertSignedIn(answer, name, ["subscriber"])
        self.assertEqual(user["name"], "قارئ جديد")
        # The new account signs in with the password it chose.
        again = rest("POST", "/kivora/v1/login", body={"username": name, "password": "long enough 1"})
        self.assertSignedIn(again, name, ["subscriber"])

    def test_register_without_display_name_uses_the_user_name(self):
        name = "reader_" + uuid.uuid4().hex[:10]
        answer = rest("POST", "/kivora/v1/register", body={"username": name, "email": f"{name}@kivora.example", "password": "long enough 2"})
        user, _ = self.assertSignedIn(answer, name, ["subscriber"])
        self.assertEqual(user["name"], name)

    def test_refused_registrations(self):
        taken_user = demo_user("subscriber")[0]
        taken_email = rest("GET", "/wp/v2/users/me", {"context": "edit"}, auth=app_auth("subscriber")).json["email"]
        fresh = "reader_" + uuid.uuid4().hex[:10]
        good = {"username": fresh, "email": f"{fresh}@kivora.example", "password": "long enough 3"}
        cases = [
            ("taken user name", {"username": taken_user}),
            ("taken e-mail", {"email": taken_email}),
            ("invalid e-mail", {"email": "not-an-email"}),
            ("short password", {"password": "short"}),
            ("Arabic user name", {"username": "قارئ"}),
            ("empty user name", {"username": "  "}),
            ("password with surrounding spaces", {"password": " long enough 3 "}),
        ]
        for name, change in cases:
            with self.subTest(name):
                answer = rest("POST", "/kivora/v1/register", body={**good, **change})
                self.assertArabicError(answer, 400)
                self.assertNotIn("app_password", answer.json)
        # None of the refused attempts created the account.
        login = rest("POST", "/kivora/v1/login", body={"username": fresh, "password": "long enough 3"})
        self.assertEqual(login.status, 401)


class PublishingTest(SiteTestCase):
    """POST /wp/v2/posts with an application password."""

    def test_author_publishes(self):
        section = term_by_slug("categories", "misc")
        post = self.new_post(title="مقال من الكاتب", content="نص المقال كما كتبه الكاتب في التطبيق.", categories=[section["id"]])
        author = rest("GET", "/wp/v2/users/me", {"context": "edit"}, auth=app_auth("author")).json
        self.assertEqual((post["status"], post["author"], post["categories"]), ("publish", author["id"], [section["id"]]))
        self.assertEqual(post["kivora"]["views"], 0)
        public = rest("GET", f"/wp/v2/posts/{post['id']}", {"_embed": "1"})
        self.assertEqual(public.json["title"]["rendered"], "مقال من الكاتب")

    def test_contributor_and_subscriber_cannot_publish(self):
        for role in ("contributor", "subscriber"):
            with self.subTest(role=role):
                answer = rest("POST", "/wp/v2/posts", {"_embed": "1"},
                              body={"title": "محاولة نشر", "content": "نص لا ينبغي أن ينشر على الموقع.", "status": "publish"},
                              auth=app_auth(role))
                self.assertArabicError(answer, (401, 403))


class CommentTest(SiteTestCase):
    """Guest and signed-in comments through /wp/v2/comments."""

    def comments(self, post_id):
        return rest("GET", "/wp/v2/comments", {"post": post_id, "per_page": 100, "orderby": "date", "order": "asc"}).json

    def test_guest_comments_appear_at_once(self):
        post = self.new_post()
        cases = [
            {"author_name": "ضيف أول", "author_email": "guest@kivora.example"},
            {"author_name": "ضيف ثان", "author_email": ""},
            {"author_name": "ضيف ثالث"},
        ]
        for n, guest in enumerate(cases):
            with self.subTest(guest=guest["author_name"]):
                answer = rest("POST", "/wp/v2/comments", body={"post": post["id"], "content": f"تعليق رقم {n}", **guest})
                self.assertEqual(answer.status, 201, answer.body[:300])
                self.assertEqual((answer.json["author_name"], answer.json["status"]), (guest["author_name"], "approved"))
        listed = self.comments(post["id"])
        self.assertEqual([c["author_name"] for c in listed], [g["author_name"] for g in cases])

    def test_signed_in_comment_is_under_the_account(self):
        post = self.new_post()
        auth = app_auth("subscriber")
        me = rest("GET", "/wp/v2/users/me", {"context": "edit"}, auth=auth).json
        answer = rest("POST", "/wp/v2/comments", body={"post": post["id"], "content": "تعليق من حساب مسجل"}, auth=auth)
        self.assertEqual(answer.status, 201, answer.body[:300])
        self.assertEqual((answer.json["author"], answer.json["author_name"]), (me["id"], me["name"]))
        self.assertEqual([c["author"] for c in self.comments(post["id"])], [me["id"]])


class SpeechTest(SiteTestCase):
    """GET /wp-admin/admin-ajax.php?action=kivora_tts&v=<voice>&t=<text>."""

    SENTENCE = "أعلنت وزارة الصحة اليوم عن حملة وطنية للتطعيم تستهدف مليوني طفل."

    def assertSpeech(self, answer, min_seconds=0.5):
        """MP3 (the demo site has the encoder) at a tenth of WAV's bytes."""
        self.assertEqual(answer.status, 200, answer.body[:300])
        self.assertEqual(answer.header("Content-Type"), "audio/mpeg")
        self.assertEqual(int(answer.header("Content-Length")), len(answer.body))
        self.assertIn("public", answer.header("Cache-Control"))
        seconds, rate, kbps = parse_mp3(answer.body)
        self.assertGreater(seconds, min_seconds)
        self.assertEqual((rate, kbps), (22050, 32))
        # WAV of the same speech: 44,100 bytes a second.
        self.assertLess(len(answer.body) / seconds, 4410 + 500)
        return seconds

    def unique(self, text):
        """A text no earlier run asked for, published as a post's title (the
        site speaks only what it published); returns the title as the radio
        reads it."""
        post = self.new_post(title=f"{text} رقم {uuid.uuid4().int % 10**9}", content="")
        return plain_title(post["title"]["rendered"])

    def test_arabic_text_is_playable_mp3(self):
        seconds = self.assertSpeech(speech(VOICES[0], self.unique(self.SENTENCE)), min_seconds=2)
        self.assertLess(seconds, 60)

    def test_four_voices_differ(self):
        text = self.unique(self.SENTENCE)
        bodies = {}
        for voice in VOICES:
            with self.subTest(voice=voice):
                answer = speech(voice, text)
                self.assertSpeech(answer)
                bodies[voice] = answer.body
        self.assertEqual(len(set(bodies.values())), 4)

    def test_unknown_or_missing_voice_falls_back_to_the_default(self):
        text = self.unique(self.SENTENCE)
        default = speech("ar-EG-SalmaNeural", text).body
        for voice in ("en-US-JennyNeural", "", "ar+m3", "../../etc/passwd"):
            with self.subTest(voice=voice):
                answer = speech(urllib.parse.quote(voice), text)
                self.assertSpeech(answer)
                self.assertEqual(answer.body, default)
        bare = fetch(f"{BASE}/wp-admin/admin-ajax.php?action=kivora_tts&t={urllib.parse.quote_plus(text)}")
        self.assertEqual(bare.body, default)

    def test_refused_texts(self):
        cases = [
            ("empty", "", 400),
            ("spaces only", "   \t ", 400),
            ("over the limit", "ب" * 1001, 400),
            ("never published", self.SENTENCE + f" {uuid.uuid4().hex}", 403),
        ]
        for name, text, status in cases:
            with self.subTest(name):
                answer = speech(VOICES[0], text)
                self.assertArabicError(answer, status)
                self.assertNotEqual(answer.body[:4], b"RIFF")
                self.assertNotEqual(answer.body[:3], b"ID3")
                self.assertNotEqual(answer.body[:1], b"\xff")

    def test_longest_segment_of_the_radio(self):
        # A title of 200 characters is one segment, the longest the radio cuts.
        head = f"{uuid.uuid4().int % 10**9} "
        text = (head + "كلمة " * 50)[:199] + "ة"
        self.assertEqual(len(text), 200)
        post = self.new_post(title=text, content="")
        self.assertSpeech(speech(VOICES[1], plain_title(post["title"]["rendered"])), min_seconds=5)

    def test_a_post_taken_back_is_no_longer_spoken(self):
        post = self.new_post(title=self.SENTENCE + f" {uuid.uuid4().hex[:8]}", content="")
        text = plain_title(post["title"]["rendered"])
        for status in ("draft", "publish"):
            with self.subTest(status=status):
                changed = rest("POST", f"/wp/v2/posts/{post['id']}", body={"status": status}, auth=app_auth("author"))
                self.assertEqual(changed.status, 200, changed.body[:300])
                if status == "draft":
                    self.assertArabicError(speech(VOICES[0], text), 403)
                else:
                    self.assertSpeech(speech(VOICES[0], text))

    def test_texts_that_look_like_options_are_spoken(self):
        marker = os.path.join(tempfile.gettempdir(), "kivora-tts-" + uuid.uuid4().hex)
        cases = [
            "--help",
            "--version مرحبا بكم",
            f"-w {marker} مرحبا",
            f"--stdout -f /etc/passwd --voices {marker}",
        ]
        for text in cases:
            with self.subTest(text=text):
                # espeak-ng's help or version would not be speech; a file name
                # would be written, not spoken.
                self.assertSpeech(speech(VOICES[0], self.unique(text)), min_seconds=0.3)
                self.assertFalse(os.path.exists(marker))

    def test_shell_metacharacters_are_spoken_not_run(self):
        marker = os.path.join(tempfile.gettempdir(), "kivora-tts-" + uuid.uuid4().hex)
        keep = tempfile.mkdtemp(prefix="kivora-tts-keep-")
        self.addCleanup(os.rmdir, keep)
        cases = [
            f"$(touch {marker}); rm -rf {keep}",
            f"`touch {marker}` && rm -rf {keep}",
            f"نص عربي | touch {marker} ; rm -rf {keep} & echo '\"",
            f"' ; touch {marker} #",
        ]
        for text in cases:
            with self.subTest(text=text):
                self.assertSpeech(speech(VOICES[2], self.unique(text)), min_seconds=0.3)
                self.assertFalse(os.path.exists(marker), "a command in the text was run")
                self.assertTrue(os.path.isdir(keep), "a command in the text was run")

    def test_repeated_segment_is_served_from_cache(self):
        text = self.unique(self.SENTENCE)
        first = speech(VOICES[3], text)
        second = speech(VOICES[3], text)
        self.assertSpeech(first)
        self.assertEqual(first.body, second.body)
        etag = first.header("ETag")
        self.assertTrue(etag)
        self.assertEqual(second.header("ETag"), etag)
        # A client that has it is told so without the audio.
        again = speech(VOICES[3], text, headers={"If-None-Match": etag})
        self.assertEqual((again.status, again.body), (304, b""))
        # Surrounding white space is not part of the segment.
        self.assertEqual(speech(VOICES[3], "  " + text + "\n").body, first.body)

    def test_byte_ranges(self):
        text = self.unique(self.SENTENCE)
        whole = speech(VOICES[0], text).body
        cases = [("bytes=0-99", 0, 100), ("bytes=100-", 100, len(whole)), ("bytes=-50", len(whole) - 50, len(whole))]
        for header, start, end in cases:
            with self.subTest(range=header):
                part = speech(VOICES[0], text, headers={"Range": header})
                self.assertEqual(part.status, 206)
                self.assertEqual(part.body, whole[start:end])
                self.assertEqual(part.header("Content-Range"), f"bytes {start}-{end - 1}/{len(whole)}")
        beyond = speech(VOICES[0], text, headers={"Range": f"bytes={len(whole) + 10}-"})
        self.assertEqual(beyond.status, 416)


def in_wordpress(*args):
    """What tests/site/in_wordpress.php printed for a setting run inside the site's WordPress."""
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "in_wordpress.php")
    done = subprocess.run(["php", "-d", "display_errors=0", "-d", "log_errors=0", script, *map(str, args)],
                          capture_output=True, text=True, timeout=TIMEOUT, check=False)
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout)


class SiteOwnerSettingsTest(SiteTestCase):
    """Settings a site owner changes, each run inside WordPress so the shared site keeps its own."""

    def test_a_refused_role_gets_no_application_password(self):
        user, password = demo_user("author")
        answer = in_wordpress("refused-role", user, password)
        self.assertEqual(answer["status"], 403)
        self.assertEqual(answer["body"]["code"], "kivora_role_refused")
        self.assertRegex(answer["body"]["message"], ARABIC)
        self.assertNotIn("app_password", answer["body"])

    def test_guest_comments_turned_off(self):
        post = self.new_post()
        answer = in_wordpress("no-guest-comments", post["id"])
        self.assertEqual(answer["status"], 401)
        self.assertRegex(answer["body"]["message"], ARABIC)
        listed = rest("GET", "/wp/v2/comments", {"post": post["id"]}).json
        self.assertEqual(listed, [])

    def test_cron_keeps_the_cache_under_its_quota_least_recently_served_first(self):
        cache = tempfile.mkdtemp(prefix="kivora-tts-quota-")
        self.addCleanup(subprocess.run, ["rm", "-rf", cache], check=False)
        folder = os.path.join(cache, "ab")
        os.mkdir(folder)
        now = time.time()
        files = {}
        # 600 kB each, served 3, 2 and 1 hours ago: 1.8 MB against a 1 MB quota.
        for n, hours in enumerate((3, 2, 1)):
            path = os.path.join(folder, f"{n:064x}.mp3")
            with open(path, "wb") as out:
                out.write(b"\xff\xf3" * 300 * 1024)
            os.utime(path, (now - hours * 3600, now - hours * 3600))
            files[hours] = path
        stale, fresh = os.path.join(folder, ".part-stale"), os.path.join(folder, ".part-fresh")
        for path, age in ((stale, 7200), (fresh, 0)):
            open(path, "wb").close()
            os.utime(path, (now - age, now - age))
        self.assertEqual(in_wordpress("prune", cache), {"done": True})
        self.assertEqual([os.path.exists(files[h]) for h in (3, 2, 1)], [False, False, True])
        self.assertEqual((os.path.exists(stale), os.path.exists(fresh)), (False, True))


def main():
    program = unittest.main(exit=False, verbosity=2)
    result = program.result
    failed_ids = set()
    for test, _ in result.failures + result.errors:
        failed_ids.add(getattr(test, "test_case", test).id())
    skipped = len(result.skipped)
    passed = max(0, result.testsRun - len(failed_ids) - skipped)
    line = f"site: {passed} passed, {len(failed_ids)} failed"
    if skipped:
        line += f", {skipped} skipped"
    print(line)
    sys.exit(0 if result.wasSuccessful() and result.testsRun > 0 else 1)


if __name__ == "__main__":
    main()
