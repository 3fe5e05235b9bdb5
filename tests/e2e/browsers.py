"""The two browsers the page's end-to-end tests run in, behind one set of
calls: Debian's chromium over the DevTools protocol (cdp.py) and Debian's
firefox-esr over Marionette (marionette.py)."""

import cdp
import marionette

NAMES = ("chromium", "firefox")


def open_browser(name, width=1280, height=1024):
    if name == "chromium":
        browser = cdp.Browser(width, height)
        browser.call("Page.enable")
        # The game's time of day is read in the page's time zone.
        browser.call("Emulation.setTimezoneOverride", timezoneId="UTC")
        return browser
    if name == "firefox":
        return marionette.Firefox(width, height)
    raise ValueError("no browser called %r (%s)" % (name, ", ".join(NAMES)))
