#!/usr/bin/env python3
"""The hall's front door attacked on loopback, as a stranger would: 200
connections that send a byte a second and 100 that send nothing, from
several addresses, while a client is answered; one address that opens more
connections than its share; a chunked POST of 512 MiB, with the server's
resident memory read from /proc; garbage; a second server on a taken port;
and the request log. After each fault every game answered 201 is still
there.

    hall_attacks_http.py SNAKE_HALL SNAKE_REPLAY
"""
import os
import select
import socket
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hall_support as hs  # noqa: E402

HALL, REPLAY = map(os.path.abspath, sys.argv[1:3])
WORK = tempfile.mkdtemp(prefix="hall-attacks-http-")
failures = hs.Failures()
check = failures.check
GAME = hs.record_game()
MEMORY = ["--replay-memory", "0"] if os.environ.get("SNAKE_SANITIZED") == "1" else []
# The rate limits are the data tests' business: here one client asks often.
OPEN = ["--rate", "1000000", "--read-rate", "1000000"] + MEMORY
# The goal for every other client while the attack runs.
GOAL_SECONDS = 1.5
# What fails the test: an answer that waited for the attackers (the server
# on one thread per connection answered no one for the whole attack).
LIMIT_SECONDS = 5
PER_ADDRESS = 64  # snake-hall's default


def address_of(server):
    host, port = server.url.split("//")[1].split(":")
    return host, int(port)


def connect(server, source):
    connection = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    connection.bind((source, 0))
    connection.connect(address_of(server))
    return connection


def taken_games(server, count):
    """Games of their own, each answered 201: their numbers."""
    games = []
    for k in range(count):
        status, _, answer = hs.submit(server, hs.with_name(GAME, f"Door{k}"))
        check(status == 201, f"game Door{k} is taken: {status} {answer}")
        if status == 201:
            games.append(answer["game"])
    return games


def still_there(server, games, after):
    table = hs.records(server)
    kept = {item["game"] for item in table["records"]} if table else set()
    check(set(games) <= kept, f"after {after}, every game answered 201 is still there "
                              f"({len(set(games) & kept)} of {len(games)})")


def resident_kib(pid, field="VmRSS"):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


class Attackers:
    """Connections from the addresses given: the slow ones send a byte of a
    header each second, the silent ones nothing; any the server closes is
    opened again, as an attacker would."""

    def __init__(self, server, sources, slow, silent):
        self.server = server
        self.sources = sources
        self.stop = threading.Event()
        self.reopened = 0
        self.slow = [self.open(k, slow=True) for k in range(slow)]
        self.silent = [self.open(k, slow=False) for k in range(silent)]
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def open(self, k, slow):
        connection = connect(self.server, self.sources[k % len(self.sources)])
        if slow:
            connection.sendall(b"POST /api/games HTTP/1.1\r\nHost: hall\r\nX-Slow: ")
        return [connection, k, slow]

    def run(self):
        while not self.stop.wait(1):
            for item in self.slow:
                try:
                    item[0].send(b"a")
                except OSError:
                    self.reopen(item)
            closed = select.select([item[0] for item in self.slow + self.silent], [], [], 0)[0]
            for item in self.slow + self.silent:
                if item[0] in closed:
                    self.reopen(item)

    def reopen(self, item):
        item[0].close()
        self.reopened += 1
        try:
            item[:] = self.open(item[1], item[2])
        except OSError:
            pass

    def close(self):
        self.stop.set()
        self.thread.join()
        for item in self.slow + self.silent:
            item[0].close()


def slow_and_silent(server, games):
    """200 connections that send a byte a second and 100 that send nothing,
    from ten addresses, for longer than a request's deadline: another client
    is answered all along."""
    sources = [f"127.0.0.{k}" for k in range(2, 12)]
    attackers = Attackers(server, sources, slow=200, silent=100)
    times = []
    unanswered = 0
    end = time.monotonic() + 25
    asks = [("/healthz", None), ("/", None), ("/api/records", None),
            ("/api/games", hs.with_name(GAME, "Door0").encode())]
    while time.monotonic() < end:
        for path, body in asks:
            began = time.monotonic()
            try:
                status, _, _ = hs.request(server.url + path, data=body, timeout=LIMIT_SECONDS)
            except OSError:
                status = 0
            times.append(time.monotonic() - began)
            unanswered += status not in (200,)
        time.sleep(0.05)
    attackers.close()
    times.sort()
    slowest, p99 = times[-1], times[int(len(times) * 0.99)]
    print(f"figure: with 200 slow and 100 silent connections, {len(times)} requests of "
          f"another client: p99 {p99 * 1000:.1f} ms, slowest {slowest * 1000:.1f} ms "
          f"(goal {GOAL_SECONDS} s); the attackers' connections were closed and opened "
          f"again {attackers.reopened} times", flush=True)
    check(unanswered == 0, f"every request of another client is answered ({unanswered} not)")
    check(slowest < LIMIT_SECONDS, f"none waits for the attackers: slowest {slowest:.2f} s")
    still_there(server, games, "the slow and silent connections")


def one_address_capped(server, games):
    """One address that opens more connections than its share keeps its
    share; the others are closed at once, and other addresses are served."""
    opened = [connect(server, "127.0.0.20") for _ in range(PER_ADDRESS + 36)]
    for connection in opened:
        connection.sendall(b"GET /healthz HTTP/1.1\r\nHost: hall\r\n")
    time.sleep(1)
    closed = select.select(opened, [], [], 0)[0]
    held = [c for c in opened if c not in closed]
    check(len(held) == PER_ADDRESS,
          f"one address holds {PER_ADDRESS} connections at most: {len(held)} held, "
          f"{len(closed)} closed at once")
    check(hs.request(server.url + "/healthz", timeout=LIMIT_SECONDS)[0] == 200,
          "another address is served meanwhile")
    for connection in opened:
        connection.close()
    still_there(server, games, "one address's connections over its share")


def chunked_flood(server, games):
    """A chunked POST of 512 MiB is refused at --max-body, and the server's
    memory does not grow with it."""
    pid = server.process.pid
    before = resident_kib(pid)
    with open(f"/proc/{pid}/clear_refs", "w") as refs:
        refs.write("5")  # the peak starts again from now
    connection = connect(server, "127.0.0.30")
    connection.sendall(b"POST /api/games HTTP/1.1\r\nHost: hall\r\n"
                       b"Transfer-Encoding: chunked\r\nContent-Type: text/plain\r\n\r\n")
    answer = []

    def read():
        data = b""
        try:
            while True:
                part = connection.recv(65536)
                if not part:
                    break
                data += part
        except OSError:
            pass
        answer.append(data)

    reader = threading.Thread(target=read)
    reader.start()
    chunk = b"%x\r\n" % (1 << 20) + b"x" * (1 << 20) + b"\r\n"
    sent = 0
    began = time.monotonic()
    try:
        while sent < 512 << 20:
            connection.sendall(chunk)
            sent += 1 << 20
    except OSError:
        pass
    reader.join(timeout=30)
    seconds = time.monotonic() - began
    peak = resident_kib(pid, "VmHWM")
    after = resident_kib(pid)
    connection.close()
    status = answer[0][9:12] if answer and answer[0] else b"none"
    print(f"figure: a chunked POST of 512 MiB: answered {status.decode()} after "
          f"{sent >> 20} MiB sent in {seconds:.1f} s; resident {before >> 10} MiB before, "
          f"{peak >> 10} MiB at most, {after >> 10} MiB after", flush=True)
    check(status == b"413", f"the chunked flood is 413: {status}")
    check(peak - before < 64 << 10,
          f"the server's resident memory grows by less than 64 MiB: by {(peak - before) >> 10}")
    check(sent < 64 << 20, f"the server stops reading it soon after the limit: {sent >> 20} MiB")

    connection = connect(server, "127.0.0.30")
    connection.sendall(b"POST /api/games HTTP/1.1\r\nHost: hall\r\n"
                       b"Content-Length: 536870912\r\n\r\n")
    connection.settimeout(LIMIT_SECONDS)
    try:
        said = connection.recv(100)
    except OSError:
        said = b""
    connection.close()
    check(said[9:12] == b"413", f"a length of 512 MiB is 413 before its body: {said[:20]}")
    still_there(server, games, "the chunked flood")


def garbage(server, games):
    """Garbage is answered 400 at once, and the server goes on."""
    cases = [b"\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03" + os.urandom(200),
             os.urandom(1000), b"GET / HTTP/1.1\r\n\x00\x01\x02\r\n\r\n",
             b"GET /\x7f HTTP/1.1\r\n\r\n", b"GET / HTTP/1.1\r\nHost: a\r\nHost\r\n\r\n",
             b"POST /api/games HTTP/1.1\r\nContent-Length: -1\r\n\r\n",
             b"POST /api/games HTTP/1.1\r\nTransfer-Encoding: chunked\r\n"
             b"Content-Length: 5\r\n\r\n0\r\n\r\n"]
    slowest = 0
    for k, bytes_sent in enumerate(cases):
        connection = connect(server, "127.0.0.40")
        connection.settimeout(LIMIT_SECONDS)
        began = time.monotonic()
        try:
            connection.sendall(bytes_sent)
            said = connection.recv(100)
        except OSError as error:
            said = str(error).encode()
        slowest = max(slowest, time.monotonic() - began)
        connection.close()
        check(said[9:12] == b"400", f"garbage {k} is 400: {said[:40]}")
    print(f"figure: garbage answered 400 in {slowest * 1000:.1f} ms at most", flush=True)
    check(hs.request(server.url + "/healthz")[0] == 200, "the server goes on after garbage")
    still_there(server, games, "garbage")


def taken_port(server):
    """A second server on the first one's port is refused, with the reason."""
    host, port = address_of(server)
    second = subprocess.run([HALL, "serve", "--listen", f"{host}:{port}", *OPEN],
                            cwd=server.folder, capture_output=True, text=True, timeout=60)
    check(second.returncode == 69, f"a second server on a taken port exits 69: "
                                   f"{second.returncode}")
    check(f"cannot listen on {host}:{port}: Address already in use" in second.stderr,
          f"and says so: {second.stderr.strip()}")
    check(hs.request(server.url + "/healthz")[0] == 200, "the first goes on")


def request_log(server):
    """A line a request on standard output, with nothing of a recording."""
    with open(os.path.join(server.folder, "server.log"), encoding="utf-8",
              errors="replace") as file:
        lines = file.read().splitlines()
    posts = [line for line in lines if " POST /api/games 201 " in line]
    check(posts and " ms game " in posts[0] and "Door0 8 points, place " in posts[0],
          f"a submission's line names its game and entries: {posts[:1]}")
    again = [line for line in lines if " POST /api/games 200 " in line]
    check(again and "(sent before)" in again[0], f"one sent before says so: {again[:1]}")
    refused = [line for line in lines if " - - 400 " in line]
    check(refused, f"garbage has its line: {refused[:1]}")
    secret = GAME.split("records ", 1)[1].split("\n", 1)[0]
    check(all(secret not in line for line in lines), "no recording's bytes are in the log")


def main():
    server = hs.Server(HALL, os.path.join(WORK, "door"), *OPEN)
    try:
        games = taken_games(server, 3)
        slow_and_silent(server, games)
        one_address_capped(server, games)
        chunked_flood(server, games)
        garbage(server, games)
        taken_port(server)
        request_log(server)
    finally:
        code = server.stop()
    check(code == 0, f"the server stops on SIGTERM with 0: {code}")
    if failures.count == 0:
        hs.shutil.rmtree(WORK, ignore_errors=True)
    print(f"{failures.count} failure(s)" if failures.count else "all passed")
    return 1 if failures.count else 0


if __name__ == "__main__":
    sys.exit(main())
