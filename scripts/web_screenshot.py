#!/usr/bin/python3
"""The README's pictures of the page, which its manifest shows as its
screenshots too: the built page in headless Chromium, a game started, and a
screenshot of the whole tab, on a 1366x768 laptop (web-laptop.png) and on a
390x844 phone at two device pixels to the CSS pixel, played by touch
(web-phone.png).

    scripts/web_screenshot.py [PAGE_DIR [OUT_DIR]]    (build/web, docs)"""

import base64
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import cdp  # noqa: E402

KEY_WAIT = "typeof snakeHost == 'object' && snakeHost.keyWaiter !== null"

# name, CSS width and height, device pixels to the CSS pixel, touch
DEVICES = [("web-laptop.png", 1366, 768, 1, False), ("web-phone.png", 390, 844, 2, True)]


def press(browser, label, touch):
    """A key of the game: typed, or tapped on its on-screen button."""
    if not touch:
        browser.key(label)
        return
    x, y = browser.evaluate("""(() => {
      const r = document.querySelector('button[aria-label="%s"]').getBoundingClientRect();
      return [r.x + r.width / 2, r.y + r.height / 2];
    })()""" % label)
    browser.tap(x, y)


def shoot(browser, url, width, height, ratio, touch, out):
    browser.set_viewport(width, height, ratio, touch)
    browser.call("Page.navigate", url=url)
    browser.wait_for(KEY_WAIT, 60, "the intro")
    if touch:
        # The first touch (on the header's line of messages, away from the
        # buttons) shows the game's keys beside the picture.
        x, y = browser.evaluate("""(() => {
          const r = document.getElementById('status').getBoundingClientRect();
          return [r.x + r.width / 2, r.y + r.height / 2];
        })()""")
        browser.tap(x, y)
        browser.wait_for("document.body.classList.contains('touch')", 10, "the touch controls")
    for label in ["Enter", "Enter"]:
        press(browser, label, touch)
        browser.wait_for(KEY_WAIT, 60, "a key wait")
    press(browser, "Right", touch)
    # A few steps of the snake, then Space holds it still for the picture.
    browser.evaluate("new Promise(resolve => setTimeout(resolve, 900))")
    press(browser, "Space", touch)
    browser.wait_for(KEY_WAIT, 60, "the pause")
    # The tapped button's feedback fades first.
    browser.evaluate("new Promise(resolve => setTimeout(resolve, 500))")
    shot = browser.call("Page.captureScreenshot", format="png")
    with open(out, "wb") as picture:
        picture.write(base64.b64decode(shot["data"]))
    print("wrote " + out)


def main():
    page_dir = sys.argv[1] if len(sys.argv) > 1 else "build/web"
    out_dir = sys.argv[2] if len(sys.argv) > 2 else "docs"
    server = cdp.PageServer(os.path.abspath(page_dir))
    browser = cdp.Browser()
    try:
        browser.call("Emulation.setFocusEmulationEnabled", enabled=True)
        browser.call("Page.enable")
        for name, width, height, ratio, touch in DEVICES:
            shoot(browser, server.url(), width, height, ratio, touch, os.path.join(out_dir, name))
    finally:
        browser.close()
        server.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
