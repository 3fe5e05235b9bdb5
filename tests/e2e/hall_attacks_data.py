#!/usr/bin/env python3
"""The hall's rules and data under attack, end to end on loopback: one game
sent again in other bytes, one name flooding the table, the animation of a
game of almost six hours (asked for at once, made once in the background
within its bounds, or refused for its size and the refusal kept), a frozen
PostgreSQL (a server of this test's own, SIGSTOP and SIGCONT) and a restarted
one. After each fault, every game answered 201 is still there.

    hall_attacks_data.py SNAKE_HALL SNAKE_REPLAY
"""
import concurrent.futures
import json
import os
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hall_support as hs  # noqa: E402

HALL, REPLAY = map(os.path.abspath, sys.argv[1:3])
WORK = tempfile.mkdtemp(prefix="hall-attacks-data-")
failures = hs.Failures()
check = failures.check
GAME = hs.record_game()
MEMORY = ["--replay-memory", "0"] if os.environ.get("SNAKE_SANITIZED") == "1" else []
OPEN = ["--rate", "1000000", "--read-rate", "1000000"] + MEMORY
# A step at Normal is 3300 units; the snake runs along its row of 24 cells
# and comes back to where it was every 79200.
ROW_LAP = 24 * 3300


def folder(name):
    return os.path.join(WORK, name)


def long_game(laps=8838):
    """The recorded game with the snake running round its row for `laps` laps
    before it turns to eat: 5 h 50 min on the game's clock, in 1.1 KB."""
    return GAME.replace("key Right\nwait 59399\nkey Down",
                        f"key Right\nwait {59399 + laps * ROW_LAP}\nkey Down", 1)


def names_in(table):
    return [item["name"] for item in table["records"]]


def still_there(server, answered, what):
    """Every game answered 201 is in the hall, with its entries."""
    table = hs.records(server)
    games = {item["game"] for item in table["records"]} if table else set()
    missing = [game for game in answered if game not in games]
    check(table is not None and not missing,
          f"{what}: all {len(answered)} games answered 201 are still there (missing {missing})")


def same_game_in_other_bytes():
    """Row 1: the same game in other bytes is one game."""
    server = hs.Server(HALL, folder("same"), *OPEN)
    status, _, first = hs.submit(server, GAME)
    check(status == 201, f"the recorded game: 201 ({status})")
    lines = GAME.split("\n")
    header = [k for k, line in enumerate(lines) if line.startswith(("clock ", "records "))]
    swapped = list(lines)
    swapped[header[0]], swapped[header[1]] = swapped[header[1]], swapped[header[0]]
    split = GAME.replace("wait 59399\n", "wait 30000\nwait 29399\n", 1)
    variants = [
        ("a trailing comment", GAME + "# sent again, from another machine\n"),
        ("blank lines", "\n\n" + GAME.replace("\nkey Space", "\n\nkey Space") + "\n\n"),
        ("CRLF", GAME.replace("\n", "\r\n")),
        ("a wait split in two", split),
        ("its header lines swapped", "\n".join(swapped)),
        ("its clock line left out", "\n".join(l for l in lines if not l.startswith("clock "))),
        ("its comment left out", "\n".join(l for l in lines if not l.startswith("#"))),
    ]
    for what, text in variants:
        status, _, answer = hs.submit(server, text)
        check(status == 200 and answer["game"] == first["game"] and
              answer["entries"] == first["entries"],
              f"{what}: 200 with the entries it already has ({status})")
    table = hs.records(server)
    check(table["total"] == 1, f"one entry in the hall, not {table['total']}")
    server.stop()


def one_name_flooding():
    """Row 2: thirty games of one name: every entry kept, the name once on the
    front page with its number of games, and all of them on its page."""
    server = hs.Server(HALL, folder("flood"), *OPEN)
    floods = [hs.with_name(GAME, "Flo") + f"wait {k + 1}\n" for k in range(30)]
    with concurrent.futures.ThreadPoolExecutor(8) as pool:
        answers = list(pool.map(lambda text: hs.submit(server, text), floods))
    check([a[0] for a in answers] == [201] * 30, "thirty games of Flo: each 201")
    hs.submit(server, hs.with_name(GAME, "Ann"))
    status, _, page = hs.request(server.url + "/")
    check(status == 200 and page.count(b">Flo</a>") == 1,
          "the front page lists Flo once")
    check(b'<td class="n">30</td>' in page, "with its 30 games")
    best = json.loads(hs.request(server.url + "/api/records?names=best")[2])
    check(names_in(best) == ["Flo", "Ann"] and best["records"][0]["games"] == 30,
          f"/api/records?names=best: {names_in(best)}")
    check(hs.records(server)["total"] == 31, "/api/records keeps every entry")
    status, _, mine = hs.request(server.url + "/players/Flo")
    check(status == 200 and mine.count(b">watch</a>") == 30,
          "/players/Flo lists its thirty entries, each to watch")
    hs.submit(server, hs.with_name(GAME, list("WWWWWWWWWWWWWWW")))
    on_a_phone(server, ["/", "/players/Flo", "/players/WWWWWWWWWWWWWWW"])
    server.stop()


def on_a_phone(server, paths):
    """The pages need no sideways scrolling 390 CSS px wide, in headless
    Chromium, as a phone shows them."""
    try:
        import cdp
    except ImportError:
        print("skipped: the pages on a phone need python3-websocket for Chromium", flush=True)
        return
    if not hs.shutil.which("chromium"):
        print("skipped: the pages on a phone need chromium", flush=True)
        return
    browser = cdp.Browser(390, 844)
    try:
        browser.call("Page.enable")
        browser.set_viewport(390, 844, ratio=3, touch=True)
        for path in paths:
            browser.navigate(server.url + path)
            cdp.wait_until(browser.evaluate, f"location.pathname === {json.dumps(path)} && "
                           "document.readyState === 'complete' && "
                           "[...document.images].every(image => image.complete)", 30, path)
            width = browser.evaluate("document.documentElement.scrollWidth")
            check(width <= 390, f"{path} at 390 CSS px: {width} px wide")
            with open(folder("phone" + path.replace("/", "-") + ".png"), "wb") as file:
                file.write(browser.screenshot())
    finally:
        browser.close()


def long_animation():
    """Rows 3 and 4: the animation of a game of 5 h 50 min is asked for at once,
    made once in the background from the game's last minutes, within its
    size; a submission goes on meanwhile; a refused one is kept refused."""
    server = hs.Server(HALL, folder("long"), *OPEN)
    status, _, answer = hs.submit(server, hs.with_name(long_game(), "Lon"))
    check(status == 201, f"the long game is verified: {status} {answer}")
    game = answer["game"]
    started = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(20) as pool:
        asked = list(pool.map(lambda _: hs.request(f"{server.url}/games/{game}.gif"),
                              range(20)))
    took = time.monotonic() - started
    check(all(a[0] in (202, 200) for a in asked) and
          all("Retry-After" in a[1] for a in asked if a[0] == 202),
          f"twenty GETs of its GIF answered at once ({took:.2f} s), 202 with Retry-After")
    status, _, answer = hs.submit(server, hs.with_name(GAME, "Meanwhile"))
    check(status == 201, "a submission meanwhile is verified")
    status, headers, gif = hs.made(server, f"/games/{game}.gif")
    expected = replays.gif_of(hs.with_name(long_game(), "Lon"), "--gif-last", "300",
                              "--gif-limit", str(8 << 20))
    check(status == 200 and gif == expected,
          f"the GIF is the game's last five minutes, snake-replay's own ({len(gif)} bytes)")
    again = [hs.request(f"{server.url}/games/{game}.gif") for _ in range(5)]
    check(all(a[0] == 200 and a[2] == gif for a in again), "and it is kept")
    print(f"the server and its replays used {cpu_seconds(server.process.pid):.2f} s of CPU "
          "for the long game, its animation and the game meanwhile", flush=True)
    server.stop()

    server = hs.Server(HALL, folder("long-refused"), "--animation-minutes", "360",
                       "--animation-size", "1", *OPEN)
    status, _, answer = hs.submit(server, hs.with_name(long_game(), "Lon"))
    game = answer["game"]
    status, _, body = hs.made(server, f"/games/{game}.gif")
    reason = json.loads(body).get("error", "") if status == 404 else ""
    check(status == 404 and "limit" in reason,
          f"a whole animation past 1 MiB is refused with its reason: {status} {reason}")
    started = time.monotonic()
    status, _, body = hs.request(f"{server.url}/games/{game}.gif")
    check(status == 404 and time.monotonic() - started < 1,
          "and the refusal is kept: asked again, 404 at once")
    server.stop()


def postgres_server(name):
    home = folder(name)
    url = subprocess.run(["bash", hs.POSTGRES, "start", home], check=True,
                         capture_output=True, text=True).stdout.strip()
    return home, url


def cluster_pids(home):
    """The processes of a PostgreSQL server: its postmaster and every child."""
    with open(os.path.join(open(os.path.join(home, "home")).read().strip(), "data",
                           "postmaster.pid")) as file:
        master = int(file.readline())
    pids = [master]
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as file:
                    if int(file.read().rsplit(")", 1)[1].split()[1]) == master:
                        pids.append(int(entry))
            except (OSError, ValueError, IndexError):
                pass
    return pids


def cpu_seconds(pid):
    """CPU time of a process and of its children that ended, in seconds."""
    with open(f"/proc/{pid}/stat") as file:
        fields = file.read().rsplit(")", 1)[1].split()
    return sum(int(fields[k]) for k in (11, 12, 13, 14)) / os.sysconf("SC_CLK_TCK")


def timed(call):
    started = time.monotonic()
    result = call()
    return result, time.monotonic() - started


def frozen_and_restarted_postgres():
    """Rows 9 and 11: a frozen database is 503 within 5 s, /healthz too; after
    SIGCONT and after a restart every request is answered, and no 201 is lost."""
    home, url = postgres_server("pg-own")
    try:
        server = hs.Server(HALL, folder("pg-hall"), "--database", url, *OPEN)
        answered = []
        for k in range(5):
            status, _, answer = hs.submit(server, hs.with_name(GAME, f"P{k}"))
            if check(status == 201, f"P{k} verified"):
                answered.append(answer["game"])
        pids = cluster_pids(home)
        for pid in pids:
            os.kill(pid, signal.SIGSTOP)
        try:
            asks = [("/healthz", lambda: hs.request(server.url + "/healthz", timeout=30)),
                    ("GET /", lambda: hs.request(server.url + "/", timeout=30)),
                    ("POST", lambda: hs.request(server.url + "/api/games",
                                                hs.with_name(GAME, "Frozen").encode(),
                                                timeout=30))]
            with concurrent.futures.ThreadPoolExecutor(24) as pool:
                futures = [(what, pool.submit(timed, ask)) for what, ask in asks * 8]
                for what, future in futures:
                    (status, headers, _), took = future.result()
                    check(status == 503 and took < 5 and
                          (what == "/healthz" or "Retry-After" in headers),
                          f"frozen: {what} is {status} in {took:.2f} s")
        finally:
            for pid in pids:
                os.kill(pid, signal.SIGCONT)
        healthy = hs.wait_until(lambda: hs.request(server.url + "/healthz")[0] == 200, 30)
        check(healthy, "after SIGCONT /healthz is 200 again")
        still_there(server, answered, "after the frozen database")

        subprocess.run(["bash", hs.POSTGRES, "restart", home], check=True)
        statuses = [hs.request(server.url + path)[0]
                    for path in ["/", "/api/records", "/healthz", "/top10.png"] * 6]
        check(all(s in (200, 202) for s in statuses),
              f"after a restart, no read fails: {statuses}")
        status, _, answer = hs.submit(server, hs.with_name(GAME, "After"))
        if check(status == 201, f"after a restart a game is verified: {status}"):
            answered.append(answer["game"])
        still_there(server, answered, "after the restart")
        server.stop()
    finally:
        subprocess.run(["bash", hs.POSTGRES, "stop", home], check=False)


class GifReplays(hs.Replays):
    def gif_of(self, text, *options):
        folder_, _ = self.run(text, "--gif", "movie.gif", *options)
        with open(os.path.join(folder_, "movie.gif"), "rb") as file:
            data = file.read()
        hs.shutil.rmtree(folder_)
        return data


replays = GifReplays(REPLAY, WORK)


def main():
    same_game_in_other_bytes()
    one_name_flooding()
    long_animation()
    frozen_and_restarted_postgres()
    if failures.count:
        print(f"{failures.count} hall checks failed; what they saw is kept in {WORK}")
        return 1
    print("the hall checks passed")
    hs.shutil.rmtree(WORK, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
