#!/usr/bin/python3
"""The page for every player, end to end, in headless Chromium or Firefox ESR:

- a phone with touch alone: the controls around the picture, a whole game
  played by taps (and a swipe) from the intro to a record named through the
  soft keyboard's field, the record then found in the table;
- the picture's size and sharpness at 1366x768, 1920x937 and 390x844, and in
  full screen: every pixel as the sharp rule makes it from snake-replay's
  picture;
- a pretend pad, polled only while it is connected;
- offline play after one visit, and a new build replacing the cache;
- the honest failures: no focus, no IndexedDB or one that refuses (a record
  kept for the session), a missing or cut snake.wasm, no JavaScript, and the
  README's link.

    web_players_e2e.py [--browser chromium|firefox] PAGE_DIR SNAKE_REPLAY

Comparisons are made while the game waits for a key, so the speed of the
machine does not matter."""

import base64
import json
import os
import shutil
import struct
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browsers  # noqa: E402
import cdp  # noqa: E402
import web_e2e  # noqa: E402

PATIENCE = web_e2e.PATIENCE
GAP = web_e2e.GAP
KEY_WAIT = "typeof snakeHost == 'object' && snakeHost.keyWaiter !== null"
BOARD_COLUMNS, BOARD_ROWS = web_e2e.BOARD_COLUMNS, web_e2e.BOARD_ROWS
CONTROLS = ["Up", "Down", "Left", "Right", "Enter", "Esc", "Space", "Y", "N"]
# A channel of a mixed pixel may be off by this much from the exact mix: the
# picture's weights are kept in 1/256 steps.
MIX_SLACK = 3

# What every page of the test has first: the downloads kept (the page's
# saved games are replayed) and the picture at whole numbers, where each of
# its pixels is read back.
BASE = web_e2e.DOWNLOAD_PROBE + "\nlocalStorage.setItem('snake.wholeNumbers', '1');\n"

# A pad that the test plugs in and presses: navigator.getGamepads reports it
# once it is connected.
PRETEND_PAD = """
window.pretendPad = {index: 0, id: 'pretend pad', connected: true, mapping: 'standard',
                     timestamp: 0, axes: [0, 0, 0, 0],
                     buttons: Array.from({length: 17}, () => ({pressed: false, value: 0}))};
window.padPlugged = false;
navigator.getGamepads = () => [window.padPlugged ? window.pretendPad : null, null, null, null];
"""

# The picture's frames, counted: a pad polled for nothing would draw none,
# so the count of animation frames asked for is what shows the polling.
FRAME_COUNTER = """
window.framesAsked = 0;
(() => {
  const ask = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) => { window.framesAsked += 1; return ask(callback); };
})();
"""

def cell_centre(column, row):
    x, y = web_e2e.cell_origin(column, row)
    return x + 7, y + 7


def sharp_axis(canvas, picture):
    """For each picture pixel along one axis, the canvas pixels it shows and
    how much of it each covers: the sharp rule, worked out exactly."""
    out = []
    for d in range(picture):
        a, b = d * canvas / picture, (d + 1) * canvas / picture
        i = int(a)
        if b <= i + 1 + 1e-9 or i + 1 >= canvas:
            out.append(((i, 1.0),))
        else:
            out.append(((i, (i + 1 - a) / (b - a)), (i + 1, (b - i - 1) / (b - a))))
    return out


def place_picture(width, height):
    """Where the sharp picture lies on a canvas of width x height."""
    w, h = (height * 640 + 240) // 480, height
    if w > width:
        w, h = width, min(height, (width * 480 + 320) // 640)
    return (width - w) // 2, (height - h) // 2, w, h


class Players(web_e2e.Run):
    def __init__(self, browser_name, page_dir, replay_binary):
        super().__init__(browser_name, page_dir, replay_binary)
        self.page_dir = os.path.abspath(page_dir)
        self.servers = [self.server]

    def serve(self, inject="", files=None, folder=None):
        """A server of its own, on a port of its own: an origin whose storage
        and service worker no other part of the test has touched."""
        server = cdp.PageServer(folder or self.page_dir, inject=inject, files=files)
        self.servers.append(server)
        return server

    def close(self):
        if self.browser:
            self.browser.close()
        for server in self.servers:
            server.close()

    def centre_of(self, selector):
        return self.browser.evaluate(
            "(() => { const r = document.querySelector(%s).getBoundingClientRect();"
            " return [r.x + r.width / 2, r.y + r.height / 2]; })()" % json.dumps(selector))

    def tap(self, label):
        self.browser.tap(*self.centre_of('[aria-label="%s"]' % label))

    def canvas_rect(self):
        return self.browser.evaluate(
            "(() => { const r = document.getElementById('screen').getBoundingClientRect();"
            " return [r.x, r.y, r.width, r.height]; })()")

    # --- a phone, by touch alone -------------------------------------------------

    def phone_game(self):
        b = self.browser
        width = 390 if b.name == "chromium" else 500  # Firefox's narrowest window
        server = self.serve(inject=BASE)
        b.set_viewport(width, 844, 3, True)
        b.navigate(server.url())
        self.await_key_wait("the phone's intro")
        # The first touch (here on the title) brings the controls.
        b.tap(*self.centre_of("h1"))
        b.wait_for("document.body.classList.contains('touch')", 10, "the touch controls")
        self.check_controls("portrait")
        self.compare("phone's intro", self.replay("intro", [GAP], self.fresh_folder("intro"))[0])

        # To the options box: Enter, then a swipe down the picture for Down.
        self.tap("Enter")
        self.await_key_wait("the main menu by touch")
        x, y, w, h = self.canvas_rect()
        b.swipe(x + w / 2, y + h * 0.3, x + w / 2, y + h * 0.7)
        self.await_key_wait("the swipe down")
        self.tap("Enter")
        self.await_key_wait("the options box by touch")
        # Very easy, the walls on, Ok: a game that ends at a wall.
        for label in ["Down"] * 4 + ["Enter", "Down", "Enter", "Down", "Enter"]:
            self.tap(label)
            self.await_key_wait("the options box: " + label)
        self.tap("Enter")
        self.await_key_wait("a game by touch")
        self.compare("phone's game in play", self.replay_saved("phone-game")[0])

        self.play_to_the_wall()
        b.wait_for("document.activeElement && document.activeElement.id === 'typing'", PATIENCE,
                   "the name entry to focus the typing field")
        self.check(True, "the name entry focuses the field that opens the phone's keyboard")
        b.type_text("Ann")
        self.await_key_wait("the name typed")
        self.tap("Enter")
        self.await_key_wait("the main menu after the record")
        self.check(b.evaluate("document.activeElement === null || "
                              "document.activeElement.id !== 'typing'"),
                   "the field lets go of the focus after the name")
        picture, folder, text = self.replay_saved("phone-record")
        self.compare("phone's main menu with the record", picture)
        table = self.page_records()
        with open(os.path.join(folder, "records.txt"), "rb") as replayed:
            self.check(replayed.read() == table and b"Ann" in table,
                       "the record named Ann by touch is in the table, as the replay made it")
        self.check(b.evaluate("document.documentElement.scrollHeight <= innerHeight + 1 && "
                              "document.documentElement.scrollWidth <= innerWidth + 1"),
                   "the phone's page does not scroll")
        b.set_viewport(844, 390, 3, True)
        b.wait_for("document.getElementById('stage').className === 'side'", 10,
                   "the landscape layout")
        self.check_controls("landscape")

    def check_controls(self, layout):
        """Every control a real button named after its key, at least 48 CSS
        pixels, inside the viewport and clear of the picture."""
        facts = self.browser.evaluate("""(() => {
          const picture = document.getElementById('screen').getBoundingClientRect();
          return %s.map((name) => {
            const button = document.querySelector('button[aria-label="' + name + '"]');
            if (!button) return [name, false];
            const r = button.getBoundingClientRect();
            const apart = r.right <= picture.left || r.left >= picture.right ||
                          r.bottom <= picture.top || r.top >= picture.bottom;
            const inside = r.left >= 0 && r.top >= 0 && r.right <= innerWidth &&
                           r.bottom <= innerHeight;
            return [name, r.width >= 48 && r.height >= 48 && apart && inside,
                    getComputedStyle(button).touchAction];
          });
        })()""" % json.dumps(CONTROLS))
        bad = [f for f in facts if not f[1]]
        self.check(not bad, "%s: the nine controls are buttons of 48 px or more around the "
                   "picture: %s" % (layout, bad or "all"))
        self.check(all(f[2] == "none" for f in facts),
                   "%s: the controls neither scroll nor zoom (touch-action)" % layout)
        viewport = self.browser.evaluate(
            "document.querySelector('meta[name=viewport]').content")
        self.check("user-scalable=no" in viewport and "width=device-width" in viewport,
                   "the viewport is the device's and not zoomed: %s" % viewport)

    def board(self):
        colours = self.browser.canvas_colours()
        return {(c, r): colours[cell_centre(c, r)[1] * 640 + cell_centre(c, r)[0]]
                for c in range(1, BOARD_COLUMNS + 1) for r in range(1, BOARD_ROWS + 1)}

    def play_to_the_wall(self):
        """Steers by taps to the food's row, then straight through the food
        into the wall. Each turn is a direction and Space, which pauses the
        snake again; where it has got to is read from the board."""
        board = self.board()
        food = [cell for cell, colour in board.items() if colour == web_e2e.FOOD_COLOUR]
        if not self.check(len(food) == 1, "one food on the board: %s" % food):
            raise RuntimeError("no food to play to")
        food = food[0]
        head, moving = (5, 5), None
        for _ in range(40):
            if head[1] == food[1] and moving in (None, "Up", "Down") and \
                    (head[0] < food[0] or moving is not None):
                break
            if head[1] == food[1]:
                turn = "Down" if head[1] < BOARD_ROWS else "Up"
            elif moving in ("Up", "Down") and (food[1] - head[1]) * (1 if moving == "Down" else -1) < 0:
                # Past the food's row: a step aside, then back.
                turn = "Right" if head[0] < BOARD_COLUMNS else "Left"
            else:
                turn = "Down" if food[1] > head[1] else "Up"
            before = board
            self.tap(turn)
            self.tap("Space")
            self.await_key_wait("the turn " + turn)
            board = self.board()
            head = self.head_after(before, board, head, turn)
            moving = turn
            print("   %s: the head at %s, the food at %s" % (turn, head, food))
        else:
            raise RuntimeError("the snake did not reach the food's row")
        last = "Right" if food[0] > head[0] else "Left"
        self.tap(last)
        self.await_key_wait("the game's end at the wall")

    @staticmethod
    def head_after(before, after, head, direction):
        """The snake's head after it moved in `direction`: the furthest of the
        cells that the snake took (white before; now its body's black, or the
        head's eye at the cell's middle)."""
        taken = [cell for cell, colour in after.items()
                 if before[cell] == 15 and colour not in (15, web_e2e.FOOD_COLOUR)]
        if not taken:
            return head
        key = {"Right": lambda c: c[0], "Left": lambda c: -c[0],
               "Down": lambda c: c[1], "Up": lambda c: -c[1]}[direction]
        return max(taken, key=key)

    # --- the picture's size and sharpness ------------------------------------------

    def sizes(self):
        b = self.browser
        intro = self.replay("intro-sizes", [GAP], self.fresh_folder("intro-sizes"))[0]
        server = self.serve()
        cases = [("a 1366x768 laptop", 1366, 768, 1, False),
                 ("a 1920x937 window", 1920, 937, 1, False),
                 ("a 390x844 phone", 390 if b.name == "chromium" else 500, 844, 3, True)]
        for name, width, height, ratio, touch in cases:
            b.set_viewport(width, height, ratio, touch)
            b.navigate(server.url())
            self.await_key_wait("the intro on " + name)
            if touch:
                b.tap(*self.centre_of("h1"))
                b.wait_for("document.body.classList.contains('touch')", 10, "touch")
            self.check_picture(name, intro)
            if name.startswith("a 1366"):
                # In full screen the picture is the largest 4:3 area of the
                # screen the browser gives it (1024x768 of a 1366x768 one).
                if b.full_screen("stage"):
                    b.wait_for("document.fullscreenElement !== null", 10, "full screen")
                    largest = ("[Math.round(Math.min(innerWidth, innerHeight * 4 / 3) * "
                               "devicePixelRatio), Math.round(Math.min(innerHeight, "
                               "innerWidth * 3 / 4) * devicePixelRatio)]")
                    b.wait_for("document.getElementById('screen').width === %s[0]" % largest, 10,
                               "the picture in full screen")
                    full = tuple(b.evaluate(largest))
                    self.await_key_wait("the intro in full screen")
                    self.check_picture("full screen, a %dx%d picture" % full, intro, full)
                    b.evaluate("document.exitFullscreen()")
                else:
                    print("note: %s does not go to full screen headless" % b.name)
                b.evaluate("document.getElementById('whole').click()")
                b.wait_for("document.getElementById('screen').width === 640", 10,
                           "the picture at whole numbers")
                self.await_key_wait("the intro at whole numbers")
                self.compare("intro at whole numbers on %s" % name, intro)
                b.evaluate("document.getElementById('whole').click()")

    def check_picture(self, name, expected, size=None):
        """The canvas as large as its place in device pixels, the picture
        filling the largest 4:3 area of it, and every pixel as the sharp
        rule makes it from the replay's picture."""
        b = self.browser
        facts = b.evaluate("""(() => {
          const canvas = document.getElementById('screen');
          const r = canvas.getBoundingClientRect();
          const stage = document.getElementById('stage').getBoundingClientRect();
          return [canvas.width, canvas.height, r.width * devicePixelRatio,
                  r.height * devicePixelRatio, stage.width, stage.height, devicePixelRatio];
        })()""")
        width, height, shown_w, shown_h, stage_w, stage_h, ratio = facts
        self.check(abs(width - shown_w) <= 1 and abs(height - shown_h) <= 1,
                   "%s: the canvas has a pixel for each device pixel (%dx%d shown as %.1fx%.1f)"
                   % (name, width, height, shown_w, shown_h))
        if size:
            self.check((width, height) == size, "%s: the picture is %dx%d: %dx%d"
                       % (name, size[0], size[1], width, height))
        else:
            fits = min(stage_w / 640, stage_h / 480) * 640 * ratio
            self.check(width >= fits * 0.85 or b.evaluate("snakePage.touch"),
                       "%s: the picture fills its place (%d of %.0f device pixels across)"
                       % (name, width, fits))
        canvas_w, canvas_h, rgba = cdp.canvas_rgba(b)
        x0, y0, w, h = place_picture(canvas_w, canvas_h)
        across, down = sharp_axis(640, w), sharp_axis(480, h)
        worst, wrong = 0, 0
        for dy in range(canvas_h):
            row = rgba[dy * canvas_w * 4:(dy + 1) * canvas_w * 4]
            inside_y = y0 <= dy < y0 + h
            for dx in range(canvas_w):
                if inside_y and x0 <= dx < x0 + w:
                    want = [0.0, 0.0, 0.0]
                    for sy, vy in down[dy - y0]:
                        for sx, vx in across[dx - x0]:
                            rgb = cdp.PALETTE[expected[sy * 640 + sx]]
                            for k in range(3):
                                want[k] += rgb[k] * vx * vy
                else:
                    want = (0, 0, 0)
                off = max(abs(row[4 * dx + k] - want[k]) for k in range(3))
                if off > MIX_SLACK:
                    wrong += 1
                worst = max(worst, off)
        self.check(wrong == 0, "%s: every pixel of the %dx%d picture is sharp, each canvas pixel "
                   "an equal block (%d off, by at most %.0f)" % (name, w, h, wrong, worst))

    # --- a pad ------------------------------------------------------------------------

    def pad(self):
        b = self.browser
        server = self.serve(inject=BASE + PRETEND_PAD + FRAME_COUNTER)
        b.set_viewport(1280, 1024, 1, False)
        b.navigate(server.url())
        self.await_key_wait("the intro before the pad")
        asked = b.evaluate("window.framesAsked")
        time.sleep(1)
        self.check(b.evaluate("window.framesAsked") == asked and
                   not b.evaluate("snakePads.polling"),
                   "without a pad the page asks for no frames")
        b.evaluate("(() => { window.padPlugged = true;"
                   " window.dispatchEvent(new Event('gamepadconnected')); })()")
        b.wait_for("snakePads.polling", 10, "the pad to be polled")
        menus = self.fresh_folder("pad")
        steps = [(0, "Enter", "the main menu by the pad's A"),
                 (13, "Down", "the options line by the d-pad"),
                 ("stick", "Up", "New game by the stick")]
        lines = []
        for button, key, what in steps:
            if button == "stick":
                self.move_stick(-1)
            else:
                self.press_pad(button)
            self.await_key_wait(what)
            lines += [GAP, "key " + key]
            self.compare(what, self.replay("pad-" + key, lines + [GAP], menus)[0])
        # B is Esc: on the main menu it ends the run; A plays again.
        self.press_pad(1)
        self.await_ended("the pad's B on the main menu")
        self.check("exit code 0" in self.message(), "the pad's B on the main menu ends the run")
        self.press_pad(0)
        self.await_key_wait("a new run by the pad's A")
        self.check(self.message() == "", "the pad's A plays again")
        b.evaluate("(() => { window.padPlugged = false;"
                   " window.dispatchEvent(new Event('gamepaddisconnected')); })()")
        b.wait_for("!snakePads.polling", 10, "the polling to stop")
        asked = b.evaluate("window.framesAsked")
        time.sleep(1)
        self.check(b.evaluate("window.framesAsked") == asked,
                   "once the pad is gone the page asks for no frames")

    def press_pad(self, button):
        b = self.browser
        for pressed in ("true", "false"):
            b.evaluate("(() => { const pad = window.pretendPad;"
                       " pad.buttons[%d] = {pressed: %s, value: %s ? 1 : 0};"
                       " pad.timestamp += 1; })()" % (button, pressed, pressed))
            # Seen by at least one poll.
            done = b.evaluate("window.framesAsked")
            b.wait_for("window.framesAsked > %d + 1" % done, 10, "the pad to be read")

    def move_stick(self, y):
        b = self.browser
        for value in (y, 0):
            b.evaluate("window.pretendPad.axes[1] = %d" % value)
            done = b.evaluate("window.framesAsked")
            b.wait_for("window.framesAsked > %d + 1" % done, 10, "the stick to be read")

    # --- offline ------------------------------------------------------------------------

    def offline(self):
        b = self.browser
        b.set_viewport(1280, 1024, 1, False)
        folder = os.path.join(self.work, "site")
        shutil.copytree(self.page_dir, folder)
        server = self.serve(inject=BASE,
                            folder=folder)
        b.navigate(server.url())
        self.await_key_wait("the first visit")
        manifest = b.evaluate("fetch('manifest.webmanifest').then((r) => r.json())")
        icons = {icon["sizes"] for icon in manifest["icons"]}
        self.check({"192x192", "512x512"} <= icons and manifest["display"] == "fullscreen",
                   "the manifest names the installable icons: %s" % sorted(icons))
        for icon in manifest["icons"]:
            with open(os.path.join(folder, icon["src"]), "rb") as png:
                side = struct.unpack(">II", png.read(24)[16:24])
            self.check("%dx%d" % side == icon["sizes"],
                       "the icon %s is %s" % (icon["src"], icon["sizes"]))
        b.wait_for("navigator.serviceWorker.controller !== null || "
                   "navigator.serviceWorker.ready.then(() => true)", PATIENCE,
                   "the service worker")
        cache = b.evaluate("caches.keys()")
        expected = "snake-%s-" % self.version(folder)
        self.check(len(cache) == 1 and cache[0].startswith(expected),
                   "the cache is named by the build: %s" % cache)
        b.wait_for("caches.open(%s).then((c) => c.keys()).then((k) => k.length >= 11)"
                   % json.dumps(cache[0]), PATIENCE, "the page's files in the cache")
        # Gone: the network and the server.
        port = server.port
        server.close()
        b.set_offline(True)
        try:
            b.reload()
            self.await_key_wait("the intro offline")
            intro = self.replay("intro-offline", [GAP], self.fresh_folder("intro-offline"))[0]
            self.compare("intro offline", intro)
            for key in ["Enter", "Enter"]:
                b.key(key)
                self.await_key_wait("offline: " + key)
            b.key("Right")
            time.sleep(0.5)
            b.key("Space")
            self.await_key_wait("a game offline")
            self.compare("game played offline", self.replay_saved("offline-game")[0])
        finally:
            b.set_offline(False)
        # A new build: its worker fills a cache of its own and drops the old one.
        with open(os.path.join(folder, "sw.js")) as worker:
            text = worker.read()
        with open(os.path.join(folder, "sw.js"), "w") as worker:
            worker.write(text.replace(cache[0], cache[0] + "-next"))
        again = cdp.PageServer(folder, inject=BASE,
                               port=port)
        self.servers.append(again)
        b.navigate(again.url())
        self.await_key_wait("the page after the new build")
        b.wait_for("caches.keys().then((k) => k.length === 1 && k[0] === %s)"
                   % json.dumps(cache[0] + "-next"), PATIENCE, "the new build's cache")
        self.check(True, "a new build's cache replaces the old one")

    @staticmethod
    def version(folder):
        with open(os.path.join(folder, "sw.js")) as worker:
            for line in worker:
                if line.startswith("const cacheName = 'snake-"):
                    return line.split("'")[1].split("-")[1]
        return "?"

    # --- the honest failures ---------------------------------------------------------

    def honest_failures(self):
        b = self.browser
        b.set_viewport(1280, 1024, 1, False)
        self.no_focus()
        b.keep_focus()
        self.storage_refused(
            "no IndexedDB", "Object.defineProperty(window, 'indexedDB', "
            "{value: undefined, configurable: true});")
        self.storage_refused(
            "an open that throws", "IDBFactory.prototype.open = function () {"
            " throw new DOMException('The user denied permission', 'SecurityError'); };")
        self.storage_refused(
            "an open that fails", "IDBFactory.prototype.open = function () {"
            " const request = new EventTarget();"
            " Object.defineProperty(request, 'error', {value: new DOMException('blocked',"
            " 'UnknownError')});"
            " setTimeout(() => { if (request.onerror) request.onerror(new Event('error')); });"
            " return request; };", play=True)
        self.wasm_missing()
        self.no_javascript()
        self.readme()

    def no_focus(self):
        """The page in a frame that does not have the focus, as a game site
        embeds it: paused under its hint until clicked."""
        b = self.browser
        b.keep_focus(False)
        server = self.serve(files={"frame.html": b"<!doctype html><body style='margin:0'>"
                                   b"<iframe src='index.html' style='width:900px;height:700px;"
                                   b"border:0'></iframe></body>"})
        b.navigate(server.url("frame.html"))
        frame = "document.querySelector('iframe').contentWindow"
        # The navigation returns before the new document is there: until
        # then there is no frame to look into.
        b.wait_for("document.querySelector('iframe') !== null && %s.snakeHost !== undefined &&"
                   " %s.snakeHost.running" % (frame, frame), PATIENCE, "the game in the frame")
        time.sleep(1)
        facts = b.evaluate("[%s.snakeHost.paused, %s.document.getElementById('overlay').hidden,"
                           " %s.document.getElementById('overlay').textContent]"
                           % (frame, frame, frame))
        self.check(facts[0] and not facts[1] and facts[2] == "Click or press a key to play",
                   "a frame without focus stands still under its hint: %s" % facts)
        b.click(450, 350)
        b.wait_for("!%s.snakeHost.paused" % frame, 10, "the click to give the focus")
        b.wait_for("%s.snakeHost.keyWaiter !== null" % frame, PATIENCE, "the intro in the frame")
        self.check(b.evaluate("%s.document.getElementById('overlay').hidden" % frame),
                   "a click plays: the hint goes and the intro goes on")

    def storage_refused(self, how, script, play=False):
        b = self.browser
        server = self.serve(inject=BASE + script)
        b.navigate(server.url())
        self.await_key_wait("the intro with " + how)
        notice = b.evaluate("document.getElementById('notice').hidden ? '' : "
                            "document.getElementById('notice').textContent")
        self.check(notice.startswith("Records will not be kept"),
                   "with %s the game runs and says records are not kept: %r" % (how, notice))
        b.key("Enter")
        self.await_key_wait("the main menu with " + how)
        self.check(self.message() == "", "with %s a key works, nothing stopped" % how)
        if not play:
            return
        # A record taken now lasts the session: still there in a new run.
        self.play_record_by_keys()
        b.key("Esc")
        self.await_ended("Esc with " + how)
        b.key("Enter")
        self.await_key_wait("the intro of the next run")
        b.key("Enter")
        self.await_key_wait("the main menu of the next run")
        picture, _, text = self.replay_saved("session-record")
        table = self.page_records()
        self.check(table != bytes(650) and "\nrecords " + base64.b64encode(table).decode() in text,
                   "with %s the record is kept for the session" % how)
        self.compare("main menu of the next run with the record", picture)
        b.reload()
        self.await_key_wait("the intro after a reload with " + how)
        self.check(self.page_records() == bytes(650),
                   "with %s the record is gone after a reload, as the notice said" % how)

    def play_record_by_keys(self):
        """A game at Normal from the main menu: to the food, then a bite."""
        b = self.browser
        b.key("Enter")
        self.await_key_wait("a game")
        steps = self.path_to_food(b.canvas_colours())
        moves = steps + self.bite_after(steps[-1])
        for number, direction in enumerate(moves):
            keys = [direction] if number == len(moves) - 1 else [direction, "Space"]
            self.step_behind_another_tab(keys, False)
            self.await_key_wait("the move " + direction)
        for key in ["Shift+A", "n", "n", "Enter"]:
            b.key(key)
        self.await_key_wait("the main menu after the record")

    def wasm_missing(self):
        b = self.browser
        with open(os.path.join(self.page_dir, "snake.wasm"), "rb") as wasm:
            cut = wasm.read()[:100000]
        for how, body in [("missing", None), ("cut to 100,000 bytes", cut)]:
            # (Without the service worker, which would keep the cut file.)
            server = self.serve(files={"snake.wasm": body, "sw.js": None})
            b.navigate(server.url())
            b.wait_for("!document.getElementById('message').hidden", PATIENCE,
                       "the message for a %s snake.wasm" % how)
            text = self.message()
            self.check(text.startswith("The game could not be loaded:") and "snake.wasm" in text
                       and b.evaluate("document.querySelector('#message button')"
                                      ".textContent") == "Reload",
                       "a %s snake.wasm is said in words, with a reload: %r" % (how, text))
            del server.files["snake.wasm"]
            b.evaluate("document.querySelector('#message button').click()")
            self.await_key_wait("the game after the reload")
            self.check(self.message() == "", "the reload plays once snake.wasm is there")

    def no_javascript(self):
        text, shown = self.browser.without_scripts(self.serve().url())
        self.check("needs JavaScript" in text and not shown,
                   "without JavaScript the page says it needs it, no buttons shown: %r, %s"
                   % (text.strip()[:80], shown))

    def readme(self):
        b = self.browser
        server = self.serve()
        b.navigate(server.url())
        self.await_key_wait("the intro before the README")
        href = b.evaluate("document.querySelector('header a').href")
        b.navigate(href)
        b.wait_for("document.readyState === 'complete'", PATIENCE, "the README")
        facts = b.evaluate("""(async () => {
          const images = [...document.images];
          const links = [...document.querySelectorAll('a[href]')].map((a) => a.href)
              .filter((h) => h.startsWith(location.origin));
          const failed = [];
          for (const link of new Set(links.map((h) => h.split('#')[0])))
            if (!(await fetch(link)).ok) failed.push(link);
          return [document.title, images.length,
                  images.filter((i) => !(i.complete && i.naturalWidth > 0)).map((i) => i.src),
                  failed, document.body.innerText.includes('](')];
        })()""")
        title, count, broken, failed, raw = facts
        self.check(title == "Snake" and count >= 14 and not broken and not failed and not raw,
                   "the README link opens the README as a page, its %d pictures and links "
                   "there (broken %s, failed %s)" % (count, broken, failed))

    PARTS = ("phone_game", "sizes", "pad", "offline", "honest_failures")

    def main(self, parts=PARTS):
        self.browser = browsers.open_browser(self.browser_name)
        self.browser.keep_focus()
        for part in [getattr(self, name) for name in parts]:
            try:
                part()
            except Exception as error:  # one part's failure does not hide the others
                self.check(False, "%s went through: %s" % (part.__name__, error))
                with open(os.path.join(self.work, part.__name__ + ".png"), "wb") as shot:
                    shot.write(self.browser.screenshot())
            self.browser.keep_focus()


def main():
    args = sys.argv[1:]
    browser = "chromium"
    parts = Players.PARTS
    while len(args) > 2 and args[0] in ("--browser", "--part"):
        if args[0] == "--browser" and args[1] in browsers.NAMES:
            browser = args[1]
        elif args[0] == "--part" and args[1] in Players.PARTS:
            parts = [args[1]]
        else:
            break
        args = args[2:]
    if len(args) != 2:
        print("usage: web_players_e2e.py [--browser chromium|firefox] [--part %s] "
              "PAGE_DIR SNAKE_REPLAY" % "|".join(Players.PARTS), file=sys.stderr)
        return 64
    run = Players(browser, *args)
    try:
        run.main(parts)
    finally:
        run.close()
    return run.summary("web players e2e in " + browser)


if __name__ == "__main__":
    sys.exit(main())
