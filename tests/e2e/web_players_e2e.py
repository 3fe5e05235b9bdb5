#!/usr/bin/python3
"""The page for every player, end to end, in headless Chromium or Firefox ESR:

- a phone with touch alone: the controls around the picture, a whole game
  played by taps (and a swipe) from the intro to a record named through the
  soft keyboard's field, the record then found in the table. A tap on the
  picture is Enter (it starts, chooses and pauses), except while the name is
  read, when it brings the keyboard back; the name's frame rises above a
  keyboard (a pretend visual viewport), and a hint says to tap the keyboard
  button while none is open; the canvas says in words what it shows; the
  header keeps its layout while the touch controls come and the hall's
  answer arrives (a hall that cannot be reached, said in words), and
  Chromium counts no layout shift;
- the header's buttons: each acts on the button the finger went down on,
  even when the page moves under it before it comes up, and full screen has
  a button of its own to leave it;
- the picture's size and sharpness at 1366x768, 1920x937 and 390x844, and in
  full screen: every pixel as the sharp rule makes it from snake-replay's
  picture; whole numbers offered only where they keep half the picture;
- a pretend pad, polled only while it is connected;
- offline play after one visit, the README kept too, the manifest's id,
  maskable icon and screenshots, and a new build replacing the cache;
- the honest failures: no focus, no IndexedDB or one that refuses (a record
  kept for the session), a missing or cut snake.wasm (said in words, the
  browser's own behind "Details"), no JavaScript, and the README's link.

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

# A visual viewport that the test shrinks as a phone's keyboard would, from
# the bottom: the page reads window.visualViewport, as it would a real one.
PRETEND_VIEWPORT = """
window.pretendViewport = (() => {
  const viewport = new EventTarget();
  let keyboard = 0;
  Object.defineProperties(viewport, {
    width: {get: () => window.innerWidth},
    height: {get: () => window.innerHeight - keyboard},
    offsetTop: {get: () => 0}, offsetLeft: {get: () => 0},
    pageTop: {get: () => 0}, pageLeft: {get: () => 0}, scale: {get: () => 1},
  });
  viewport.showKeyboard = (height) => {
    keyboard = height;
    viewport.dispatchEvent(new Event('resize'));
  };
  return viewport;
})();
Object.defineProperty(window, 'visualViewport', {configurable: true,
                                                 get: () => window.pretendViewport});
"""

# The layout shifts that Chromium counted on the page, without those that
# followed an input (the Layout Instability API: what Lighthouse adds up).
LAYOUT_SHIFT = """new Promise((resolve) => {
  let total = 0;
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) if (!entry.hadRecentInput) total += entry.value;
  }).observe({type: 'layout-shift', buffered: true});
  setTimeout(() => resolve(total), 200);
})"""

# The header's boxes (itself, its line of messages and each of its buttons
# shown) and the stage's under it.
HEADER_BOXES = """(() => [...document.querySelectorAll('header, #status, header button, header a, #stage')]
  .filter((e) => e.offsetParent !== null || e.tagName === 'HEADER')
  .map((e) => { const r = e.getBoundingClientRect();
                return [e.id || e.tagName, Math.round(r.x), Math.round(r.y),
                        Math.round(r.width), Math.round(r.height)]; }))()"""

# The name's frame (y 330..355 of the picture) and its prompt (down to 412),
# in CSS pixels of the viewport as the picture now lies.
NAME_FRAME = """(() => {
  const r = document.getElementById('screen').getBoundingClientRect();
  return [r.top + 330 * r.height / 480, r.top + 358 * r.height / 480,
          r.top + 412 * r.height / 480];
})()"""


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

    def tap_picture(self, fraction_x=0.5, fraction_y=0.5):
        x, y, w, h = self.canvas_rect()
        self.browser.tap(x + w * fraction_x, y + h * fraction_y)

    def label(self):
        return self.browser.evaluate("document.getElementById('screen').getAttribute('aria-label')")

    def check_label(self, what, start):
        label = self.label()
        self.check(label.startswith(start) and self.browser.evaluate(
                       "document.getElementById('screen').getAttribute('role')") == "img",
                   "the canvas says in words what %s shows: %r" % (what, label))
        return label

    def check_layout_shift(self, what):
        if self.browser.name != "chromium":
            print("note: %s counts no layout shifts" % self.browser.name)
            return
        shift = self.browser.evaluate(LAYOUT_SHIFT)
        self.check(shift < 0.01, "%s: no layout shift (%.4f)" % (what, shift))

    def page_with_hall(self, name, url):
        """A copy of the page that names a hall of fame, as scripts/web.sh --hall does."""
        folder = os.path.join(self.work, name)
        shutil.copytree(self.page_dir, folder)
        web_e2e.name_the_hall(folder, url)
        return folder

    def phone_game(self):
        b = self.browser
        width = 390 if b.name == "chromium" else 500  # Firefox's narrowest window
        # The hall this page names is a closed port: the page must say so in words.
        folder = self.page_with_hall("phone-page", "http://127.0.0.1:9")
        server = self.serve(inject=BASE + PRETEND_VIEWPORT, folder=folder)
        b.set_viewport(width, 844, 3, True)
        b.navigate(server.url())
        self.await_key_wait("the phone's intro")
        self.check_layout_shift("the phone's first visit")
        header = b.evaluate(HEADER_BOXES)
        # The first touch (here on the header's empty line of messages) brings the controls.
        b.tap(*self.centre_of("#status"))
        b.wait_for("document.body.classList.contains('touch')", 10, "the touch controls")
        self.check_controls("portrait")
        self.check(b.evaluate(HEADER_BOXES)[:-1] == header[:-1],
                   "the touch controls leave the header as it was: %s" % header[:-1])
        intro = self.replay("intro", [GAP], self.fresh_folder("intro"))[0]
        self.compare("phone's intro", intro)
        self.check_label("the intro", "Intro")

        # A tap on the picture is Enter: at the intro's prompt it goes on.
        menus = self.fresh_folder("phone-menus")
        self.tap_picture()
        self.await_key_wait("the main menu by a tap on the picture")
        self.compare("main menu after a tap on the picture",
                     self.replay("tap-menu", [GAP, "key Enter", GAP], menus)[0])
        self.check_label("the main menu", "Main menu, NEW GAME chosen. The records table is "
                         "empty.")
        # A swipe down the picture is Down; a tap chooses the options.
        x, y, w, h = self.canvas_rect()
        b.swipe(x + w / 2, y + h * 0.3, x + w / 2, y + h * 0.7)
        self.await_key_wait("the swipe down")
        self.tap_picture()
        self.await_key_wait("the options box by a tap")
        self.check_label("the options box", "Options, Very hard chosen")
        # Very easy, the walls on, Ok (each chosen by a tap on the picture): a
        # game that ends at a wall.
        for label in ["Down"] * 4 + ["picture", "Down", "picture", "Down", "picture"]:
            if label == "picture":
                self.tap_picture()
            else:
                self.tap(label)
            self.await_key_wait("the options box: " + label)
        # In landscape from here: the name entry meets a keyboard that takes
        # half of the screen's height.
        b.set_viewport(844, 390, 3, True)
        b.wait_for("document.getElementById('stage').className === 'side'", 10,
                   "the landscape layout")
        self.check_controls("landscape")
        self.tap_picture()
        self.await_key_wait("a game by a tap at NEW GAME")
        self.compare("phone's game in play", self.replay_saved("phone-game")[0])
        self.check_label("the game", "Game. Level Very Easy, walls On, 0 points, length 5.")

        self.play_to_the_wall()
        self.name_entry()
        header = b.evaluate(HEADER_BOXES)
        picture, folder, text = self.replay_saved("phone-record")
        self.compare("phone's main menu with the record", picture)
        table = self.page_records()
        with open(os.path.join(folder, "records.txt"), "rb") as replayed:
            self.check(replayed.read() == table and b"Ann" in table,
                       "the record named Ann by touch is in the table, as the replay made it")
        label = self.check_label("the main menu after the record", "Main menu")
        self.check("1. Ann, " in label and "(the newest record)" in label,
                   "the canvas's words read the record in the table: %r" % label)
        self.hall_unreachable(header)
        self.check(b.evaluate("document.documentElement.scrollHeight <= innerHeight + 1 && "
                              "document.documentElement.scrollWidth <= innerWidth + 1"),
                   "the phone's page does not scroll")
        b.set_viewport(width, 844, 3, True)
        b.wait_for("document.getElementById('stage').className === 'below'", 10,
                   "the portrait layout")
        self.check_controls("portrait again")

    def name_entry(self):
        """The record's name: the field takes the focus; without a keyboard a
        hint says to tap its button; a keyboard raises the name's frame above
        it; a tap on the picture brings the keyboard back instead of ending
        the name."""
        b = self.browser
        focused = "document.activeElement && document.activeElement.id === 'typing'"
        b.wait_for(focused, PATIENCE, "the name entry to focus the typing field")
        self.check(True, "the name entry focuses the field that opens the phone's keyboard")
        self.check_label("the name entry", "A new record: type your name, then Enter. No name "
                         "typed yet.")
        hint = "!document.getElementById('keyboard-hint').hidden"
        b.wait_for(hint, 10, "the hint to tap the keyboard button")
        self.check(b.evaluate("document.getElementById('keyboard-hint').textContent") ==
                   "Tap ⌨ to type your name" and b.evaluate(
                       "document.querySelector('[aria-label=Keyboard]')"
                       ".classList.contains('asked')"),
                   "no keyboard: a hint over the picture says to tap the keyboard button")
        top, frame, prompt = b.evaluate(NAME_FRAME)
        b.evaluate("window.pretendViewport.showKeyboard(innerHeight - 190)")
        b.wait_for("document.getElementById('keyboard-hint').hidden", 10,
                   "the hint to go with the keyboard")
        raised = b.evaluate(NAME_FRAME)
        self.check(frame > 190 and 0 <= raised[0] and raised[2] <= 190,
                   "a keyboard over all but the top 190 px: the name's frame and prompt rise from"
                   " %.0f-%.0f to %.0f-%.0f, above it" % (top, prompt, raised[0], raised[2]))
        # A tap on the picture while the name is read opens the keyboard, and
        # the name goes on.
        b.evaluate("document.activeElement.blur()")
        self.tap_picture()
        b.wait_for(focused, 10, "a tap on the picture to focus the field again")
        self.check(b.evaluate("snakeTouch.readingLine") and b.evaluate(KEY_WAIT),
                   "a tap on the picture during the name brings the keyboard and ends nothing")
        b.type_text("Ann")
        self.await_key_wait("the name typed")
        self.check_label("the name typed", "A new record: type your name, then Enter. The name "
                         "so far: Ann.")
        self.tap("Enter")
        self.await_key_wait("the main menu after the record")
        self.check(b.evaluate("document.activeElement === null || "
                              "document.activeElement.id !== 'typing'"),
                   "the field lets go of the focus after the name")
        self.check(b.evaluate("document.getElementById('stage').style.transform === '' && "
                              "document.getElementById('keyboard-hint').hidden"),
                   "after the name the picture is back in its place, no hint")
        b.evaluate("window.pretendViewport.showKeyboard(0)")

    def hall_unreachable(self, header):
        """The record is offered to the hall in the header's line of
        messages, and the hall that cannot be reached is said in words, the
        browser's own behind Details; the header keeps its layout throughout."""
        b = self.browser
        send = '[aria-label="Send to the hall of fame"]'
        self.check(not b.evaluate("document.querySelector('%s').hidden" % send),
                   "the record is offered to the hall of fame")
        self.tap("Send to the hall of fame")
        b.wait_for("document.getElementById('hall-answer').textContent.includes('reached')", 30,
                   "the hall's failure in words")
        facts = b.evaluate("""(() => {
          const answer = document.getElementById('hall-answer');
          const detail = answer.querySelector('details');
          return [answer.firstChild.textContent, detail ? detail.textContent : ''];
        })()""")
        self.check(facts[0] == "The hall of fame cannot be reached. Try again later." and
                   "Error" in facts[1],
                   "an unreachable hall is said in words, the browser's behind Details: %s" % facts)
        after = b.evaluate(HEADER_BOXES)
        self.check(after == header,
                   "the offer and the answer leave the header and the picture where they were%s"
                   % ("" if after == header else ": %s, then %s" % (header, after)))
        self.check_layout_shift("a record sent to the hall")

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
        self.check("user-scalable" not in viewport and "maximum-scale" not in viewport and
                   "width=device-width" in viewport,
                   "the viewport is the device's and the page's text can be pinched larger: %s"
                   % viewport)
        touch = self.browser.evaluate("[getComputedStyle(document.getElementById('picture'))"
                                      ".touchAction, getComputedStyle(document.body).touchAction]")
        self.check(touch == ["none", "auto"],
                   "the picture keeps its gestures, the rest of the page zooms: %s" % touch)

    def board(self):
        colours = self.browser.canvas_colours()
        return {(c, r): colours[cell_centre(c, r)[1] * 640 + cell_centre(c, r)[0]]
                for c in range(1, BOARD_COLUMNS + 1) for r in range(1, BOARD_ROWS + 1)}

    def play_to_the_wall(self):
        """Steers by taps to the food's row, then straight through the food
        into the wall. Each turn is a direction and a tap on the picture
        (Enter, a key the game ignores), which pauses the snake again; where
        it has got to is read from the board."""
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
            self.tap_picture()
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

    # --- the header's buttons -------------------------------------------------------

    # Makes the page move under a finger that has just gone down on a header
    # button: the button goes to the end of the header, so that the finger
    # comes up over the button that stood to its right.
    MOVE_UNDER_FINGER = """(() => {
      document.addEventListener('pointerdown', (event) => {
        const button = event.target.closest('header button');
        if (!button) return;
        document.querySelector('header').append(button);
        const under = document.elementFromPoint(event.clientX, event.clientY);
        window.underFinger = under && under.closest('button') ? under.closest('button').id : '';
      }, {capture: true, once: true});
    })()"""

    def header_buttons(self):
        b = self.browser
        # A touch laptop: a wide header, touched.
        server = self.serve(inject=web_e2e.DOWNLOAD_PROBE)
        b.set_viewport(1366, 768, 1, True)
        b.navigate(server.url())
        self.await_key_wait("the intro on a touch laptop")
        facts = b.evaluate("""(() => {
          const next = document.getElementById('fullscreen').nextElementSibling;
          const first = next.querySelector('button:not([hidden])');
          return first.id;
        })()""")
        b.evaluate(self.MOVE_UNDER_FINGER)
        x, y = self.centre_of("#fullscreen")
        b.tap(x, y)
        under = b.evaluate("window.underFinger")
        entered = self.wait_quietly("document.fullscreenElement !== null", 10)
        self.check(under == facts and entered and b.evaluate("window.downloads.length") == 0 and
                   b.evaluate("document.getElementById('whole').getAttribute('aria-pressed')")
                   == "false",
                   "a tap that went down on Full screen and came up on %s goes to full screen, "
                   "and nothing else" % (under or "nothing"))
        b.evaluate("document.getElementById('tools').before(document.getElementById('fullscreen'))")
        if not entered:
            print("note: %s does not go to full screen by a tap headless" % b.name)
            return
        self.leave_full_screen()

    def leave_full_screen(self):
        """In full screen the header is gone: a button of its own leaves it."""
        b = self.browser
        shown = b.evaluate("""(() => {
          const r = document.getElementById('leave-full-screen').getBoundingClientRect();
          return [r.width, r.height, r.right <= innerWidth && r.top >= 0];
        })()""")
        self.check(shown[0] >= 40 and shown[1] >= 40 and shown[2],
                   "full screen shows a button of %dx%d to leave it" % (shown[0], shown[1]))
        b.tap(*self.centre_of("#leave-full-screen"))
        self.check(self.wait_quietly("document.fullscreenElement === null", 10),
                   "the button leaves full screen")

    def wait_quietly(self, expression, seconds):
        try:
            return self.browser.wait_for(expression, seconds, expression)
        except TimeoutError:
            return False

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
                b.tap(*self.centre_of("#status"))
                b.wait_for("document.body.classList.contains('touch')", 10, "touch")
            self.check_picture(name, intro)
            # Whole numbers are offered where they keep at least half of the
            # sharp picture's area: not on the laptop (640x480 of 922x692), nor
            # on Chromium's phone (a third of it); on Firefox's wider one, yes.
            room = b.evaluate("document.getElementById('screen').width") / 640
            offered = room >= 1 and int(room) ** 2 >= room ** 2 / 2
            self.check(b.evaluate("document.getElementById('whole').hidden") == (not offered),
                       "%s: whole numbers are %s (%.2f device pixels a pixel)"
                       % (name, "offered" if offered else "not offered", room))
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
                # Shift+F11 keeps to whole numbers all the same; the button then
                # shows, to turn them off again.
                b.evaluate("document.getElementById('whole').click()")
                b.wait_for("document.getElementById('screen').width === 640", 10,
                           "the picture at whole numbers")
                self.await_key_wait("the intro at whole numbers")
                self.compare("intro at whole numbers on %s" % name, intro)
                self.check(not b.evaluate("document.getElementById('whole').hidden"),
                           "at whole numbers the button shows, to turn them off")
                b.evaluate("document.getElementById('whole').click()")
        self.whole_numbers_offered(server)

    def whole_numbers_offered(self, server):
        """Where whole numbers keep more than half of the picture (twice
        640x480 in a tab of 1920x1080), the button offers them, saying what it
        does."""
        b = self.browser
        b.set_viewport(1920, 1080, 1, False)
        b.navigate(server.url())
        self.await_key_wait("the intro on a 1920x1080 tab")
        facts = b.evaluate("""(() => {
          const whole = document.getElementById('whole');
          return [whole.hidden, whole.textContent, whole.title,
                  document.getElementById('screen').width];
        })()""")
        self.check(not facts[0] and facts[1] == "Whole-number size" and
                   "every pixel the same size" in facts[2] and "Shift+F11" in facts[2],
                   "1920x1080: whole numbers are offered, the button saying what it does: %s"
                   % facts[1:3])
        b.evaluate("document.getElementById('whole').click()")
        b.wait_for("document.getElementById('screen').width === 1280", 10,
                   "the picture at twice 640x480")
        self.check(True, "the button keeps the picture at twice 640x480 (from %d)" % facts[3])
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
        self.manifest(folder)
        b.wait_for("navigator.serviceWorker.controller !== null || "
                   "navigator.serviceWorker.ready.then(() => true)", PATIENCE,
                   "the service worker")
        cache = b.evaluate("caches.keys()")
        expected = "snake-%s-" % self.version(folder)
        self.check(len(cache) == 1 and cache[0].startswith(expected),
                   "the cache is named by the build: %s" % cache)
        with open(os.path.join(folder, "sw.js")) as worker:
            kept = worker.read().split("const files = [", 1)[1].split("]", 1)[0].count(",") + 1
        self.check(kept >= 25, "the service worker keeps the page, the README and its pictures:"
                   " %d files" % kept)
        b.wait_for("caches.open(%s).then((c) => c.keys()).then((k) => k.length >= %d)"
                   % (json.dumps(cache[0]), kept), PATIENCE, "the page's files in the cache")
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
            self.readme_offline()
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

    def manifest(self, folder):
        """What an install prompt shows: the manifest's id, icons (a maskable
        one among them) and screenshots, each file the size it says."""
        b = self.browser
        manifest = b.evaluate("fetch('manifest.webmanifest').then((r) => r.json())")
        icons = {icon["sizes"] for icon in manifest["icons"]}
        self.check({"192x192", "512x512"} <= icons and manifest["display"] == "fullscreen" and
                   manifest.get("id") == "./",
                   "the manifest has its id and names the installable icons: %s" % sorted(icons))
        maskable = [icon for icon in manifest["icons"] if icon.get("purpose") == "maskable"]
        self.check(len(maskable) == 1 and maskable[0]["sizes"] == "512x512",
                   "the manifest names a maskable icon: %s" % maskable)
        shots = manifest.get("screenshots", [])
        self.check({shot.get("form_factor") for shot in shots} == {"wide", "narrow"} and
                   all(shot.get("label") for shot in shots),
                   "the manifest shows a wide and a narrow screenshot, each with a label")
        for item in manifest["icons"] + shots:
            with open(os.path.join(folder, item["src"]), "rb") as png:
                side = struct.unpack(">II", png.read(24)[16:24])
            self.check("%dx%d" % side == item["sizes"],
                       "%s is %s" % (item["src"], item["sizes"]))
        if maskable:
            width, height, pixels = cdp.read_indexed_png(os.path.join(folder, maskable[0]["src"]))
            self.check(pixels[0] == 10 and pixels[width * height // 2 + width // 2] != 10,
                       "the maskable icon is the game's picture on the pipes' green")

    def readme_offline(self):
        """The README's link works offline too, its pictures with it."""
        b = self.browser
        b.navigate(b.evaluate("document.querySelector('header a').href"))
        b.wait_for("document.readyState === 'complete'", PATIENCE, "the README offline")
        facts = b.evaluate("""(() => [document.title, document.images.length,
            [...document.images].filter((i) => !(i.complete && i.naturalWidth > 0)).length])()""")
        self.check(facts[0] == "Snake" and facts[1] >= 14 and facts[2] == 0,
                   "offline, the README opens with its %d pictures (%d missing)"
                   % (facts[1], facts[2]))
        b.evaluate("history.back()")
        self.await_key_wait("the game again after the README")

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
            words, detail = b.evaluate("""(() => {
              const message = document.getElementById('message');
              const detail = message.querySelector('details');
              return [message.firstChild.textContent, detail ? detail.textContent : ''];
            })()""")
            said = {"missing": "a part of it did not arrive.",
                    "cut to 100,000 bytes": "a part of it arrived damaged."}[how]
            self.check(words.startswith("The game could not be loaded: " + said) and
                       "snake.wasm" not in words and "Error" not in words and
                       "snake.wasm" in detail and
                       b.evaluate("document.querySelector('#message button')"
                                  ".textContent") == "Reload",
                       "a %s snake.wasm is said in words, the browser's behind Details, with a "
                       "reload: %r, %r" % (how, words, detail))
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

    PARTS = ("phone_game", "header_buttons", "sizes", "pad", "offline", "honest_failures")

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
