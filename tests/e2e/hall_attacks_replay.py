#!/usr/bin/env python3
"""The hall's replays attacked, with the server run as root as `snake-hall
serve` in a shell often is: a replay that tries to start a process, to write
outside its folder (the server's folder, its database, the shared temporary
folder), to reach the network or to kill its launcher fails, and the server
goes on. The replays run as nobody; the launcher killed from outside is
replaced; the server killed takes its launcher and its replays with it. After
each fault every game answered 201 is still there.

The replays are those of a program standing in for snake-replay: a recording
with a line `# attack NAME ARGUMENT...` makes it try that and say how it went
(exit 64, so that the hall answers 400 with its words); any other recording
it hands to the real snake-replay.

    hall_attacks_replay.py SNAKE_HALL SNAKE_REPLAY

Exit 77 (skipped) when not run as root.
"""
import os
import pwd
import signal
import sqlite3
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hall_support as hs  # noqa: E402

SKIPPED = 77

STAND_IN = r'''#!/usr/bin/python3
import os, signal, socket, sys, time
script = sys.stdin.read()
attack = next((line.split()[2:] for line in script.split("\n")
               if line.startswith("# attack ")), None)
if attack is None:
    with open("game.txt", "w") as file:
        file.write(script)
    real = "@REAL_REPLAY@"
    os.execv(real, [real] + ["game.txt" if a == "-" else a for a in sys.argv[1:]])
name, arguments = attack[0], attack[1:]

def fork():
    if os.fork() == 0:
        os._exit(0)

def write(path):
    with open(path, "ab") as file:
        file.write(b"planted by a replay")

def connect(host, port):
    socket.create_connection((host, int(port)), timeout=5).close()

def sleep(seconds):
    time.sleep(float(seconds))
    sys.stderr.write("attack sleep: uid %d\n" % os.getuid())
    sys.exit(64)

acts = {"fork": fork, "write": write, "connect": connect, "sleep": sleep,
        "kill": lambda: os.kill(os.getppid(), signal.SIGKILL),
        "uid": lambda: sys.stderr.write("attack uid: %d\n" % os.getuid()) or sys.exit(64),
        "environment": lambda: sys.stderr.write(
            "attack environment: %s\n" % " ".join(sorted(os.environ))) or sys.exit(64)}
try:
    acts[name](*arguments)
    said = "done"
except OSError as error:
    said = "refused (%s)" % error.strerror
sys.stderr.write("attack %s: %s\n" % (name, said))
sys.exit(64)
'''

HALL, REPLAY = map(os.path.abspath, sys.argv[1:3])
failures = hs.Failures()
check = failures.check
GAME = hs.record_game()
MEMORY = ["--replay-memory", "0"] if os.environ.get("SNAKE_SANITIZED") == "1" else []
OPEN = ["--rate", "1000000"] + MEMORY
NOBODY = pwd.getpwnam("nobody").pw_uid
WORK = None
credited = []  # the names answered 201, all of which must stay


def attack(name, *arguments):
    """A new game (its own name) whose replay makes the attack."""
    attack.count += 1
    return hs.with_name(GAME, f"At{attack.count:03d}") + f"\n# attack {name} " + " ".join(
        str(a) for a in arguments) + "\n"


attack.count = 0


def verified(server, name):
    status, _, answer = hs.submit(server, hs.with_name(GAME, name))
    if check(status == 201, f"the game of {name} is verified: {status} {answer}"):
        credited.append(name)


def nothing_of_the_servers_environment(server):
    status, _, answer = hs.submit(server, attack("environment"))
    reason = (answer or {}).get("error", "")
    check(status == 400 and "PATH" not in reason and "SNAKE_ATTACKS_SECRET" not in reason,
          f"a replay gets nothing of the server's environment: {reason}")


def all_still_there(server, when):
    table = hs.records(server)
    names = {item["name"] for item in table["records"]} if table else set()
    missing = [name for name in credited if name not in names]
    check(table is not None and not missing,
          f"{when}: all {len(credited)} games answered 201 are there (missing {missing})")
    status, _, _ = hs.request(server.url + "/healthz")
    check(status == 200, f"{when}: the server answers /healthz")


def children(pid):
    found = []
    for task in os.listdir(f"/proc/{pid}/task"):
        with open(f"/proc/{pid}/task/{task}/children") as file:
            found += [int(child) for child in file.read().split()]
    return found


def uid_of(pid):
    with open(f"/proc/{pid}/status") as file:
        for line in file:
            if line.startswith("Uid:"):
                return [int(value) for value in line.split()[1:]]
    return None


def replays_of(launchers):
    """The launchers' children that run the stand-in, once there is one."""
    found = []

    def look():
        found[:] = [pid for launcher in launchers for pid in children(launcher)
                    if "replay.py" in open(f"/proc/{pid}/cmdline").read()]
        return bool(found)

    hs.wait_until(look, 30)
    return found


def parent_of(pid):
    with open(f"/proc/{pid}/stat") as file:
        return int(file.read().rsplit(")", 1)[1].split()[1])


def refused(server, what, text):
    status, _, answer = hs.submit(server, text)
    reason = (answer or {}).get("error", "")
    check(status == 400 and "refused" in reason, f"{what} fails: {status} {reason}")


def attacks(server, server_folder):
    planted = [os.path.join(server_folder, "planted"), f"/tmp/snake-hall-attack-{os.getpid()}",
               os.path.join(WORK, "planted")]
    refused(server, "a replay that starts a process", attack("fork"))
    for path in planted:
        refused(server, f"a replay that writes {path}", attack("write", path))
    refused(server, "a replay that writes the server's database",
            attack("write", os.path.join(server_folder, "hall.db")))
    port = server.url.rsplit(":", 1)[1]
    refused(server, "a replay that connects to the server", attack("connect", "127.0.0.1", port))
    refused(server, "a replay that kills its launcher", attack("kill"))
    status, _, answer = hs.submit(server, attack("uid"))
    reason = (answer or {}).get("error", "")
    check(status == 400 and reason == f"attack uid: {NOBODY}",
          f"a replay runs as nobody, not as root: {reason}")
    check(not any(os.path.exists(path) for path in planted),
          "nothing was planted outside the replays' folders")
    with sqlite3.connect(os.path.join(server_folder, "hall.db")) as db:
        result = db.execute("PRAGMA integrity_check").fetchone()[0]
    check(result == "ok", f"the database is whole: {result}")


def seen_from_outside(server):
    """A replay seen by the system while it runs: not root; its launcher,
    killed from outside, is replaced."""
    launchers = children(server.process.pid)
    check(len(launchers) >= 1, f"the server's children are the replays' launchers: {launchers}")
    sleeping = hs.threading.Thread(target=hs.submit, args=(server, attack("sleep", 3)))
    sleeping.start()
    replays = replays_of(launchers)
    check(replays and uid_of(replays[0]) == [NOBODY] * 4,
          f"the replay's process is nobody's: {replays and uid_of(replays[0])}")
    killed = parent_of(replays[0]) if replays else launchers[0]
    check(uid_of(killed)[0] == 0, "its launcher is root's, to change users")
    sleeping.join()
    os.kill(killed, signal.SIGKILL)
    # The launchers take the replays in turn: one game for each.
    for k in range(len(launchers)):
        verified(server, f"Relaunched{k}")
    now = children(server.process.pid)
    check(len(now) == len(launchers) and killed not in now,
          f"a new launcher runs in place of {killed}: {now}")
    with open(os.path.join(server.folder, "server.log"), errors="replace") as file:
        said = file.read()
    check("the replays' launcher ended (killed by signal 9" in said,
          "the server says that the launcher ended and was replaced")


def server_killed(server):
    """SIGKILL to the server in the middle of a replay: its launchers and the
    replay go with it."""
    launchers = children(server.process.pid)

    def submit():
        try:
            hs.request(server.url + "/api/games", attack("sleep", 60).encode(), timeout=120)
        except OSError:
            pass  # the server is killed before it answers

    sleeping = hs.threading.Thread(target=submit, daemon=True)
    sleeping.start()
    replays = replays_of(launchers)
    server.kill()
    gone = hs.wait_until(lambda: not any(os.path.exists(f"/proc/{pid}")
                                         for pid in launchers + replays), 30)
    check(replays and gone, "the server's SIGKILL ends its launchers and its replay")


def main():
    global WORK
    if os.geteuid() != 0:
        print("skipped: the server is run as root here, and this is not root")
        return SKIPPED
    WORK = tempfile.mkdtemp(prefix="hall-attacks-replay-")
    # The replays' user runs the stand-in from here.
    os.chmod(WORK, 0o755)
    stand_in = os.path.join(WORK, "replay.py")
    with open(stand_in, "w") as file:
        file.write(STAND_IN.replace("@REAL_REPLAY@", REPLAY))
    os.chmod(stand_in, 0o755)
    server_folder = os.path.join(WORK, "server")
    # The replays' folders in the test's folder, so that the one a killed
    # server leaves goes with it.
    options = ["--replay", stand_in, "--temporary", WORK, *OPEN]
    os.environ["SNAKE_ATTACKS_SECRET"] = "the server's own"
    server = hs.Server(HALL, server_folder, *options)
    try:
        verified(server, "Before")
        nothing_of_the_servers_environment(server)
        attacks(server, server_folder)
        all_still_there(server, "after the attacks")
        verified(server, "After")
        seen_from_outside(server)
        all_still_there(server, "after the launcher was killed")
        server_killed(server)
        server = hs.Server(HALL, server_folder, *options)
        all_still_there(server, "after the server's SIGKILL")
        verified(server, "Restarted")
    finally:
        server.stop()
    if failures.count:
        print(f"{failures.count} checks failed; what they saw is kept in {WORK}")
        return 1
    print("the replay attack checks passed")
    hs.shutil.rmtree(WORK, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
