"""A small driver for headless Chromium over the DevTools protocol, shared by
the page's end-to-end test and its benchmarks: the browser in a profile of its
own, the page served from a folder on 127.0.0.1, keys typed as a keyboard
would, and the canvas read back as colour numbers.

Python with Debian's python3-websocket: nothing to fetch at test time, and a
few synchronous calls are all a test of key waits needs."""

import base64
import functools
import http.server
import json
import os
import shutil
import struct
import subprocess
import tempfile
import threading
import time
import urllib.request
import zlib

import websocket

# The game's sixteen colours, as the page and every PNG show them.
PALETTE = [
    (0, 0, 0), (0, 0, 170), (0, 170, 0), (0, 170, 170),
    (170, 0, 0), (170, 0, 170), (170, 85, 0), (170, 170, 170),
    (85, 85, 85), (85, 85, 255), (85, 255, 85), (85, 255, 255),
    (255, 85, 85), (255, 85, 255), (255, 255, 85), (255, 255, 255),
]
WIDTH, HEIGHT = 640, 480


class PageError(RuntimeError):
    """What a page expression threw."""


def wait_until(evaluate, expression, seconds, what):
    """True once the page expression is, polled through `evaluate` (either
    browser's); a TimeoutError naming `what` after `seconds`. An expression
    that throws counts as not yet: during a navigation the document it looks
    into may not be there."""
    deadline = time.monotonic() + seconds
    error = None
    while time.monotonic() < deadline:
        try:
            if evaluate(expression):
                return True
        except PageError as thrown:
            error = thrown
        time.sleep(0.05)
    raise TimeoutError("waited %d s for %s%s" % (seconds, what,
                                                 " (the page said: %s)" % error if error else ""))


class PageHandler(http.server.SimpleHTTPRequestHandler):
    """The folder's files, except where the server says otherwise: a file
    given in memory (None: not there, a 404), and a script put first into
    index.html, where a test reads what the page asks of the browser."""

    def log_message(self, *args):
        pass

    def do_GET(self):
        path = self.path.split("?", 1)[0].lstrip("/") or "index.html"
        owner = self.server.owner
        if path in owner.files:
            body = owner.files[path]
            if body is None:
                self.send_error(404)
                return
            return self.send_body(path, body)
        if path == "index.html" and owner.inject:
            with open(os.path.join(self.directory, path), "rb") as page:
                body = page.read().replace(
                    b"<head>", b"<head>\n<script>" + owner.inject.encode() + b"</script>", 1)
            return self.send_body(path, body)
        return super().do_GET()

    def send_body(self, path, body):
        self.send_response(200)
        self.send_header("Content-Type", self.guess_type(path))
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


class PageServer:
    """http.server on a free port of 127.0.0.1, serving one folder."""

    def __init__(self, folder, inject="", files=None, port=0):
        self.inject = inject
        self.files = dict(files or {})
        handler = functools.partial(PageHandler, directory=folder)
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
        self.httpd.owner = self
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def url(self, path="index.html"):
        return "http://127.0.0.1:%d/%s" % (self.port, path)

    def close(self):
        if self.thread is None:
            return
        self.httpd.shutdown()
        self.httpd.server_close()
        self.thread = None


class Browser:
    """Chromium, headless, in a fresh profile; one page to drive."""

    name = "chromium"

    def __init__(self, width=1280, height=1024, profile=None):
        self.profile = profile or tempfile.mkdtemp(prefix="snake-chromium-")
        self.own_profile = profile is None
        binary = shutil.which("chromium") or "/usr/bin/chromium"
        # Chromium will not run its sandbox as root: only then is it turned off.
        sandbox = ["--no-sandbox"] if os.geteuid() == 0 else []
        self.process = subprocess.Popen(
            [binary, "--headless"] + sandbox + ["--disable-gpu", "--no-first-run",
             "--no-default-browser-check", "--disable-extensions", "--mute-audio",
             "--remote-debugging-port=0", "--remote-allow-origins=*",
             "--user-data-dir=" + self.profile, "--window-size=%d,%d" % (width, height),
             "about:blank"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        port = self._read_port()
        targets = json.load(urllib.request.urlopen("http://127.0.0.1:%d/json/list" % port))
        page = next(t for t in targets if t["type"] == "page")
        self.socket = websocket.create_connection(page["webSocketDebuggerUrl"],
                                                  timeout=120, suppress_origin=True)
        self.next_id = 0
        self.events = []

    def _read_port(self):
        path = os.path.join(self.profile, "DevToolsActivePort")
        for _ in range(300):
            if os.path.exists(path):
                lines = open(path).read().split("\n")
                if lines and lines[0].strip():
                    return int(lines[0])
            if self.process.poll() is not None:
                raise RuntimeError("chromium exited with %d" % self.process.returncode)
            time.sleep(0.1)
        raise RuntimeError("chromium did not open its DevTools port")

    def call(self, method, **params):
        self.next_id += 1
        ident = self.next_id
        self.socket.send(json.dumps({"id": ident, "method": method, "params": params}))
        while True:
            message = json.loads(self.socket.recv())
            if message.get("id") == ident:
                if "error" in message:
                    raise RuntimeError("%s: %s" % (method, message["error"]))
                return message.get("result", {})
            self.events.append(message)

    def evaluate(self, expression, await_promise=True):
        """The value of a page expression; a promise is awaited."""
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True,
                           awaitPromise=await_promise)
        if "exceptionDetails" in result:
            raise PageError("page: %s" % result["exceptionDetails"])
        return result["result"].get("value")

    def wait_for(self, expression, seconds, what):
        return wait_until(self.evaluate, expression, seconds, what)

    def close(self):
        try:
            self.socket.close()
        except Exception:
            pass
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        if self.own_profile:
            shutil.rmtree(self.profile, ignore_errors=True)

    # Keys, as Input.dispatchKeyEvent types them: key and code as a keyboard
    # with a US layout reports them, the text for the ones that type.
    MODIFIERS = {"Alt": 1, "Ctrl": 2, "Meta": 4, "Shift": 8}
    NAMED = {
        "Enter": ("Enter", "Enter", 13, "\r"), "Esc": ("Escape", "Escape", 27, None),
        "Space": (" ", "Space", 32, " "), "Backspace": ("Backspace", "Backspace", 8, None),
        "Tab": ("Tab", "Tab", 9, None), "Up": ("ArrowUp", "ArrowUp", 38, None),
        "Down": ("ArrowDown", "ArrowDown", 40, None),
        "Left": ("ArrowLeft", "ArrowLeft", 37, None),
        "Right": ("ArrowRight", "ArrowRight", 39, None),
        "Pause": ("Pause", "Pause", 19, None), "F12": ("F12", "F12", 123, None),
    }

    def key(self, name):
        """One press and release: "Enter", "Ctrl+U", "Shift+A", "a", "Ctrl+Pause"."""
        *held, base = name.split("+")
        modifiers = sum(self.MODIFIERS[m] for m in held)
        if base in self.NAMED:
            key, code, vk, text = self.NAMED[base]
        else:
            key, code, vk, text = base, "Key" + base.upper(), ord(base.upper()), base
            if base.isdigit():
                code = "Digit" + base
        if held and held != ["Shift"]:
            text = None
        down = {"type": "keyDown" if text else "rawKeyDown", "key": key, "code": code,
                "windowsVirtualKeyCode": vk, "modifiers": modifiers}
        if text:
            down["text"] = text
        self.call("Input.dispatchKeyEvent", **down)
        self.call("Input.dispatchKeyEvent", type="keyUp", key=key, code=code,
                  windowsVirtualKeyCode=vk, modifiers=modifiers)

    def navigate(self, url):
        self.call("Page.navigate", url=url)

    def keep_focus(self, focused=True):
        """A headless page has the focus only when told it has."""
        self.call("Emulation.setFocusEmulationEnabled", enabled=focused)

    def show_other_tab(self):
        """Another tab in front of the page, which is then hidden."""
        self.keep_focus(False)
        if getattr(self, "other_tab", None) is None:
            self.other_tab = self.call("Target.createTarget", url="about:blank")["targetId"]
        else:
            self.call("Target.activateTarget", targetId=self.other_tab)

    def show_page(self):
        self.call("Page.bringToFront")
        self.keep_focus(True)

    def reload(self):
        self.call("Page.reload")

    def tap(self, x, y):
        """A finger's tap at (x, y) CSS pixels of the viewport."""
        self.swipe(x, y, x, y)

    def swipe(self, x1, y1, x2, y2):
        self.call("Input.dispatchTouchEvent", type="touchStart",
                  touchPoints=[{"x": x1, "y": y1}])
        if (x1, y1) != (x2, y2):
            for step in range(1, 5):
                self.call("Input.dispatchTouchEvent", type="touchMove", touchPoints=[
                    {"x": x1 + (x2 - x1) * step / 4, "y": y1 + (y2 - y1) * step / 4}])
        self.call("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])

    def set_viewport(self, width, height, ratio=1, touch=False):
        self.call("Emulation.setDeviceMetricsOverride", width=width, height=height,
                  deviceScaleFactor=ratio, mobile=touch)
        self.call("Emulation.setTouchEmulationEnabled", enabled=touch,
                  maxTouchPoints=5 if touch else 1)

    def set_offline(self, offline):
        self.call("Network.enable")
        self.call("Network.emulateNetworkConditions", offline=offline, latency=0,
                  downloadThroughput=-1, uploadThroughput=-1)

    def screenshot(self):
        return base64.b64decode(self.call("Page.captureScreenshot", format="png")["data"])

    def click(self, x, y):
        """A mouse's click at (x, y) CSS pixels of the viewport."""
        for kind in ("mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent", type=kind, x=x, y=y, button="left",
                      clickCount=1)

    def type_text(self, text):
        """Text as a phone's keyboard commits it into the focused field."""
        self.call("Input.insertText", text=text)

    def full_screen(self, element_id):
        """The element in full screen, as a click on a button asks for it."""
        result = self.call("Runtime.evaluate", awaitPromise=True, userGesture=True,
                           expression="document.getElementById('%s').requestFullscreen()"
                                      ".then(() => 'ok', (error) => String(error))" % element_id)
        return result["result"].get("value") == "ok"

    def without_scripts(self, url):
        """The page loaded with JavaScript off: its text, and the ids of the
        buttons shown."""
        self.call("Emulation.setScriptExecutionDisabled", value=True)
        try:
            self.navigate(url)
            time.sleep(1)
            text = self.evaluate("document.body.innerText")
            shown = self.evaluate("[...document.querySelectorAll('button')]"
                                  ".filter((b) => b.offsetParent !== null).map((b) => b.id)")
        finally:
            self.call("Emulation.setScriptExecutionDisabled", value=False)
        return text, shown

    def canvas_colours(self):
        return read_canvas(self)


# The canvas's pixels as colour numbers, read in the page: 255 where a pixel
# is no colour of the palette.
CANVAS_COLOURS = """(() => {
  const canvas = document.getElementById('screen');
  const width = canvas.width, height = canvas.height;
  const data = canvas.getContext('2d').getImageData(0, 0, width, height).data;
  const palette = new Map(%s.map((rgb, i) => [rgb, i]));
  const out = new Uint8Array(width * height);
  for (let i = 0; i < out.length; ++i) {
    const n = palette.get(data[4*i] + ',' + data[4*i+1] + ',' + data[4*i+2]);
    out[i] = n === undefined ? 255 : n;
  }
  let text = '';
  for (let i = 0; i < out.length; i += 8192)
    text += String.fromCharCode.apply(null, out.subarray(i, i + 8192));
  return [width, height, btoa(text)];
})()""" % json.dumps(["%d,%d,%d" % rgb for rgb in PALETTE])

# The canvas's pixels as RGBA bytes.
CANVAS_RGBA = """(() => {
  const canvas = document.getElementById('screen');
  const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
  let text = '';
  for (let i = 0; i < data.length; i += 8192)
    text += String.fromCharCode.apply(null, data.subarray(i, i + 8192));
  return [canvas.width, canvas.height, btoa(text)];
})()"""


def canvas_rgba(browser):
    width, height, encoded = browser.evaluate(CANVAS_RGBA)
    return width, height, base64.b64decode(encoded)


def read_canvas(browser):
    """The picture on the canvas as 640x480 colour numbers (bytes). The
    canvas holds it at a whole-number scale, centred: each canvas pixel is
    read from its block, and a block that is not all one colour reads 254."""
    width, height, encoded = browser.evaluate(CANVAS_COLOURS)
    pixels = base64.b64decode(encoded)
    scale = max(1, min(width // WIDTH, height // HEIGHT))
    left, top = (width - WIDTH * scale) // 2, (height - HEIGHT * scale) // 2
    if scale == 1 and (left, top) == (0, 0):
        return pixels
    out = bytearray(WIDTH * HEIGHT)
    for y in range(HEIGHT):
        rows = [pixels[(top + y * scale + k) * width + left:
                       (top + y * scale + k) * width + left + WIDTH * scale]
                for k in range(scale)]
        for x in range(WIDTH):
            block = {row[x * scale + j] for row in rows for j in range(scale)}
            out[y * WIDTH + x] = block.pop() if len(block) == 1 else 254
    return bytes(out)


def read_indexed_png(path):
    """The colour numbers of an indexed PNG (colour type 3, 1..8 bits)."""
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path + ": not a PNG"
    pos, idat, width, height, depth = 8, b"", 0, 0, 8
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour_type = struct.unpack(">IIBB", body[:10])
            assert colour_type == 3, path + ": not indexed"
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = (width * depth + 7) // 8
    pixels, previous = bytearray(), bytearray(stride)
    bpp = max(1, depth // 8)
    for y in range(height):
        line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        kind, row = line[0], bytearray(line[1:])
        for i in range(stride):
            a = row[i - bpp] if i >= bpp else 0
            b, c = previous[i], previous[i - bpp] if i >= bpp else 0
            if kind == 1:
                row[i] = (row[i] + a) & 255
            elif kind == 2:
                row[i] = (row[i] + b) & 255
            elif kind == 3:
                row[i] = (row[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        per_byte = 8 // depth
        for x in range(width):
            byte = row[x // per_byte]
            shift = 8 - depth * (x % per_byte + 1)
            pixels.append((byte >> shift) & ((1 << depth) - 1))
        previous = row
    return width, height, bytes(pixels)


def write_png(path, width, height, rgb_rows):
    """An RGB PNG, for the pictures a failed check leaves behind."""
    raw = b"".join(b"\x00" + bytes(row) for row in rgb_rows)
    chunks = [(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)),
              (b"IDAT", zlib.compress(raw, 6)), (b"IEND", b"")]
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        for kind, body in chunks:
            out.write(struct.pack(">I", len(body)) + kind + body)
            out.write(struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))


def colours_to_rgb_rows(colours):
    return [[channel for n in colours[y * WIDTH:(y + 1) * WIDTH]
             for channel in (PALETTE[n] if n < 16 else (255, 0, 255))]
            for y in range(HEIGHT)]
