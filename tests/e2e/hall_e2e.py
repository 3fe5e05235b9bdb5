#!/usr/bin/env python3
"""The hall of fame end to end, on loopback: snake-hall serving SQLite and the
tests' own PostgreSQL, a real recorded game submitted, found on the page, in
the JSON and in the picture of the first ten; the same game again, edited,
planted with an invented entry; recordings that are malformed, too big,
endless or crash their replay; names that are markup; the rate limit, the full
queue, CORS; two servers on one PostgreSQL with 50 clients and 500
submissions; SIGKILL while submissions run; slow clients.

    hall_e2e.py SNAKE_HALL SNAKE_REPLAY POSTGRES_URL_FILE
"""
import concurrent.futures
import json
import os
import socket
import sqlite3
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "package"))
import hall_support as hs  # noqa: E402
import pixels  # noqa: E402

HALL, REPLAY, POSTGRES_URL_FILE = map(os.path.abspath, sys.argv[1:4])
WORK = tempfile.mkdtemp(prefix="hall-e2e-")
# A server run as root runs its replays as nobody, who runs the programs made here.
os.chmod(WORK, 0o755)
failures = hs.Failures()
check = failures.check
replays = hs.Replays(REPLAY, WORK)
GAME = hs.record_game()
# A sanitizer's shadow memory is beyond any address-space limit.
MEMORY = ["--replay-memory", "0"] if os.environ.get("SNAKE_SANITIZED") == "1" else []
# Every client here is 127.0.0.1: the limit is the rate test's own business.
# The replays' folders go in the test's folder, so that those of a killed
# server go with it.
OPEN = ["--rate", "1000000", "--temporary", WORK] + MEMORY


def folder(name):
    return os.path.join(WORK, name)


def names_in(table):
    return [item["name"] for item in table["records"]]


def one_server(kind, database):
    """The whole path of a game through one server."""
    server = hs.Server(HALL, folder(kind), "--database", database, *OPEN)
    try:
        status, _, answer = hs.submit(server, GAME)
        check(status == 201, f"{kind}: the recorded game is verified: {status} {answer}")
        expected = {"rank": 1, "name": "Ann", "points": 8, "level": "Normal", "length": 6,
                    "walls": "Off"}
        got = answer["entries"][0] if answer and answer.get("entries") else {}
        check(len(answer["entries"]) == 1 and all(got.get(k) == v for k, v in expected.items()),
              f"{kind}: credited Ann, 8 points, Normal, length 6, walls Off: {got}")
        game = answer["game"]

        status, _, page = hs.request(server.url + "/")
        check(status == 200 and b">Ann</a></td>" in page, f"{kind}: Ann on the page")
        check(f'href="/games/{game}.gif"'.encode() in page, f"{kind}: the page links the GIF")
        table = hs.records(server)
        check(names_in(table) == ["Ann"] and table["total"] == 1, f"{kind}: Ann in the JSON")

        status, _, png = hs.made(server, "/top10.png")
        with open(folder(kind + "-top10.png"), "wb") as file:
            file.write(png)
        run_folder, _ = replays.run(GAME)
        with open(os.path.join(run_folder, "run", "records.txt"), "rb") as file:
            played = file.read(650)
        replays.menu_picture(played[:65] + bytes(585), folder(kind + "-expected.png"))
        hs.shutil.rmtree(run_folder)
        check(status == 200 and pixels.same(folder(kind + "-top10.png"),
                                            folder(kind + "-expected.png")) == 0,
              f"{kind}: /top10.png is the game's records table with Ann at rank 1")

        status, _, text = hs.request(f"{server.url}/games/{game}.txt")
        check(status == 200 and text.decode() == GAME, f"{kind}: the recording is served whole")
        status, headers, gif = hs.made(server, f"/games/{game}.gif")
        check(status == 200 and headers.get("Content-Type") == "image/gif" and
              gif == replays.gif(GAME), f"{kind}: the GIF is snake-replay --gif's, byte for byte")
        status, _, again = hs.request(f"{server.url}/games/{game}.gif")
        check(again == gif, f"{kind}: the GIF again, from the cache")

        status, _, answer = hs.submit(server, GAME)
        check(status == 200 and answer["game"] == game and answer["entries"][0]["rank"] == 1,
              f"{kind}: the same recording again: 200 with the same entry")

        # The same game with another name typed is another game: Anx's 8.
        edited = GAME.replace("key n\nkey n", "key n\nkey x", 1)
        status, _, answer = hs.submit(server, edited)
        check(status == 201 and [(e["name"], e["points"]) for e in answer["entries"]] ==
              [("Anx", 8)], f"{kind}: one name key edited, Anx earns the 8: {answer}")
        # Up where the game went Down ends the game without a record.
        steered = GAME.replace("key Down", "key Up", 1)
        status, _, answer = hs.submit(server, steered)
        check(status == 422 and "added no entry" in (answer or {}).get("error", ""),
              f"{kind}: one steering key edited, the game earns nothing: {status} {answer}")

        planted = hs.with_table(hs.with_name(GAME, "Eve"), hs.entry("Cheat", 9999, 99) +
                                bytes(585))
        status, _, answer = hs.submit(server, planted)
        check(status == 201 and [(e["name"], e["points"]) for e in answer["entries"]] ==
              [("Eve", 8)], f"{kind}: a planted 9999 earns nothing, the game its 8: {answer}")
        check("Cheat" not in names_in(hs.records(server)), f"{kind}: no Cheat in the hall")

        markup = hs.with_name(GAME, list("<script>\"'") + [127, 0xE0])
        status, _, answer = hs.submit(server, markup)
        name = "<script>\"'\u2302р"
        check(status == 201 and answer["entries"][0]["name"] == name,
              f"{kind}: a name of markup, quotes and byte 127 is stored as typed: {answer}")
        status, _, page = hs.request(server.url + "/")
        check(b"<script>" not in page and b"&lt;script&gt;&quot;&#39;\xe2\x8c\x82\xd1\x80" in page,
              f"{kind}: the page shows it as text")
        ranks = [(e["rank"], e["points"]) for e in hs.records(server)["records"]]
        check([r for r, _ in ranks] == list(range(1, len(ranks) + 1)) and
              all(a[1] >= b[1] for a, b in zip(ranks, ranks[1:])), f"{kind}: places {ranks}")

        bad = [("malformed", "wait 5\nkey Hyper\n", 400, "recording:2: unknown key 'Hyper'"),
               ("too long", EMPTY_LINE + "wait 900000000\nkey Esc\n", 422,
                "longer than the hall's limit"),
               ("without its table", "wait 5\nkey Esc\n", 422, "holds no records line"),
               ("no record", TO_ESC, 422, "added no entry")]
        for what, text, code, reason in bad:
            status, _, answer = hs.submit(server, text)
            check(status == code and reason in (answer or {}).get("error", ""),
                  f"{kind}: {what}: {code} ({status} {answer})")
        status, _, _ = hs.request(server.url + "/api/games", b"x" * (1024 * 1024 + 1))
        check(status == 413, f"{kind}: a body over 1 MiB: {status}")
        status, _, body = hs.request(server.url + "/healthz")
        check(status == 200 and json.loads(body)["status"] == "ok", f"{kind}: still healthy")
    finally:
        check(server.stop() == 0, f"{kind}: SIGTERM stops the server cleanly")


EMPTY_LINE = "records " + "A" * 867 + "=\n"
TO_ESC = EMPTY_LINE + hs.TO_MAIN_MENU + "key Esc\n"


def replays_that_fail():
    """Replays that crash, never end or are too slow answer 422, and the server
    goes on."""
    programs = folder("programs")
    os.makedirs(programs)
    cases = [("crash", "import os, signal\nos.kill(os.getpid(), signal.SIGSEGV)\n",
              "signal 11"),
             ("endless", "while True:\n    pass\n", "CPU time"),
             ("asleep", "import time\ntime.sleep(1000)\n", "ran longer than")]
    for name, body, reason in cases:
        path = os.path.join(programs, name)
        with open(path, "w") as file:
            file.write("#!/usr/bin/python3\n" + body)
        os.chmod(path, 0o755)
        server = hs.Server(HALL, folder("fail-" + name), "--replay", path, "--replay-cpu", "1",
                           "--replay-time", "5", *OPEN)
        status, _, answer = hs.submit(server, hs.with_name(GAME, name))
        check(status == 422 and reason in answer["error"], f"a replay that {name}s: 422 {answer}")
        status, _, _ = hs.request(server.url + "/healthz")
        check(status == 200 and server.process.poll() is None, f"{name}: the server still answers")
        server.stop()


def limits():
    server = hs.Server(HALL, folder("rate"), "--rate", "3", *MEMORY)
    statuses = [hs.submit(server, "wait x\n")[0] for _ in range(4)]
    status, headers, _ = hs.submit(server, "wait x\n")
    check(statuses[:3] == [400] * 3 and status == 429 and int(headers["Retry-After"]) >= 1,
          f"three submissions a minute, then 429 with Retry-After: {statuses} {status}")
    server.stop()

    slow = os.path.join(folder("programs"), "slow")
    with open(slow, "w") as file:
        file.write(f"#!/usr/bin/python3\nimport os, sys, time\ntime.sleep(3)\n"
                   f"os.execv({REPLAY!r}, [{REPLAY!r}] + sys.argv[1:])\n")
    os.chmod(slow, 0o755)
    server = hs.Server(HALL, folder("busy"), "--replay", slow, "--workers", "1", "--queue", "1",
                       *OPEN)
    with concurrent.futures.ThreadPoolExecutor(6) as pool:
        answers = list(pool.map(lambda k: hs.submit(server, hs.with_name(GAME, f"Q{k}")),
                                range(6)))
    busy = [a for a in answers if a[0] == 503]
    check(busy and all("Retry-After" in a[1] for a in busy) and
          all(a[0] in (201, 503) for a in answers),
          f"one worker, a queue of one: the rest 503 with Retry-After: {[a[0] for a in answers]}")
    server.stop()

    server = hs.Server(HALL, folder("cors"), "--origin", "http://page.test:8000", *OPEN)
    status, headers, _ = hs.request(server.url + "/api/games", method="OPTIONS",
                                    headers={"Origin": "http://page.test:8000",
                                             "Access-Control-Request-Method": "POST"})
    check(status == 204 and headers.get("Access-Control-Allow-Origin") == "http://page.test:8000"
          and "POST" in headers.get("Access-Control-Allow-Methods", ""),
          f"CORS: the page's origin may post: {status} {headers}")
    _, headers, _ = hs.submit(server, "wait x\n")
    check(headers.get("Access-Control-Allow-Origin") == "http://page.test:8000",
          "CORS: answers carry the page's origin")
    server.stop()


def slow_clients():
    """Connections that send a byte now and then, or nothing, hold their own
    threads only; the others are served, and a silent one is closed."""
    server = hs.Server(HALL, folder("slow"), "--timeout", "3", *OPEN)
    host, port = server.url.split("//")[1].split(":")
    slow = []
    for _ in range(16):
        connection = socket.create_connection((host, int(port)))
        connection.sendall(b"POST /api/games HTTP/1.1\r\nHost: x\r\n")
        slow.append(connection)
    silent = socket.create_connection((host, int(port)))
    stop = threading.Event()

    def dribble():
        while not stop.wait(1):
            for connection in slow:
                try:
                    connection.sendall(b"X")
                except OSError:
                    pass

    threading.Thread(target=dribble, daemon=True).start()
    status, _, answer = hs.submit(server, hs.with_name(GAME, "Fast"))
    check(status == 201, f"with 16 slow clients, a submission is served: {status}")
    check(hs.request(server.url + "/healthz")[0] == 200, "and so is /healthz")
    silent.settimeout(60)
    try:
        closed = silent.recv(1) == b""
    except OSError:
        closed = True
    check(closed, "a connection that sends nothing is closed by the read timeout")
    stop.set()
    for connection in slow:
        connection.close()
    server.stop()


def two_servers(database):
    """500 submissions from 50 clients over two servers on one database: 250
    games, each sent twice; one table, no entry lost and none doubled."""
    first = hs.Server(HALL, folder("pg-a"), "--database", database, *OPEN)
    second = hs.Server(HALL, folder("pg-b"), "--database", database, *OPEN)
    games = [hs.with_name(GAME, f"N{k:03d}") for k in range(250)]
    jobs = [(k % 2, k // 2) for k in range(500)]

    def send(job):
        server = (first, second)[job[0] ^ (job[1] % 2)]
        return job[1], hs.submit(server, games[job[1]])

    with concurrent.futures.ThreadPoolExecutor(50) as pool:
        answers = list(pool.map(send, jobs))
    statuses = [a[1][0] for a in answers]
    check(statuses.count(201) == 250 and statuses.count(200) == 250,
          f"500 submissions: 250 answered 201, 250 answered 200 "
          f"({ {s: statuses.count(s) for s in set(statuses)} })")
    by_game = {}
    for k, (_, _, answer) in answers:
        by_game.setdefault(k, set()).add(answer["game"] if answer else None)
    check(all(len(ids) == 1 and None not in ids for ids in by_game.values()),
          "both answers of a game name the same stored game")
    table_a, table_b = hs.records(first), hs.records(second)
    names = names_in(table_a)
    check(table_a["total"] == 250 and sorted(names) == sorted(f"N{k:03d}" for k in range(250)),
          f"one table of 250 entries, none lost, none doubled ({table_a['total']})")
    check(table_a["records"] == table_b["records"], "both servers show the same table")
    first.stop()
    second.stop()


def killed(kind, database):
    """SIGKILL while submissions run: every 201 is there after the restart."""
    server = hs.Server(HALL, folder("kill-" + kind), "--database", database, *OPEN)
    answered, stop = [], threading.Event()
    lock = threading.Lock()

    def client(c):
        k = 0
        while not stop.is_set() and k < 200:
            name = f"K{c}x{k}"
            k += 1
            try:
                status, _, answer = hs.submit(server, hs.with_name(GAME, name))
            except OSError:
                continue
            if status == 201:
                with lock:
                    answered.append(name)

    threads = [threading.Thread(target=client, args=(c,)) for c in range(8)]
    for thread in threads:
        thread.start()
    hs.wait_until(lambda: len(answered) >= 40, 300)
    server.kill()
    stop.set()
    for thread in threads:
        thread.join()
    if kind == "sqlite":
        with sqlite3.connect(os.path.join(folder("kill-" + kind), database)) as db:
            result = db.execute("PRAGMA integrity_check").fetchone()[0]
        check(result == "ok", f"sqlite: the database opens cleanly after SIGKILL: {result}")
    server = hs.Server(HALL, folder("kill-" + kind), "--database", database, *OPEN)
    names = set(names_in(hs.records(server, 1000)))
    missing = [name for name in answered if name not in names]
    check(len(answered) >= 40 and not missing,
          f"{kind}: all {len(answered)} entries answered 201 are there after SIGKILL "
          f"(missing {missing})")
    server.stop()


def main():
    with open(POSTGRES_URL_FILE) as file:
        postgres = file.read().strip()
    stamp = f"{os.getpid()}_{int(time.time())}"
    one_server("sqlite", "hall.db")
    one_server("postgresql", hs.postgres_database(postgres, f"e2e_one_{stamp}"))
    replays_that_fail()
    limits()
    slow_clients()
    two_servers(hs.postgres_database(postgres, f"e2e_two_{stamp}"))
    killed("sqlite", "hall.db")
    killed("postgresql", hs.postgres_database(postgres, f"e2e_kill_{stamp}"))
    if failures.count:
        print(f"{failures.count} hall checks failed; what they saw is kept in {WORK}")
        return 1
    print("the hall checks passed")
    import shutil
    shutil.rmtree(WORK, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
