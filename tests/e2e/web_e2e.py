#!/usr/bin/python3
"""The browser page end to end: the built page in headless Chromium (typed
at through the DevTools protocol) or Firefox ESR (through Marionette), its
canvas read back and compared pixel for pixel with what snake-replay draws
for the same keys; a game played to a record, saved with the page's "Save
this game" and replayed by snake-replay to the same pictures and the same
records.txt; with a hall of fame, the game that made the record sent there
with "Send to the hall of fame" and credited; the record still in the table
after a reload; and the ends of a run (Esc on the main menu with its wipe
drawn to the last line, Ctrl+Break) with the page's message and a new run on
Enter.

    web_e2e.py [--browser chromium|firefox] PAGE_DIR SNAKE_REPLAY [SNAKE_HALL]

With SNAKE_HALL, the page is a copy of PAGE_DIR that names a snake-hall
server of the test's own, as scripts/web.sh --hall writes it.

Every comparison is made while the game waits for a key, when the picture
cannot change, so the speed of the machine does not matter."""

import base64
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browsers  # noqa: E402
import cdp  # noqa: E402

PATIENCE = 90  # seconds for one screen: the start-up pause, crawl and wipes take about 6
GAP = "wait 400000"  # in a replay: long enough for the game to be waiting again

# The board's cell (column, row) has its top-left corner here; 24 x 12 cells.
BOARD_COLUMNS, BOARD_ROWS = 24, 12
FOOD_COLOUR = 6


# What the page asks of Web Audio: each oscillator started (its type), each
# pitch set, each stop.
TONE_PROBE = """
window.toneLog = [];
(() => {
  const start = OscillatorNode.prototype.start, stop = OscillatorNode.prototype.stop;
  const set = AudioParam.prototype.setValueAtTime;
  OscillatorNode.prototype.start = function (...args) {
    window.toneLog.push('start ' + this.type);
    return start.apply(this, args);
  };
  OscillatorNode.prototype.stop = function (...args) {
    window.toneLog.push('stop');
    return stop.apply(this, args);
  };
  AudioParam.prototype.setValueAtTime = function (value, time) {
    if (value > 1) window.toneLog.push('hz ' + Math.round(value));
    return set.call(this, value, time);
  };
})();
"""


# The times the page gives Web Audio for the start of a tone and for the
# start of its fade-out.
TONE_TIMES = """
window.toneTimes = [];
(() => {
  const start = OscillatorNode.prototype.start;
  OscillatorNode.prototype.start = function (when) {
    window.toneTimes.push(['start', when, this.context.sampleRate]);
    return start.apply(this, arguments);
  };
  const hold = AudioParam.prototype.setValueAtTime;
  AudioParam.prototype.setValueAtTime = function (value, when) {
    if (value > 0 && value <= 1) window.toneTimes.push(['hold', when]);
    return hold.apply(this, arguments);
  };
})();
"""


# The files the page offers as downloads, kept to be read back.
DOWNLOAD_PROBE = """
window.downloads = [];
(() => {
  const make = URL.createObjectURL;
  URL.createObjectURL = function (blob) {
    window.downloads.push(blob);
    return make.call(URL, blob);
  };
})();
"""
READ_LAST_DOWNLOAD = """
(async () => {
  const bytes = new Uint8Array(await window.downloads[window.downloads.length - 1].arrayBuffer());
  let text = '';
  for (const byte of bytes) text += String.fromCharCode(byte);
  return btoa(text);
})()
"""


def cell_origin(column, row):
    return 126 + 15 * column, 86 + 15 * row


class Hall:
    """snake-hall serve on a free port, taking the page's origin."""

    def __init__(self, binary, folder, origin):
        self.folder = folder
        os.makedirs(folder)
        self.log = open(os.path.join(folder, "hall.log"), "w")
        self.process = subprocess.Popen(
            [binary, "serve", "--listen", "127.0.0.1:0", "--origin", origin], cwd=folder,
            stdout=self.log, stderr=subprocess.PIPE, text=True)
        self.url = None
        for line in self.process.stderr:
            self.log.write(line)
            if "serving on " in line:
                self.url = line.split("serving on ", 1)[1].strip().rstrip("/")
                break
        if not self.url:
            raise RuntimeError("snake-hall did not start: see " + folder)

    def fetch(self, path):
        with urllib.request.urlopen(self.url + path, timeout=300) as answer:
            return answer.read()

    def made(self, path, seconds=300):
        """A picture the hall makes in the background: 202 until it is made."""
        deadline = time.monotonic() + seconds
        while True:
            with urllib.request.urlopen(self.url + path, timeout=300) as answer:
                if answer.status != 202 or time.monotonic() > deadline:
                    return answer.read()
            time.sleep(0.5)

    def records(self):
        return json.loads(self.fetch("/api/records"))["records"]

    def close(self):
        self.process.terminate()
        self.process.wait(timeout=60)


def name_the_hall(page_dir, url):
    """The page built without a hall, given one as the build names it
    (cmake/web_index.cmake, which scripts/web.sh --hall runs)."""
    path = os.path.join(page_dir, "index.html")
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "cmake",
                          "web_index.cmake")
    subprocess.run(["cmake", "-DHALL=" + url, "-DSOURCE=" + path, "-DOUTPUT=" + path, "-P",
                    script], check=True, capture_output=True)


class Run:
    def __init__(self, browser_name, page_dir, replay_binary, hall_binary=None):
        self.browser_name = browser_name
        self.replay_binary = os.path.abspath(replay_binary)
        self.work = tempfile.mkdtemp(prefix="snake-web-e2e-")
        self.failures = 0
        self.passes = 0
        self.hall = None
        if hall_binary:
            copy = os.path.join(self.work, "page")
            shutil.copytree(page_dir, copy)
            page_dir = copy
        self.server = cdp.PageServer(os.path.abspath(page_dir))
        if hall_binary:
            self.hall = Hall(os.path.abspath(hall_binary), os.path.join(self.work, "hall"),
                             "http://127.0.0.1:%d" % self.server.port)
            name_the_hall(page_dir, self.hall.url)
        self.browser = None

    # --- snake-replay ---------------------------------------------------------

    def replay(self, name, lines, folder):
        """The replay's picture at the end of the script, and the unit it ended at."""
        script = os.path.join(self.work, name + ".keys")
        with open(script, "w") as out:
            out.write("\n".join(lines) + "\n")
        picture = os.path.join(self.work, name + ".png")
        done = subprocess.run([self.replay_binary, "--dir", folder, "--final", picture, script],
                              capture_output=True, text=True, timeout=300)
        ended = re.search(r"script ended at unit (\d+)", done.stderr)
        if done.returncode != 0 or not ended:
            raise RuntimeError("snake-replay of %s: %s" % (name, done.stderr))
        return cdp.read_indexed_png(picture)[2], int(ended.group(1))

    def fresh_folder(self, name):
        folder = os.path.join(self.work, name)
        os.makedirs(folder)
        with open(os.path.join(folder, "records.txt"), "wb") as out:
            out.write(bytes(650))
        return folder

    # --- checks ---------------------------------------------------------------

    def check(self, ok, what):
        if ok:
            self.passes += 1
            print("ok: " + what)
        else:
            self.failures += 1
            print("FAIL: " + what)
        return ok

    def await_key_wait(self, what):
        self.browser.wait_for("typeof snakeHost == 'object' && snakeHost.keyWaiter !== null", PATIENCE,
                              "the game to wait for a key (%s)" % what)

    def await_ended(self, what):
        self.browser.wait_for("typeof snakeHost == 'object' && snakeHost.restartWaiter !== null", PATIENCE,
                              "the run to end (%s)" % what)

    def compare(self, name, expected):
        """The canvas against the replay's picture; on a difference, both and
        a difference image are kept."""
        actual = self.browser.canvas_colours()
        differing = sum(1 for a, b in zip(actual, expected) if a != b)
        if self.check(differing == 0, "the page shows the replay's %s screen" % name):
            return True
        print("   %d pixels differ; see %s/%s-*.png" % (differing, self.work, name))
        cdp.write_png(os.path.join(self.work, name + "-page.png"), 640, 480,
                      cdp.colours_to_rgb_rows(actual))
        cdp.write_png(os.path.join(self.work, name + "-replay.png"), 640, 480,
                      cdp.colours_to_rgb_rows(expected))
        cdp.write_png(os.path.join(self.work, name + "-diff.png"), 640, 480,
                      [[c for a, b in zip(actual[y * 640:(y + 1) * 640],
                                          expected[y * 640:(y + 1) * 640])
                        for c in ((255, 0, 0) if a != b else (40, 40, 40))]
                       for y in range(480)])
        return False

    def message(self):
        return self.browser.evaluate(
            "document.getElementById('message').hidden ? '' : "
            "document.getElementById('message').textContent")

    # --- the run --------------------------------------------------------------

    def type_keys(self, keys):
        for key in keys:
            self.browser.key(key)

    def saved_game(self, name):
        """The page's "Save this game": the session so far as a recording."""
        self.browser.evaluate(
            "document.querySelector('button[aria-label=\"Save this game\"]').click()")
        text = base64.b64decode(self.browser.evaluate(READ_LAST_DOWNLOAD, await_promise=True))
        path = os.path.join(self.work, name + ".txt")
        with open(path, "wb") as out:
            out.write(text)
        return path, text.decode("utf-8")

    def replay_saved(self, name):
        """The page's recording replayed in an empty folder: its last picture
        and the folder, whose records.txt the replay wrote."""
        recording, text = self.saved_game(name)
        folder = os.path.join(self.work, name)
        os.makedirs(folder)
        picture = os.path.join(self.work, name + "-replay-final.png")
        done = subprocess.run([self.replay_binary, "--dir", folder, "--final", picture, recording],
                              capture_output=True, text=True, timeout=300)
        if done.returncode != 0 or "script ended" not in done.stderr:
            raise RuntimeError("snake-replay of the page's %s: %s" % (name, done.stderr))
        return cdp.read_indexed_png(picture)[2], folder, text

    def page_records(self):
        return base64.b64decode(self.browser.evaluate(
            "(() => { let t = ''; for (const b of FS.readFile('/snake/records.txt'))"
            " t += String.fromCharCode(b); return btoa(t); })()"))

    def main(self):
        # What the replay shows for each screen that the clock does not touch,
        # in one session's key order.
        menu_keys = ["Enter"]
        options_keys = menu_keys + ["Down", "Enter"]
        screens = self.fresh_folder("screens")
        scripts = {}
        for name, keys in [("intro", []), ("menu", menu_keys), ("options", options_keys)]:
            scripts[name] = self.replay(name, [line for key in keys for line in (GAP, "key " + key)]
                                        + [GAP], screens)

        # The probes are the first script of the page, put there by the test's
        # server; the picture is asked for at whole numbers, where each of its
        # pixels can be read back.
        self.server.inject = "\n".join([TONE_PROBE, TONE_TIMES, DOWNLOAD_PROBE,
                                        "localStorage.setItem('snake.wholeNumbers', '1');"])
        self.browser = browsers.open_browser(self.browser_name)
        b = self.browser
        b.keep_focus()
        b.navigate(self.server.url())

        self.await_key_wait("intro")
        self.compare("intro", scripts["intro"][0])
        # The intro's tone came before any key or click: a browser plays
        # nothing then, and the page does not try.
        tones = b.evaluate("window.toneLog")
        self.check(tones == [], "no tone before the first key: %s" % tones)
        b.key("Enter")
        self.await_key_wait("main menu")
        self.compare("main menu", scripts["menu"][0])
        self.type_keys(["Down", "Enter"])
        self.await_key_wait("options box")
        self.compare("options box", scripts["options"][0])
        # F12 offers the screen as the same indexed PNG that the replay writes;
        # the game never sees the key.
        b.key("F12")
        offered = base64.b64decode(b.evaluate(READ_LAST_DOWNLOAD, await_promise=True))
        with open(os.path.join(self.work, "options.png"), "rb") as png:
            self.check(offered == png.read(), "F12 downloads the replay's PNG of the options box")
        self.await_key_wait("options box after F12")
        self.compare("options box after F12", scripts["options"][0])
        self.type_keys(["Ctrl+U", "Up", "Enter"])
        self.await_key_wait("a game")
        if self.hall:
            self.check(self.hall_button_hidden(), "no Send to the hall of fame before a record")
        # The food is placed from the time of day, which the page derives as
        # the window does: from the start of the run and the units since. Its
        # recording replays the same game.
        self.compare("game in play", self.replay_saved("game")[0])

        # To the food one step at a time: a direction and Space together make
        # the snake take one step and wait again.
        steps = self.path_to_food(b.canvas_colours())
        bite = self.bite_after(steps[-1])
        moves = steps + bite
        for number, direction in enumerate(moves):
            # The last move bites and ends the game at once: no Space after it,
            # which the name entry would take as the name's first letter.
            keys = [direction] if number == len(moves) - 1 else [direction, "Space"]
            self.step_behind_another_tab(keys, number == 0)
            self.await_key_wait("the move " + direction)
            if number == len(steps) - 1:
                self.compare("game with the first food eaten", self.replay_saved("eaten")[0])
        # The bite's tone: 300 Hz on the speaker's square wave, then silence.
        tones = b.evaluate("window.toneLog")
        self.check(tones == ["hz 300", "start square", "stop"],
                   "the game over sounds 300 Hz and stops: %s" % tones)
        # It lasts its 300 ms on the audio clock, to within one render quantum.
        times = b.evaluate("window.toneTimes")
        starts = [t for t in times if t[0] == "start"]
        holds = [t[1] for t in times if t[0] == "hold"]
        if self.check(len(starts) == 1 and len(holds) == 1, "one tone, one fade: %s" % times):
            length, quantum = holds[0] - starts[0][1], 128 / starts[0][2]
            self.check(abs(length - 0.3) <= quantum,
                       "the tone lasts %.4f s on the audio clock (300 ms within %.1f ms)"
                       % (length, quantum * 1000))
        # The game has ended in a record: the name, then the main menu.
        for key in ["Shift+A", "n", "n", "Enter"]:
            b.key(key)
        self.await_key_wait("the main menu after the record")
        picture, folder, text = self.replay_saved("record")
        self.compare("main menu with the new record", picture)
        with open(os.path.join(folder, "records.txt"), "rb") as replayed:
            table = self.page_records()
            self.check(replayed.read() == table and table != bytes(650),
                       "the saved game replays to the page's records.txt, byte for byte")
        self.check(text.startswith("# snake ") and "\nclock " in text and "\nrecords " in text,
                   "the saved game begins with its version, clock and table")
        if self.hall:
            self.send_to_hall(table)

        # A reload: the record is still there, in the table the next run
        # begins from.
        b.reload()
        self.await_key_wait("intro after the reload")
        b.key("Enter")
        self.await_key_wait("main menu after the reload")
        picture, folder, text = self.replay_saved("reloaded")
        self.compare("main menu after the reload", picture)
        if self.hall:
            self.check(self.hall_button_hidden(), "a new run takes the hall's offer back")
        self.check("\nrecords " + base64.b64encode(table).decode() + "\n" in text,
                   "after the reload the run begins from the table with the record")

        # Esc on the main menu ends the run: the exit's wipe is drawn to its
        # last line, the page says so, Enter plays again.
        b.key("Esc")
        self.await_ended("Esc on the main menu")
        text = self.message()
        self.check(text == "The game has ended (exit code 0). Press Enter to play again.",
                   "Esc on the main menu ends the run: %r" % text)
        exit_folder = self.fresh_folder("exit")
        with open(os.path.join(exit_folder, "records.txt"), "wb") as out:
            out.write(table)
        exit_replay = self.replay_stopped("exit", [GAP, "key Enter", GAP, "key Esc"], exit_folder)
        self.compare("exit wipe", exit_replay)
        b.key("Enter")
        self.await_key_wait("intro of the new run")
        self.check(self.message() == "", "Enter starts a new run, the message gone")
        self.compare("intro of the new run", scripts["intro"][0])

        # Ctrl+Break stops at the next key read, with 255.
        b.key("Ctrl+Pause")
        self.await_ended("Ctrl+Break")
        text = self.message()
        self.check("exit code 255" in text, "Ctrl+Break ends the run: %r" % text)

        # A run-time error is shown the same way: here the records file is
        # gone when the main menu reads it.
        b.key("Enter")
        self.await_key_wait("intro of the third run")
        b.evaluate("FS.unlink('/snake/records.txt')")
        b.key("Enter")
        self.await_ended("the records file gone")
        text = self.message()
        self.check(text == "Runtime error 002 at 0001:0001.\n"
                   "The game has ended (exit code 2). Press Enter to play again.",
                   "a run-time error ends the run with its message: %r" % text)

        # Without a canvas there is no display: the BGI error.
        b.evaluate("document.getElementById('screen').remove()")
        b.key("Enter")
        self.await_ended("no canvas")
        text = self.message()
        self.check(text == "BGI Error: Graphics not initialized (use InitGraph)\n"
                   "The game has ended (exit code 1). Press Enter to play again.",
                   "a page without a canvas gives the BGI error: %r" % text)

    def hall_button_hidden(self):
        return self.browser.evaluate(
            "document.querySelector('button[aria-label=\"Send to the hall of fame\"]').hidden")

    def send_to_hall(self, table):
        """The game that made the record, sent from the page: the hall
        credits the entry the page's own table holds."""
        b = self.browser
        self.check(not self.hall_button_hidden(), "after the record the page offers the hall")
        b.evaluate("document.querySelector('button[aria-label=\"Send to the hall of fame\"]')"
                   ".click()")
        answer = b.wait_for("document.getElementById('hall-answer').textContent"
                            ".startsWith('In the hall of fame')", PATIENCE,
                            "the hall's answer on the page")
        said = b.evaluate("document.getElementById('hall-answer').textContent")
        name = table[1:1 + table[0]].decode("cp866")
        points = table[60] | table[61] << 8
        self.check(answer and said == "In the hall of fame: place 1: %s, %d points" % (name, points),
                   "the hall's answer on the page: %r" % said)
        records = self.hall.records()
        self.check([(r["name"], r["points"]) for r in records] == [(name, points)],
                   "the hall holds the page's record: %s" % records)
        if records:
            gif = self.hall.made(records[0]["animation"])
            self.check(gif.startswith(b"GIF89a") and len(gif) > 1000,
                       "the hall shows the page's game as an animation (%d bytes)" % len(gif))
        self.await_key_wait("the main menu after sending")

    def replay_stopped(self, name, lines, folder):
        """The replay's picture when the program stops (exit code 0)."""
        script = os.path.join(self.work, name + ".keys")
        with open(script, "w") as out:
            out.write("\n".join(lines) + "\n")
        picture = os.path.join(self.work, name + ".png")
        done = subprocess.run([self.replay_binary, "--dir", folder, "--final", picture, script],
                              capture_output=True, text=True, timeout=300)
        if done.returncode != 0 or "exit code 0" not in done.stderr:
            raise RuntimeError("snake-replay of %s: %s" % (name, done.stderr))
        return cdp.read_indexed_png(picture)[2]

    def step_behind_another_tab(self, keys, check):
        """One move of the snake: its keys (a direction, then Space) typed while
        another tab is in front. The keys still arrive, but time stands still,
        so the step's pause cannot end before Space is in the buffer, however
        slowly the keys come: the snake takes exactly one step once the page
        is back in front."""
        b = self.browser
        b.show_other_tab()
        paused = b.wait_for("snakeHost.paused", 10, "the page to notice it is hidden")
        if check:
            self.check(paused, "the page stands still behind another tab")
        for key in keys:
            b.key(key)
        if check:
            time.sleep(1.5)  # fifteen steps' pauses at Normal
            self.check(b.evaluate("snakeHost.keyWaiter") is None,
                       "behind another tab the step's pause does not end")
        b.show_page()
        b.wait_for("!snakeHost.paused", 10, "the page to go on in front")

    def path_to_food(self, colours):
        """The steps from the snake's start (its head at 5,5, heading right, its
        body to the left) to the food that the canvas shows."""
        food = [(c, r) for c in range(1, BOARD_COLUMNS + 1) for r in range(1, BOARD_ROWS + 1)
                if colours[(cell_origin(c, r)[1] + 7) * 640 + cell_origin(c, r)[0] + 7]
                == FOOD_COLOUR]
        if not self.check(len(food) == 1, "one food on the board: %s" % food):
            raise RuntimeError("no food to play to")
        column, row = food[0]
        vertical = ["Down"] * (row - 5) if row > 5 else ["Up"] * (5 - row)
        if column > 5:
            return ["Right"] * (column - 5) + vertical
        # Food at or left of the head is off the snake's row: turn first.
        return vertical + ["Left"] * (5 - column)

    @staticmethod
    def bite_after(last):
        """Three turns that bring the head back onto its own body."""
        turn = {"Up": "Left", "Down": "Left", "Left": "Up", "Right": "Up"}[last]
        opposite = {"Up": "Down", "Down": "Up", "Left": "Right", "Right": "Left"}
        return [turn, opposite[last], opposite[turn]]

    def summary(self, what):
        """The counts, and the exit code: what the failed checks saw is kept."""
        print("%s: %d passed, %d failed" % (what, self.passes, self.failures))
        if self.failures:
            print("what the failed checks saw is kept in " + self.work)
            return 1
        shutil.rmtree(self.work, ignore_errors=True)
        return 0

    def close(self):
        if self.browser:
            self.browser.close()
        self.server.close()
        if self.hall:
            self.hall.close()


def main():
    args = sys.argv[1:]
    browser = "chromium"
    if len(args) >= 2 and args[0] == "--browser" and args[1] in browsers.NAMES:
        browser, args = args[1], args[2:]
    if len(args) not in (2, 3):
        print("usage: web_e2e.py [--browser chromium|firefox] PAGE_DIR SNAKE_REPLAY [SNAKE_HALL]",
              file=sys.stderr)
        return 64
    run = Run(browser, *args)
    try:
        run.main()
    except Exception as error:  # a screen that never came counts as a failure
        run.check(False, "the run went through: %s" % error)
    finally:
        run.close()
    return run.summary("web e2e in " + browser)


if __name__ == "__main__":
    sys.exit(main())
