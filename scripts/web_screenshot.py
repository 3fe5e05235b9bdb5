#!/usr/bin/python3
"""The README's picture of the page: the built page in headless Chromium, a
game started, and a screenshot of the whole tab.

    scripts/web_screenshot.py [PAGE_DIR [OUT.png]]    (build/web, docs/web-page.png)"""

import base64
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import cdp  # noqa: E402

KEY_WAIT = "typeof snakeHost == 'object' && snakeHost.keyWaiter !== null"


def main():
    page_dir = sys.argv[1] if len(sys.argv) > 1 else "build/web"
    out = sys.argv[2] if len(sys.argv) > 2 else "docs/web-page.png"
    server = cdp.PageServer(os.path.abspath(page_dir))
    browser = cdp.Browser()
    try:
        browser.call("Emulation.setFocusEmulationEnabled", enabled=True)
        browser.call("Emulation.setDeviceMetricsOverride", width=960, height=580,
                     deviceScaleFactor=1, mobile=False)
        browser.call("Page.navigate", url=server.url())
        for key in [None, "Enter", "Enter", "Right"]:
            if key:
                browser.key(key)
            if key != "Right":
                browser.wait_for(KEY_WAIT, 60, "a key wait")
        # A few steps of the snake, then Space holds it still for the picture.
        browser.evaluate("new Promise(resolve => setTimeout(resolve, 900))", await_promise=True)
        browser.key("Space")
        browser.wait_for(KEY_WAIT, 60, "the pause")
        shot = browser.call("Page.captureScreenshot", format="png")
        with open(out, "wb") as picture:
            picture.write(base64.b64decode(shot["data"]))
    finally:
        browser.close()
        server.close()
    print("wrote " + out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
