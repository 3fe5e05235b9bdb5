#!/usr/bin/python3
"""The page at home in the hall, end to end in headless Chromium: snake-hall
serves the page as it is built, naming no hall, at its /play/; the page
there plays as snake-replay draws the same keys, makes a record and sends it
with "Send to the hall of fame" to the hall that served it, which credits it;
its offline worker, scoped to /play/, keeps the page, which then plays with
the hall gone and the network off.

    web_hall_e2e.py PAGE_DIR SNAKE_REPLAY SNAKE_HALL

Comparisons are made while the game waits for a key, so the speed of the
machine does not matter."""

import json
import os
import subprocess
import sys
import tempfile
import threading
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browsers  # noqa: E402
import web_e2e  # noqa: E402

GAP = web_e2e.GAP
PATIENCE = web_e2e.PATIENCE

# The downloads kept (the page's saved games are replayed), and the picture
# at whole numbers, where each of its pixels can be read back: put into
# every document before its own scripts, as the hall serves the page as it is.
PROBES = web_e2e.DOWNLOAD_PROBE + "\nlocalStorage.setItem('snake.wholeNumbers', '1');\n"


class Hall:
    """snake-hall serve on a free port, with the page at /play/."""

    def __init__(self, binary, replay, folder, page):
        os.makedirs(folder)
        self.err = open(os.path.join(folder, "err"), "w")
        self.process = subprocess.Popen(
            [binary, "serve", "--listen", "127.0.0.1:0", "--replay", replay, "--page", page],
            cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        self.line = ""
        for line in self.process.stderr:
            self.err.write(line)
            if "serving on " in line:
                self.line = line.strip()
                break
        if not self.line:
            raise RuntimeError("snake-hall did not start: see " + folder)
        # Its request log goes on to the file, so that the pipe never fills.
        threading.Thread(target=self.keep_log, daemon=True).start()
        self.url = self.line.split("serving on ", 1)[1].rstrip("/")

    def keep_log(self):
        for line in self.process.stderr:
            self.err.write(line)
            self.err.flush()

    def fetch(self, path):
        with urllib.request.urlopen(self.url + path, timeout=300) as answer:
            return answer.read()

    def records(self):
        return json.loads(self.fetch("/api/records"))["records"]

    # The same wait for a picture made in the background as the page's own
    # hall in web_e2e.py.
    made = web_e2e.Hall.made

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=60)


class HallPage(web_e2e.Run):
    def __init__(self, page_dir, replay_binary, hall_binary):
        # The game's run without its own server: the hall serves the page.
        self.browser_name = "chromium"
        self.replay_binary = os.path.abspath(replay_binary)
        self.work = tempfile.mkdtemp(prefix="snake-web-hall-e2e-")
        self.failures = self.passes = 0
        self.page_dir = os.path.abspath(page_dir)
        self.browser = None
        self.hall = Hall(os.path.abspath(hall_binary), self.replay_binary,
                         os.path.join(self.work, "hall"), self.page_dir)

    def close(self):
        if self.browser:
            self.browser.close()
        self.hall.close()

    def main(self):
        hall = self.hall
        self.check("the page at /play/ from " + self.page_dir in hall.line,
                   "the start-up line names the page: %s" % hall.line)
        self.check(json.loads(hall.fetch("/healthz")).get("page") == "/play/",
                   "/healthz says the page is at /play/")
        with open(os.path.join(self.page_dir, "index.html")) as index:
            self.check('<meta name="snake-hall" content="">' in index.read(),
                       "the page was built naming no hall")
        with urllib.request.urlopen(hall.url + "/play", timeout=60) as answer:
            self.check(answer.url == hall.url + "/play/", "/play leads to /play/: " + answer.url)

        screens = self.fresh_folder("screens")
        intro = self.replay("intro", [GAP], screens)[0]
        self.browser = browsers.open_browser("chromium")
        b = self.browser
        b.call("Page.addScriptToEvaluateOnNewDocument", source=PROBES)
        b.keep_focus()
        page = hall.url + "/play/"
        b.navigate(page)
        self.await_key_wait("the intro from the hall")
        self.compare("intro from the hall", intro)
        self.check(b.evaluate("snakeHall.address()") == hall.url,
                   "the page sends its games to the hall that served it")
        self.installs_its_worker(page)

        b.key("Enter")
        self.await_key_wait("the main menu")
        self.play_to_a_record()
        picture, folder, _ = self.replay_saved("record")
        self.compare("main menu with the new record", picture)
        self.send_to_hall(self.page_records())
        self.plays_offline()

    def installs_its_worker(self, page):
        b = self.browser
        scope = b.evaluate("navigator.serviceWorker.ready.then((r) => r.scope)")
        self.check(scope == page, "the page's worker is scoped to /play/: %s" % scope)
        start = b.evaluate("fetch('manifest.webmanifest').then((r) => r.json())"
                           ".then((m) => [new URL(m.start_url, location).href,"
                           " new URL(m.scope, location).href])")
        self.check(start == [page, page], "the manifest starts and stays at /play/: %s" % start)
        cache = b.evaluate("caches.keys()")
        self.check(len(cache) == 1 and cache[0].startswith("snake-"),
                   "the worker keeps the page in a cache of the build's: %s" % cache)
        b.wait_for("caches.open(%s).then((c) => c.keys()).then((k) => k.length >= 11)"
                   % json.dumps(cache[0]), PATIENCE, "the page's files in the cache")
        kept = b.evaluate("caches.open(%s).then((c) => c.keys()).then((k) => k.map((r) => r.url))"
                          % json.dumps(cache[0]))
        self.check(all(url.startswith(page) for url in kept) and page in kept
                   and page + "snake.wasm" in kept,
                   "the cache holds the page's files from /play/: %s" % kept)

    def play_to_a_record(self):
        """A game at Normal from the main menu: to the food, then a bite, and
        the name Ann."""
        b = self.browser
        b.key("Enter")
        self.await_key_wait("a game")
        self.check(self.hall_button_hidden(), "no Send to the hall of fame before a record")
        steps = self.path_to_food(b.canvas_colours())
        moves = steps + self.bite_after(steps[-1])
        for number, direction in enumerate(moves):
            keys = [direction] if number == len(moves) - 1 else [direction, "Space"]
            self.step_behind_another_tab(keys, False)
            self.await_key_wait("the move " + direction)
        for key in ["Shift+A", "n", "n", "Enter"]:
            b.key(key)
        self.await_key_wait("the main menu after the record")

    def plays_offline(self):
        """The hall gone and the network off: the worker serves the page,
        which plays as the replay draws."""
        b = self.browser
        self.hall.close()
        b.set_offline(True)
        try:
            b.reload()
            self.await_key_wait("the intro offline")
            folder = self.fresh_folder("offline")
            with open(os.path.join(folder, "records.txt"), "wb") as out:
                out.write(self.page_records())
            self.compare("intro offline", self.replay("intro-offline", [GAP], folder)[0])
            for key in ["Enter", "Enter"]:
                b.key(key)
                self.await_key_wait("offline: " + key)
            self.compare("game offline", self.replay_saved("offline-game")[0])
        finally:
            b.set_offline(False)


def main():
    if len(sys.argv) != 4:
        print("usage: web_hall_e2e.py PAGE_DIR SNAKE_REPLAY SNAKE_HALL", file=sys.stderr)
        return 64
    run = HallPage(*sys.argv[1:])
    try:
        run.main()
    except Exception as error:  # a screen that never came counts as a failure
        run.check(False, "the run went through: %s" % error)
    finally:
        run.close()
    return run.summary("web hall e2e in chromium")


if __name__ == "__main__":
    sys.exit(main())
