"""A small client of Firefox's Marionette, so that the page's end-to-end test
and its pictures run in Debian's firefox-esr too (Debian has no geckodriver):
Firefox headless in a profile of its own, a length-prefixed JSON stream on a
local port, and the same calls as cdp.Browser offers over Chromium's DevTools
protocol, where Firefox can do what they ask.

The protocol: each message is its JSON's length in bytes, a colon, the JSON.
Firefox first sends a greeting; a command is [0, id, name, parameters] and
its answer [1, id, error, result]."""

import base64
import json
import os
import shutil
import socket
import subprocess
import tempfile
import time

import cdp

# Preferences of a test profile: no first-run pages, and none of the calls
# home that a fresh profile makes (the machine has no network but the loopback).
PREFERENCES = {
    "marionette.port": 0,
    "browser.shell.checkDefaultBrowser": False,
    "browser.startup.page": 0,
    "browser.startup.homepage": "about:blank",
    "browser.newtabpage.enabled": False,
    "browser.aboutwelcome.enabled": False,
    "startup.homepage_welcome_url": "about:blank",
    "app.update.disabledForTesting": True,
    "app.normandy.enabled": False,
    "messaging-system.rsexperimentloader.enabled": False,
    "services.settings.server": "http://127.0.0.1:9/",
    "datareporting.policy.dataSubmissionEnabled": False,
    "datareporting.healthreport.uploadEnabled": False,
    "toolkit.telemetry.enabled": False,
    "toolkit.telemetry.unified": False,
    "browser.safebrowsing.malware.enabled": False,
    "browser.safebrowsing.phishing.enabled": False,
    "browser.safebrowsing.downloads.enabled": False,
    "browser.safebrowsing.update.enabled": False,
    "extensions.update.enabled": False,
    "extensions.getAddons.cache.enabled": False,
    "extensions.systemAddon.update.enabled": False,
    "network.captive-portal-service.enabled": False,
    "network.connectivity-service.enabled": False,
    "network.dns.disablePrefetch": True,
    "network.prefetch-next": False,
    "network.http.speculative-parallel-limit": 0,
    "browser.region.network.url": "",
    "geo.provider.network.url": "",
    "media.gmp-manager.url": "http://127.0.0.1:9/",
    "media.gmp-provider.enabled": False,
    "browser.topsites.contile.enabled": False,
    "browser.newtabpage.activity-stream.feeds.system.topstories": False,
    "browser.ping-centre.telemetry": False,
    # The page's sound is asked for but not heard; touch events as a phone's.
    "media.volume_scale": "0.0",
    "media.autoplay.default": 0,
    "dom.w3c_touch_events.enabled": 1,
    "dom.serviceWorkers.enabled": True,
    "full-screen-api.allow-trusted-requests-only": False,
    "full-screen-api.warning.timeout": 0,
    # Downloads (the page's screenshots) go quietly into the profile's folder,
    # without a panel that would take the page's focus.
    "browser.download.folderList": 2,
    "browser.download.useDownloadDir": True,
    "browser.download.alwaysOpenPanel": False,
    "browser.download.always_ask_before_handling_new_types": False,
    "browser.helperApps.neverAsk.saveToDisk": "image/png",
}

# WebDriver's code points for the keys the tests type.
KEYS = {
    "Enter": "\ue007", "Esc": "\ue00c", "Space": " ", "Backspace": "\ue003",
    "Tab": "\ue004", "Up": "\ue013", "Down": "\ue015", "Left": "\ue012",
    "Right": "\ue014", "Pause": "\ue00b", "F11": "\ue03b", "F12": "\ue03c",
    "Shift": "\ue008", "Ctrl": "\ue009", "Alt": "\ue00a", "Meta": "\ue03d",
}


class MarionetteError(RuntimeError):
    pass


class Firefox:
    """firefox-esr, headless, in a fresh profile; one page to drive."""

    name = "firefox"

    def __init__(self, width=1280, height=1024):
        self.profile = tempfile.mkdtemp(prefix="snake-firefox-")
        preferences = dict(PREFERENCES)
        preferences["browser.download.dir"] = os.path.join(self.profile, "downloads")
        with open(os.path.join(self.profile, "user.js"), "w") as prefs:
            for key, value in preferences.items():
                prefs.write("user_pref(%s, %s);\n" % (json.dumps(key), json.dumps(value)))
        binary = shutil.which("firefox-esr") or shutil.which("firefox") or "/usr/bin/firefox-esr"
        # The game's time of day is read in the page's time zone.
        # The headless screen is large enough for a phone's window at three
        # device pixels to the CSS pixel.
        env = dict(os.environ, MOZ_HEADLESS="1", MOZ_CRASHREPORTER_DISABLE="1", TZ="UTC",
                   MOZ_HEADLESS_WIDTH="1600", MOZ_HEADLESS_HEIGHT="2700")
        self.process = subprocess.Popen(
            [binary, "--headless", "--marionette", "-remote-allow-system-access", "--no-remote",
             "--profile", self.profile,
             "about:blank"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
        self.socket = self._connect(self._read_port())
        self.buffer = b""
        self.next_id = 0
        greeting = self._receive()
        if greeting.get("applicationType") != "gecko":
            raise MarionetteError("not Marionette: %s" % greeting)
        self.command("WebDriver:NewSession", capabilities={"alwaysMatch": {
            "timeouts": {"script": 120000, "pageLoad": 120000}}})
        self.context = "content"
        self.set_viewport(width, height)

    def _read_port(self):
        path = os.path.join(self.profile, "MarionetteActivePort")
        for _ in range(600):
            if os.path.exists(path):
                text = open(path).read().strip()
                if text:
                    return int(text)
            if self.process.poll() is not None:
                raise MarionetteError("firefox exited with %d" % self.process.returncode)
            time.sleep(0.1)
        raise MarionetteError("firefox did not open its Marionette port")

    @staticmethod
    def _connect(port):
        for _ in range(100):
            try:
                return socket.create_connection(("127.0.0.1", port), timeout=180)
            except ConnectionRefusedError:
                time.sleep(0.1)
        raise MarionetteError("cannot connect to Marionette on port %d" % port)

    def _receive(self):
        while b":" not in self.buffer:
            self._read_more()
        length, rest = self.buffer.split(b":", 1)
        size = int(length)
        self.buffer = rest
        while len(self.buffer) < size:
            self._read_more()
        body, self.buffer = self.buffer[:size], self.buffer[size:]
        return json.loads(body.decode("utf-8"))

    def _read_more(self):
        chunk = self.socket.recv(65536)
        if not chunk:
            raise MarionetteError("Marionette closed the connection")
        self.buffer += chunk

    def command(self, name, **parameters):
        self.next_id += 1
        ident = self.next_id
        body = json.dumps([0, ident, name, parameters]).encode("utf-8")
        self.socket.sendall(str(len(body)).encode("ascii") + b":" + body)
        while True:
            message = self._receive()
            if isinstance(message, list) and message[0] == 1 and message[1] == ident:
                if message[2]:
                    raise MarionetteError("%s: %s" % (name, message[2]))
                return message[3]

    def use_context(self, context):
        if context != self.context:
            self.command("Marionette:SetContext", value=context)
            self.context = context

    # --- what cdp.Browser offers too -------------------------------------------

    def evaluate(self, expression, await_promise=False):
        """The value of a page expression; a promise is awaited either way."""
        self.use_context("content")
        try:
            result = self.command("WebDriver:ExecuteScript",
                                  script="return (%s);" % expression.strip().rstrip(";"),
                                  args=[])
        except MarionetteError as error:
            if "javascript error" not in str(error):
                raise
            raise cdp.PageError(str(error)) from error
        return result.get("value") if isinstance(result, dict) else result

    def privileged(self, script):
        """A script with the browser's own rights (preferences, the network)."""
        self.use_context("chrome")
        try:
            result = self.command("WebDriver:ExecuteScript", script=script, args=[])
        finally:
            self.use_context("content")
        return result.get("value") if isinstance(result, dict) else result

    def wait_for(self, expression, seconds, what):
        return cdp.wait_until(self.evaluate, expression, seconds, what)

    def navigate(self, url):
        self.use_context("content")
        self.command("WebDriver:Navigate", url=url)

    def reload(self):
        self.use_context("content")
        self.command("WebDriver:Refresh")

    def key(self, name):
        """One press and release: "Enter", "Ctrl+U", "Shift+A", "a", "Ctrl+Pause"."""
        *held, base = name.split("+")
        keys = [KEYS[m] for m in held] + [KEYS.get(base, base)]
        actions = ([{"type": "keyDown", "value": k} for k in keys] +
                   [{"type": "keyUp", "value": k} for k in reversed(keys)])
        self.use_context("content")
        self.command("WebDriver:PerformActions",
                     actions=[{"type": "key", "id": "keyboard", "actions": actions}])
        self.command("WebDriver:ReleaseActions")

    def tap(self, x, y):
        """A finger's tap at (x, y) CSS pixels of the viewport."""
        self.swipe(x, y, x, y)

    def swipe(self, x1, y1, x2, y2):
        moves = [{"type": "pointerMove", "x": int(x1), "y": int(y1), "origin": "viewport"},
                 {"type": "pointerDown", "button": 0}]
        if (x1, y1) != (x2, y2):
            for step in range(1, 5):
                moves.append({"type": "pointerMove", "duration": 20, "origin": "viewport",
                              "x": int(x1 + (x2 - x1) * step / 4),
                              "y": int(y1 + (y2 - y1) * step / 4)})
        moves.append({"type": "pointerUp", "button": 0})
        self.use_context("content")
        self.command("WebDriver:PerformActions", actions=[{
            "type": "pointer", "id": "finger", "parameters": {"pointerType": "touch"},
            "actions": moves}])
        self.command("WebDriver:ReleaseActions")

    def set_viewport(self, width, height, ratio=1, touch=False):
        """The page's viewport in CSS pixels at a density: the window is made
        as much larger as its frame takes."""
        self.privileged("Services.prefs.setCharPref('layout.css.devPixelsPerPx', '%s');"
                        % float(ratio))
        for _ in range(3):
            inner = self.evaluate("[window.innerWidth, window.innerHeight]")
            outer = self.command("WebDriver:GetWindowRect")
            if inner == [width, height]:
                break
            self.command("WebDriver:SetWindowRect",
                         width=int(outer["width"] + width - inner[0]),
                         height=int(outer["height"] + height - inner[1]))
            time.sleep(0.2)

    def keep_focus(self, focused=True):
        """Firefox's headless window has the focus as it is."""

    def show_other_tab(self):
        """Another tab in front of the page, which is then hidden."""
        if getattr(self, "page_tab", None) is None:
            self.page_tab = self.command("WebDriver:GetWindowHandle")["value"]
            self.other_tab = self.command("WebDriver:NewWindow", type="tab")["handle"]
        self.command("WebDriver:SwitchToWindow", handle=self.other_tab, focus=True)
        # Scripts and keys still go to the page, behind it.
        self.command("WebDriver:SwitchToWindow", handle=self.page_tab, focus=False)

    def show_page(self):
        self.command("WebDriver:SwitchToWindow", handle=self.page_tab, focus=True)

    def set_offline(self, offline):
        self.privileged("Services.io.manageOfflineStatus = false; Services.io.offline = %s;"
                        % ("true" if offline else "false"))

    def screenshot(self):
        self.use_context("content")
        return base64.b64decode(self.command("WebDriver:TakeScreenshot", full=False)["value"])

    def click(self, x, y):
        """A mouse's click at (x, y) CSS pixels of the viewport."""
        self.use_context("content")
        self.command("WebDriver:PerformActions", actions=[{
            "type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
            "actions": [{"type": "pointerMove", "x": int(x), "y": int(y), "origin": "viewport"},
                        {"type": "pointerDown", "button": 0},
                        {"type": "pointerUp", "button": 0}]}])
        self.command("WebDriver:ReleaseActions")

    def type_text(self, text):
        """Text as a phone's keyboard commits it into the focused field: the
        field's value and its input event (keys would be a real keyboard's)."""
        self.evaluate("(() => { const field = document.activeElement; field.value += %s;"
                      " field.dispatchEvent(new window.InputEvent('input', {data: %s,"
                      " inputType: 'insertText', bubbles: true})); })()"
                      % (json.dumps(text), json.dumps(text)))

    def full_screen(self, element_id):
        return self.evaluate("document.getElementById('%s').requestFullscreen()"
                             ".then(() => true, () => false)" % element_id)

    def without_scripts(self, url):
        """The page loaded with JavaScript off: its text, and the ids of the
        buttons shown (read through WebDriver's elements, which need no script)."""
        self.privileged("Services.prefs.setBoolPref('javascript.enabled', false);")
        try:
            self.navigate(url)
            time.sleep(1)
            body = self.command("WebDriver:FindElement", using="css selector", value="body")
            body = body.get("value", body)
            text = self.command("WebDriver:GetElementText", id=list(body.values())[0])["value"]
            shown = []
            for found in self.command("WebDriver:FindElements", using="css selector",
                                      value="button"):
                ident = list(found.values())[0]
                if self.command("WebDriver:IsElementDisplayed", id=ident)["value"]:
                    shown.append(self.command("WebDriver:GetElementAttribute", id=ident,
                                              name="id")["value"])
        finally:
            self.privileged("Services.prefs.setBoolPref('javascript.enabled', true);")
        return text, shown

    def canvas_colours(self):
        return cdp.read_canvas(self)

    def close(self):
        try:
            self.command("Marionette:Quit")
        except Exception:
            pass
        try:
            self.socket.close()
        except Exception:
            pass
        try:
            self.process.wait(20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self.profile, ignore_errors=True)
