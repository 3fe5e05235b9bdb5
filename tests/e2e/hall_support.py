"""What the hall's end-to-end test works with: servers started and stopped,
HTTP on loopback, recordings made from the recorded game, and the game's own
replay of them for what the hall should answer."""
import base64
import json
import os
import queue
import shutil
import signal
import struct
import subprocess
import tempfile
import threading
import time
import urllib.error
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
RECORD_GAME = os.path.join(SOURCE, "tests", "hall", "record-game.txt")
POSTGRES = os.path.join(SOURCE, "tests", "hall", "postgres.sh")
EMPTY_TABLE = bytes(650)
TO_MAIN_MENU = "wait 1000000\nkey Space\nwait 1000000\n"


class Failures:
    def __init__(self):
        self.count = 0

    def check(self, condition, what):
        print(("ok: " if condition else "FAIL: ") + what, flush=True)
        if not condition:
            self.count += 1
        return condition


class Server:
    """A `snake-hall serve` on a free port of 127.0.0.1."""

    def __init__(self, hall, folder, *options):
        self.folder = folder
        os.makedirs(folder, exist_ok=True)
        self.log = open(os.path.join(folder, "server.log"), "ab")
        self.process = subprocess.Popen(
            [hall, "serve", "--listen", "127.0.0.1:0", *options], cwd=folder,
            stdout=self.log, stderr=subprocess.PIPE)
        lines = queue.Queue()

        def read():
            for line in self.process.stderr:
                self.log.write(line)
                self.log.flush()
                lines.put(line.decode(errors="replace"))
            lines.put(None)

        threading.Thread(target=read, daemon=True).start()
        self.url = None
        while self.url is None:
            line = lines.get(timeout=120)
            if line is None:
                raise RuntimeError(f"snake-hall did not start: see {folder}/server.log")
            if "serving on " in line:
                self.url = line.split("serving on ", 1)[1].strip().rstrip("/")

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=60)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        return self.process.returncode

    def kill(self):
        self.process.send_signal(signal.SIGKILL)
        self.process.wait()


def request(url, data=None, method=None, headers=None, timeout=600):
    """(status, headers, body) of one request; errors are answers too."""
    req = urllib.request.Request(url, data=data, method=method, headers=headers or {})
    if data is not None:
        req.add_header("Content-Type", "text/plain; charset=utf-8")
    try:
        with urllib.request.urlopen(req, timeout=timeout) as answer:
            return answer.status, dict(answer.headers), answer.read()
    except urllib.error.HTTPError as error:
        return error.code, dict(error.headers), error.read()


def submit(server, text):
    status, headers, body = request(server.url + "/api/games", text.encode())
    try:
        answer = json.loads(body)
    except ValueError:
        answer = None
    return status, headers, answer


def made(server, path, seconds=120):
    """(status, headers, body) of a picture that the hall makes in the background:
    asked again, as its Retry-After says, while it answers 202."""
    deadline = time.monotonic() + seconds
    while True:
        status, headers, body = request(server.url + path)
        if status != 202 or time.monotonic() > deadline:
            return status, headers, body
        time.sleep(min(float(headers.get("Retry-After", "1")), 0.5))


def records(server, limit=1000):
    status, _, body = request(f"{server.url}/api/records?offset=0&limit={limit}")
    return json.loads(body) if status == 200 else None


def record_game():
    with open(RECORD_GAME, encoding="utf-8") as file:
        return file.read()


def name_keys(name):
    """The key lines that type a name, one press a character."""
    keys = []
    for c in name:
        keys.append("key Space" if c == " " else f"key byte {c}" if isinstance(c, int)
                    else f"key {c}")
    return keys


def with_name(text, name):
    """The recorded game with another name typed at the record."""
    lines = text.split("\n")
    first = lines.index("key A")
    return "\n".join(lines[:first] + name_keys(name) + lines[first + 3:])


def with_table(text, table):
    lines = text.split("\n")
    at = next(k for k, line in enumerate(lines) if line.startswith("records "))
    lines[at] = "records " + base64.b64encode(table).decode()
    return "\n".join(lines)


def entry(name, points, length=6, level="Normal", walls="Off"):
    """65 bytes of an entry as the game stores one."""
    def text(value):
        value = value.encode("cp866")[:19]
        return bytes([len(value)]) + value + bytes(19 - len(value))
    return text(name) + text(walls) + text(level) + struct.pack("<hhB", points, length, 1)


class Replays:
    """The game's own replay of a recording, beside the hall's."""

    def __init__(self, replay, work):
        self.replay = replay
        self.work = work

    def run(self, text, *options):
        """Replays the recording in an empty folder, as the hall does."""
        folder = tempfile.mkdtemp(dir=self.work)
        table = EMPTY_TABLE
        for line in text.split("\n"):
            if line.startswith("records "):
                table = base64.b64decode(line[8:])
        os.makedirs(os.path.join(folder, "run"))
        with open(os.path.join(folder, "game.txt"), "w", encoding="utf-8") as file:
            file.write(text)
        subprocess.run([self.replay, "--dir", "run", *options, "game.txt"], cwd=folder,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
        return folder, table

    def gif(self, text):
        folder, _ = self.run(text, "--gif", "movie.gif")
        with open(os.path.join(folder, "movie.gif"), "rb") as file:
            data = file.read()
        shutil.rmtree(folder)
        return data

    def menu_picture(self, table, path):
        """The main menu drawn over the table, as snake-replay pictures it."""
        text = "records " + base64.b64encode(table).decode() + "\n" + TO_MAIN_MENU
        folder, _ = self.run(text, "--final", "final.png")
        shutil.copy(os.path.join(folder, "final.png"), path)
        shutil.rmtree(folder)


def postgres_database(server_url, name):
    """A new, empty database on the tests' PostgreSQL server, and its URL."""
    subprocess.run(["psql", server_url, "-q", "-c", f"CREATE DATABASE {name}"], check=True,
                   stdout=subprocess.DEVNULL)
    return server_url.rsplit("/", 1)[0] + "/" + name


def wait_until(condition, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.2)
    return condition()
