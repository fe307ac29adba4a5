#!/usr/bin/env python3
"""The demo site's production front (nginx, its FastCGI cache, PHP-FPM),
against the live site: what the cache keeps and what it never keeps, the
compressed answers, speech from the cache, and new content reaching the
app's poller in time.

    scripts/site up && eval "$(scripts/site env)"
    python3 tests/site/test_production.py

Switches the site to its production front for the run and back to the
built-in server at the end (ctest runs it alone).
"""

import base64
import concurrent.futures
import gzip
import json
import os
import signal
import subprocess
import sys
import time
import unittest
import urllib.error
import urllib.parse
import urllib.request
import uuid

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SITE = os.path.join(ROOT, "scripts", "site")
BASE = os.environ.get("KIVORA_SITE_URL", "").rstrip("/")
if not BASE:
    sys.exit('KIVORA_SITE_URL is not set: scripts/site up && eval "$(scripts/site env)"')
ACCESS_LOG = os.path.join(os.environ.get("KIVORA_SITE_LOGS") or os.path.join(ROOT, "build", "site", "logs"), "nginx-access.log")
# The app's poller asks every three minutes; a cached page must be younger.
POLL_SECONDS = 180
APP_ENCODING = "gzip, deflate"


class Answer:
    def __init__(self, status, headers, body):
        self.status, self.headers, self.raw = status, headers, body
        self.body = gzip.decompress(body) if headers.get("Content-Encoding", "") == "gzip" and body else body

    def header(self, name):
        return self.headers.get(name, "")

    def json(self):
        return json.loads(self.body.decode("utf-8"))


def request(method, target, headers=None, body=None, auth=None):
    url = BASE + target
    h = {"Accept-Encoding": APP_ENCODING}
    h.update(headers or {})
    if auth:
        h["Authorization"] = "Basic " + base64.b64encode(("%s:%s" % auth).encode()).decode()
    data = None
    if body is not None:
        data = json.dumps(body).encode()
        h["Content-Type"] = "application/json"
    req = urllib.request.Request(url, data=data, headers=h, method=method)
    try:
        with urllib.request.urlopen(req, timeout=60) as r:
            return Answer(r.status, r.headers, r.read())
    except urllib.error.HTTPError as e:
        return Answer(e.code, e.headers, e.read())


def rest(method, route, query="", **kw):
    return request(method, "/?rest_route=" + urllib.parse.quote(route, safe="/") + query, **kw)


def sign_in(role):
    user, password = os.environ["KIVORA_DEMO_%s_USER" % role], os.environ["KIVORA_DEMO_%s_PASSWORD" % role]
    answer = rest("POST", "/kivora/v1/login", body={"username": user, "password": password})
    assert answer.status == 200, answer.body[:300]
    return user, answer.json()["app_password"]


def shared_lifetime(answer):
    for part in answer.header("Cache-Control").split(","):
        name, _, value = part.strip().partition("=")
        if name == "s-maxage":
            return int(value)
    return None


def php_workers():
    """The PHP-FPM pool's worker processes (not its master)."""
    pids = []
    for pid in os.listdir("/proc"):
        try:
            if pid.isdigit():
                with open("/proc/%s/cmdline" % pid, "rb") as f:
                    if f.read().startswith(b"php-fpm: pool kivora"):
                        pids.append(int(pid))
        except OSError:
            pass
    return pids


class ProductionFront(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        subprocess.run([SITE, "up", "--production"], check=True, stdout=subprocess.DEVNULL)
        cls.admin = sign_in("ADMIN")
        cls.author = sign_in("AUTHOR")
        # A seeded article (other tests make and remove the newest ones).
        posts = rest("GET", "/wp/v2/posts", "&per_page=20&_fields=id,categories").json()
        cls.post = posts[-1]["id"]
        cls.category = posts[-1]["categories"][0]

    @classmethod
    def tearDownClass(cls):
        rest("POST", "/wp/v2/settings", auth=cls.admin, body={"kivora_cache_shared_lifetime": 60})
        subprocess.run([SITE, "up"], check=True, stdout=subprocess.DEVNULL)

    def anonymous_targets(self):
        """Every kind of anonymous GET the app makes."""
        q = urllib.parse.quote
        return {
            "latest": "/?rest_route=/wp/v2/posts&page=1&per_page=20&_embed=1",
            "article": "/?rest_route=/wp/v2/posts/%d&_embed=1" % self.post,
            "comments": "/?rest_route=/wp/v2/comments&post=%d&per_page=20&order=asc" % self.post,
            "sections": "/?rest_route=/wp/v2/categories&per_page=100",
            "tags": "/?rest_route=/wp/v2/tags&per_page=20",
            "section feed": "/?rest_route=/wp/v2/posts&categories=%d&per_page=10" % self.category,
            "search": "/?rest_route=/wp/v2/posts&search=%s&per_page=10" % q("الحكومة"),
            "related": "/?rest_route=/wp/v2/posts&categories=%d&exclude=%d&per_page=4" % (self.category, self.post),
        }

    def test_every_anonymous_answer_is_kept_and_revalidated(self):
        for kind, target in self.anonymous_targets().items():
            with self.subTest(kind):
                target += "&_probe=" + uuid.uuid4().hex  # a page of its own, not cached before
                first = request("GET", target)
                self.assertEqual(first.status, 200, first.body[:200])
                self.assertIn("public", first.header("Cache-Control"))
                lifetime = shared_lifetime(first)
                self.assertIsNotNone(lifetime, first.header("Cache-Control"))
                self.assertTrue(0 < lifetime < POLL_SECONDS, lifetime)
                self.assertTrue(first.header("ETag"))
                self.assertEqual(first.header("X-Cache"), "MISS")
                # Nothing but the encoding varies.
                self.assertEqual(first.header("Vary").replace(" ", ""), "Accept-Encoding")
                second = request("GET", target)
                self.assertEqual(second.header("X-Cache"), "HIT")
                self.assertEqual(second.body, first.body)
                again = request("GET", target, headers={"If-None-Match": second.header("ETag")})
                self.assertEqual(again.status, 304)

    def test_personal_answers_are_never_kept(self):
        probe = "&_probe=" + uuid.uuid4().hex
        signed_in = "/?rest_route=/wp/v2/users/me&context=edit" + probe
        for _ in range(2):
            answer = request("GET", signed_in, auth=self.author)
            self.assertEqual(answer.status, 200)
            self.assertIn("no-store", answer.header("Cache-Control"))
            self.assertNotEqual(answer.header("X-Cache"), "HIT")
        # A signed-in reader's list is not served to the next anonymous one,
        # nor the other way round.
        target = "/?rest_route=/wp/v2/posts&per_page=5&context=edit&_fields=id" + probe
        mine = request("GET", target, auth=self.author)
        self.assertEqual(mine.status, 200)
        anonymous = request("GET", target)
        self.assertNotEqual(anonymous.status, 200)
        self.assertNotEqual(anonymous.header("X-Cache"), "HIT")
        # A protected article asked with its password.
        answer = request("GET", "/?rest_route=/wp/v2/posts/%d&password=x" % self.post + probe)
        self.assertEqual(answer.header("X-Cache"), "BYPASS")
        self.assertIn("no-store", answer.header("Cache-Control"))
        # Writes.
        for _ in range(2):
            answer = rest("POST", "/kivora/v1/view/%d" % self.post, headers={"X-Kivora-Reader": uuid.uuid4().hex})
            self.assertEqual(answer.status, 200)
            self.assertNotEqual(answer.header("X-Cache"), "HIT")

    def test_answers_are_compressed_and_kept_so(self):
        target = "/?rest_route=/wp/v2/posts&per_page=20&_probe=" + uuid.uuid4().hex
        plain = request("GET", target, headers={"Accept-Encoding": "identity"})
        self.assertEqual(plain.header("Content-Encoding"), "")
        for expected in ("MISS", "HIT"):
            packed = request("GET", target)
            self.assertEqual(packed.header("X-Cache"), expected)
            self.assertEqual(packed.header("Content-Encoding"), "gzip")
            self.assertLess(len(packed.raw), len(plain.raw) / 3)
            # The same articles (their counters move while readers read).
            same = lambda body: [(p["id"], p["title"], p["content"]) for p in json.loads(body)]
            self.assertEqual(same(packed.body), same(plain.body))

    def test_speech_is_answered_without_php_after_its_first_synthesis(self):
        target = ("/wp-admin/admin-ajax.php?action=kivora_tts&v=ar-SA-HamedNeural&t="
                  + urllib.parse.quote("انتهت النشرة"))
        first = request("GET", target)
        self.assertEqual(first.status, 200, first.body[:200])
        self.assertIn(first.header("X-Cache"), ("MISS", "HIT"))
        for _ in range(3):
            again = request("GET", target)
            self.assertEqual(again.status, 200)
            self.assertEqual(again.header("X-Cache"), "HIT")
            self.assertEqual(again.body, first.body)
        # The web server's own record: the cached answers never reached PHP.
        deadline = time.monotonic() + 10
        lines = []
        while time.monotonic() < deadline:
            with open(ACCESS_LOG, encoding="utf-8", errors="replace") as f:
                lines = [line for line in f if "kivora_tts" in line and "ar-SA-HamedNeural" in line]
            if len(lines) >= 4 and all(l.split()[-1] == "HIT" for l in lines[-3:]):
                break
            time.sleep(0.2)
        self.assertGreaterEqual(len(lines), 4)
        for line in lines[-3:]:
            upstream_time, verdict = line.split()[-2:]
            self.assertEqual((upstream_time, verdict), ("-", "HIT"), line)

    def test_a_new_article_reaches_the_poller_within_the_lifetime(self):
        # A short lifetime, so that the test sees it run out.
        answer = rest("POST", "/wp/v2/settings", auth=self.admin, body={"kivora_cache_shared_lifetime": 3})
        self.assertEqual(answer.status, 200, answer.body[:300])
        poll = "/?rest_route=/wp/v2/posts&page=1&per_page=20&_fields=id&_probe=" + uuid.uuid4().hex
        request("GET", poll)
        self.assertEqual(request("GET", poll).header("X-Cache"), "HIT")
        self.assertEqual(shared_lifetime(request("GET", poll + "&fresh=1")), 3)
        created = rest("POST", "/wp/v2/posts", auth=self.author,
                       body={"title": "خبر للتحقق من الذاكرة المؤقتة", "content": "نص", "status": "publish"})
        self.assertEqual(created.status, 201, created.body[:300])
        new_id = created.json()["id"]
        try:
            cached = request("GET", poll)
            if cached.header("X-Cache") == "HIT":
                self.assertNotIn(new_id, [p["id"] for p in cached.json()])
            # Within the lifetime (plus the refresh that runs out of it), the
            # list the poller asks for holds the new article.
            deadline = time.monotonic() + 3 + 30
            seen = False
            while time.monotonic() < deadline and not seen:
                seen = new_id in [p["id"] for p in request("GET", poll).json()]
                if not seen:
                    time.sleep(0.5)
            self.assertTrue(seen, "the new article never reached the cached list")
        finally:
            # Writes of every method reach WordPress through the front.
            gone = rest("DELETE", "/wp/v2/posts/%d" % new_id, "&force=true", auth=self.author)
            self.assertEqual(gone.status, 200, gone.body[:300])

    def test_counters_skip_the_full_start_and_lose_nothing_when_php_restarts(self):
        # A new article: its counters have no row yet, which the first hit makes.
        created = rest("POST", "/wp/v2/posts", auth=self.author,
                       body={"title": "خبر لعدّ القراءات", "content": "نص", "status": "publish"})
        self.assertEqual(created.status, 201, created.body[:300])
        post = created.json()["id"]
        self.addCleanup(rest, "DELETE", "/wp/v2/posts/%d" % post, "&force=true", auth=self.author)
        route = "/kivora/v1/view/%d" % post
        start = 0
        answers = []

        def hit(_):
            return rest("POST", route, headers={"X-Kivora-Reader": uuid.uuid4().hex})

        with concurrent.futures.ThreadPoolExecutor(8) as pool:
            first = list(pool.map(hit, range(30)))
            # PHP restarts mid-way: every worker is killed at once, the pool
            # starts new ones.
            pending = [pool.submit(hit, n) for n in range(30)]
            for pid in php_workers():
                os.kill(pid, signal.SIGKILL)
            answers = first + [p.result() for p in pending] + list(pool.map(hit, range(30)))
        counted = [a for a in answers if a.status == 200]
        self.assertGreaterEqual(len(counted), 60)
        after = rest("GET", "/wp/v2/posts/%d" % post, "&_fields=kivora&_probe=" + uuid.uuid4().hex)
        final = after.json()["kivora"]["views"]
        # Every hit answered as counted is in the database; one cut off by
        # the restart may have counted without its answer.
        self.assertGreaterEqual(final, start + len(counted))
        self.assertLessEqual(final, start + len(answers))
        self.assertEqual(len({a.json()["views"] for a in counted}), len(counted))
        # They went to the light entry, not to a full WordPress (the web
        # server writes its log a moment later).
        mark = "view%2F" + str(post)
        deadline = time.monotonic() + 10
        while True:
            with open(ACCESS_LOG, encoding="utf-8", errors="replace") as f:
                light = [line for line in f if route in line or mark in line][-len(answers):]
            if len(light) == len(answers) or time.monotonic() > deadline:
                break
            time.sleep(0.2)
        self.assertEqual(len(light), len(answers))
        self.assertTrue(all(" /kivora-counters " in line for line in light), light[-1])

    def test_only_the_sites_own_address(self):
        answer = request("GET", "/?rest_route=/wp/v2/posts&per_page=1", headers={"Host": "rebound.example:8642"})
        self.assertEqual(answer.status, 421)


if __name__ == "__main__":
    unittest.main(verbosity=2)
