#!/usr/bin/env python3
"""What an attacker's script does to the companion plugin, against the live
demo site, and the bounds it meets.

    scripts/site up
    eval "$(scripts/site env)"
    python3 tests/site/test_hostile.py

Standard library only. Each test sends its hostile traffic from a loopback
address of its own (127.x.y.z, picked at random), so that it meets the
per-address rates a public site has (the demo spares only 127.0.0.1) and no
two tests or runs share a window. The readers who behave come from
127.0.0.1 or another fresh address.
"""

import base64
import concurrent.futures
import fcntl
import hashlib
import html
import http.client
import json
import os
import random
import re
import sys
import unittest
import urllib.parse
import uuid

from site_answer import Answer  # noqa: E402

BASE = os.environ.get("KIVORA_SITE_URL", "").rstrip("/")
CACHE = os.environ.get("KIVORA_SITE_TTS_CACHE", "")
if not BASE or not CACHE:
    sys.exit('KIVORA_SITE_URL / KIVORA_SITE_TTS_CACHE are not set: scripts/site up && eval "$(scripts/site env)"')
_parts = urllib.parse.urlsplit(BASE)
HOST, PORT = _parts.hostname, _parts.port or 80
ARABIC = re.compile("[\u0600-\u06ff]")
VOICE = "ar-EG-SalmaNeural"
# The default voice's engine settings, as the plugin keys its cache.
ENGINE = "espeak-ng|ar+f3|55|160|lame|32"
TIMEOUT = 60


def demo_user(role):
    return os.environ[f"KIVORA_DEMO_{role.upper()}_USER"], os.environ[f"KIVORA_DEMO_{role.upper()}_PASSWORD"]


def fresh_address():
    return f"127.{random.randint(1, 254)}.{random.randint(0, 255)}.{random.randint(1, 254)}"


def call(method, target, body=None, headers=None, source="127.0.0.1", host=None):
    connection = http.client.HTTPConnection(HOST, PORT, timeout=TIMEOUT, source_address=(source, 0))
    try:
        headers = dict(headers or {})
        if host is not None:
            connection.putrequest(method, target, skip_host=True)
            connection.putheader("Host", host)
            for name, value in headers.items():
                connection.putheader(name, value)
            connection.putheader("Content-Length", str(len(body or b"")))
            connection.endheaders(body)
        else:
            connection.request(method, target, body=body, headers=headers)
        response = connection.getresponse()
        return Answer(response.status, response.headers, response.read())
    finally:
        connection.close()


def rest(method, route, query=(), body=None, auth=None, reader=None, source="127.0.0.1"):
    params = [("rest_route", route)] + list(query.items() if isinstance(query, dict) else query)
    headers = {"Accept": "application/json"}
    data = None
    if body is not None:
        headers["Content-Type"] = "application/json"
        data = json.dumps(body).encode("utf-8")
    if auth is not None:
        headers["Authorization"] = "Basic " + base64.b64encode(f"{auth[0]}:{auth[1]}".encode()).decode()
    if reader is not None:
        headers["X-Kivora-Reader"] = reader
    return call(method, "/?" + urllib.parse.urlencode(params), data, headers, source)


def speech(text, source="127.0.0.1"):
    return call("GET", f"/wp-admin/admin-ajax.php?action=kivora_tts&v={VOICE}&t={urllib.parse.quote_plus(text)}",
                source=source)


def cache_file(text):
    key = hashlib.sha256(f"{ENGINE}\0{VOICE}\0{' '.join(text.split())}".encode("utf-8")).hexdigest()
    return os.path.join(CACHE, key[:2], key + ".mp3")


_auth = {}


def app_auth(role):
    if role not in _auth:
        user, password = demo_user(role)
        answer = rest("POST", "/kivora/v1/login", body={"username": user, "password": password})
        assert answer.status == 200, answer.body[:200]
        _auth[role] = (answer.json["user"]["username"], answer.json["app_password"])
    return _auth[role]


class HostileTestCase(unittest.TestCase):
    def setUp(self):
        self.attacker = fresh_address()

    def assertArabicError(self, answer, status):
        self.assertEqual(answer.status, status, answer.body[:300])
        self.assertIsInstance(answer.json, dict, answer.body[:300])
        self.assertRegex(answer.json.get("message", ""), ARABIC)

    def assertThrottled(self, answer):
        self.assertArabicError(answer, 429)
        self.assertGreater(int(answer.header("Retry-After")), 0)

    def new_post(self, title=None, content="<p>نص مقال كتبه اختبار آلي للموقع.</p>"):
        auth = app_auth("author")
        body = {"title": title or "مقال اختبار " + uuid.uuid4().hex[:8], "content": content, "status": "publish"}
        answer = rest("POST", "/wp/v2/posts", body=body, auth=auth)
        self.assertEqual(answer.status, 201, answer.body[:300])
        self.addCleanup(rest, "DELETE", f"/wp/v2/posts/{answer.json['id']}", {"force": "true"}, auth=auth)
        return answer.json

    def published_text(self):
        """A new post whose whole radio text is its title; that text."""
        post = self.new_post(title=f"خبر عاجل رقم {uuid.uuid4().int % 10**9}", content="")
        return " ".join(html.unescape(post["title"]["rendered"]).split())

    def counts(self, post_id):
        return rest("GET", f"/wp/v2/posts/{post_id}").json["kivora"]


class SpeechAttack(HostileTestCase):
    def test_random_texts_start_nothing_and_are_throttled(self):
        texts = [f"نص عشوائي {uuid.uuid4().hex}" for _ in range(20)]
        with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
            answers = list(pool.map(lambda t: speech(t, self.attacker), texts))
        for answer in answers:
            self.assertIn(answer.status, (403, 429), answer.body[:200])
            self.assertRegex(answer.json["message"], ARABIC)
        # One at a time, the rate is met within its 30 misses.
        for n in range(31):
            text = f"نص عشوائي {uuid.uuid4().hex}"
            texts.append(text)
            answer = speech(text, self.attacker)
            if answer.status == 429:
                break
            self.assertArabicError(answer, 403)
        self.assertThrottled(answer)
        for text in texts:
            self.assertFalse(os.path.exists(cache_file(text)), "a refused text was spoken")
        # A reader who behaves, elsewhere, still hears the site's texts.
        published = self.published_text()
        self.assertEqual(speech(published, fresh_address()).status, 200)
        # The throttled address still gets what is spoken already.
        heard = speech(published, self.attacker)
        self.assertEqual((heard.status, heard.header("Content-Type")), (200, "audio/mpeg"))

    def test_busy_site_answers_503_with_retry_after(self):
        spoken = self.published_text()
        self.assertEqual(speech(spoken).status, 200)
        waiting = self.published_text()
        slots = os.path.join(CACHE, ".slots")
        owner = os.stat(CACHE)
        held = []
        try:
            # Every synthesis slot the site may have.
            for n in range(64):
                path = os.path.join(slots, f"{n}.lock")
                fd = os.open(path, os.O_RDONLY | os.O_CREAT, 0o644)
                os.chown(path, owner.st_uid, owner.st_gid)
                fcntl.flock(fd, fcntl.LOCK_EX)
                held.append(fd)
            busy = speech(waiting, self.attacker)
            self.assertArabicError(busy, 503)
            self.assertGreater(int(busy.header("Retry-After")), 0)
            self.assertFalse(os.path.exists(cache_file(waiting)))
            # What is spoken already is served meanwhile.
            self.assertEqual(speech(spoken, self.attacker).status, 200)
        finally:
            for fd in held:
                os.close(fd)
        self.assertEqual(speech(waiting, self.attacker).status, 200)
        self.assertTrue(os.path.exists(cache_file(waiting)))


class CounterAttack(HostileTestCase):
    def test_view_loop_counts_once_per_reader_and_a_few_per_address(self):
        post = self.new_post()
        route = f"/kivora/v1/view/{post['id']}"
        loops = [
            ("no reader id", [None] * 15, 1),
            ("one reader id", [uuid.uuid4().hex] * 15, 2),
            # A new id each time: bounded by the address's 20 per article.
            ("a new reader id each time", [uuid.uuid4().hex for _ in range(30)], 20),
        ]
        for name, readers, views in loops:
            with self.subTest(name):
                for reader in readers:
                    answer = rest("POST", route, reader=reader, source=self.attacker)
                    self.assertEqual(answer.status, 200, answer.body[:200])
                    self.assertLessEqual(answer.json["views"], views)
                self.assertEqual(answer.json, {"views": views})
                self.assertEqual(self.counts(post["id"])["views"], views)
        # A reader elsewhere still counts.
        self.assertEqual(rest("POST", route, reader=uuid.uuid4().hex, source=fresh_address()).json, {"views": 21})

    def test_share_loop(self):
        post = self.new_post()
        for _ in range(15):
            answer = rest("POST", f"/kivora/v1/share/{post['id']}", source=self.attacker)
            self.assertEqual((answer.status, answer.json), (200, {"shares": 1}))

    def test_removals_take_back_only_the_readers_own(self):
        post = self.new_post()
        route = f"/kivora/v1/react/{post['id']}"
        readers = [uuid.uuid4().hex for _ in range(3)]
        for reader in readers:
            rest("POST", route, {"type": "love", "action": "add"}, reader=reader)
        for reader in [None] * 20 + [uuid.uuid4().hex for _ in range(20)]:
            answer = rest("POST", route, {"type": "love", "action": "remove"}, reader=reader, source=self.attacker)
            self.assertEqual((answer.status, answer.json["love"]), (200, 3))
        # Adding again and again is one reaction too.
        for _ in range(10):
            answer = rest("POST", route, {"type": "angry", "action": "add"}, source=self.attacker)
        self.assertEqual(answer.json["angry"], 1)
        self.assertEqual(rest("POST", route, {"type": "love", "action": "remove"}, reader=readers[0]).json["love"], 2)
        self.assertEqual(self.counts(post["id"])["reactions"]["love"], 2)


class AccountAttack(HostileTestCase):
    def register(self, login, source, **extra):
        body = {"username": login, "email": f"{login}@kivora.example", "password": "long enough 9", **extra}
        return rest("POST", "/kivora/v1/register", body=body, source=source)

    def test_bulk_registration_is_throttled(self):
        names = ["bulk_" + uuid.uuid4().hex[:12] for _ in range(6)]
        for name in names[:5]:
            self.assertEqual(self.register(name, self.attacker).status, 201)
        refused = self.register(names[5], self.attacker)
        self.assertThrottled(refused)
        self.assertNotIn("app_password", refused.json)
        login = rest("POST", "/kivora/v1/login", body={"username": names[5], "password": "long enough 9"})
        self.assertEqual(login.status, 401, "the refused account exists")
        # Someone else registers as usual.
        self.assertEqual(self.register("reader_" + uuid.uuid4().hex[:12], fresh_address()).status, 201)

    def test_wordpress_registration_hooks_and_bounds(self):
        cases = [
            ("an anti-spam plugin refuses", "spam_bot" + uuid.uuid4().hex[:8], {}, "رفض مرشح الرسائل المزعجة هذا التسجيل."),
            ("a display name too long", "reader_" + uuid.uuid4().hex[:12], {"name": "ا" * 51}, None),
        ]
        for label, name, extra, message in cases:
            with self.subTest(label):
                answer = self.register(name, fresh_address(), **extra)
                self.assertArabicError(answer, 400)
                if message:
                    self.assertEqual(answer.json["message"], message)
                login = rest("POST", "/kivora/v1/login", body={"username": name, "password": "long enough 9"})
                self.assertEqual(login.status, 401)

    def test_password_guessing_is_throttled(self):
        user, password = demo_user("subscriber")
        for n in range(10):
            answer = rest("POST", "/kivora/v1/login", body={"username": user, "password": f"guess {n}"}, source=self.attacker)
            self.assertArabicError(answer, 401)
        # Even the right password: the address has used up its tries.
        answer = rest("POST", "/kivora/v1/login", body={"username": user, "password": password}, source=self.attacker)
        self.assertThrottled(answer)
        self.assertNotIn("app_password", answer.json)
        self.assertEqual(rest("POST", "/kivora/v1/login", body={"username": user, "password": password},
                              source=fresh_address()).status, 200)


class CommentAttack(HostileTestCase):
    def comments(self, post_id):
        return rest("GET", "/wp/v2/comments", {"post": post_id, "per_page": 100}).json

    def guest(self, post_id, text, source):
        return rest("POST", "/wp/v2/comments", body={"post": post_id, "content": text, "author_name": "زائر"}, source=source)

    def test_guest_comment_flood_is_throttled(self):
        post = self.new_post()
        for n in range(10):
            self.assertEqual(self.guest(post["id"], f"تعليق رقم {n} {uuid.uuid4().hex}", self.attacker).status, 201)
        self.assertThrottled(self.guest(post["id"], f"تعليق زائد {uuid.uuid4().hex}", self.attacker))
        self.assertEqual(len(self.comments(post["id"])), 10)
        # A signed-in reader at that address, and a guest elsewhere, still comment.
        signed = rest("POST", "/wp/v2/comments", body={"post": post["id"], "content": "تعليق من حساب"},
                      auth=app_auth("subscriber"), source=self.attacker)
        self.assertEqual(signed.status, 201, signed.body[:200])
        self.assertEqual(self.guest(post["id"], f"تعليق ضيف {uuid.uuid4().hex}", fresh_address()).status, 201)

    def test_anti_spam_hook_refuses_a_guest_comment(self):
        post = self.new_post()
        answer = self.guest(post["id"], "اشتر الآن spam-marker", fresh_address())
        self.assertArabicError(answer, 403)
        self.assertEqual(answer.json["message"], "رفض مرشح الرسائل المزعجة هذا التعليق.")
        self.assertEqual(self.comments(post["id"]), [])


class HostAttack(HostileTestCase):
    def test_foreign_host_is_refused(self):
        targets = ["/?rest_route=/wp/v2/posts", "/wp-login.php",
                   f"/wp-admin/admin-ajax.php?action=kivora_tts&t={urllib.parse.quote_plus('انتهت النشرة')}"]
        hosts = ["attacker.example", f"attacker.example:{PORT}", f"localhost:{PORT}", "127.0.0.1", f"127.0.0.2:{PORT}"]
        for target in targets:
            for host in hosts:
                with self.subTest(target=target, host=host):
                    answer = call("GET", target, host=host, source=self.attacker)
                    self.assertEqual(answer.status, 421)
                    self.assertNotIn(b"wp-", answer.body)
                    self.assertNotIn(b"ID3", answer.body[:3])
            with self.subTest(target=target, host="own"):
                self.assertEqual(call("GET", target, host=f"{HOST}:{PORT}").status, 200)


def main():
    program = unittest.main(exit=False, verbosity=2)
    result = program.result
    failed = {getattr(test, "test_case", test).id() for test, _ in result.failures + result.errors}
    passed = max(0, result.testsRun - len(failed) - len(result.skipped))
    print(f"site hostile: {passed} passed, {len(failed)} failed")
    sys.exit(0 if result.wasSuccessful() and result.testsRun > 0 else 1)


if __name__ == "__main__":
    main()
