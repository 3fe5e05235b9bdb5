#!/usr/bin/python3
"""The browser page's figures, each beside a minimal page that shows one
putImageData per change (bench/minimal_page), in one headless Chromium at a
1366x768 laptop's size, first at full speed and then under 4x CPU throttling
(Emulation.setCPUThrottlingRate), a phone's stand-in. The two pages take
turns, load by load and round by round, so that a machine busy with other
work slows both alike; each figure is the median of its turns:

- what a visit downloads (every file the service worker keeps, and the
  worker itself), raw and gzip -9: the game's own files, and the README
  with its pictures, which the worker fetches after the page has loaded;
- the time from navigation to the first frame on the canvas;
- the CPU over 10 s while the main menu waits for a key and while a game runs
  at Normal: the page's main-thread task time (Performance.getMetrics
  TaskDuration: CPU time at full speed, the time the slowed thread was busy
  when throttled) and the whole browser's processes from /proc;
- the JS heap, the wasm memory and the browser's resident memory.

The first frame and the main thread's CPU while playing are printed beside
their goals: at most twice the minimal page's first frame and 1.2 times its
CPU, at both speeds.

    bench/web_bench.py [PAGE_DIR]    (default build/web)

Figures only: nothing here passes or fails."""

import gzip
import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import cdp  # noqa: E402

SECONDS = 10
LOADS = 9
ROUNDS = 3
# The goals, as ratios to the minimal page's figures.
FIRST_FRAME_GOAL = 2.0
PLAYING_CPU_GOAL = 1.2
THROTTLING = 4
WIDTH, HEIGHT = 1366, 768
TICKS = os.sysconf("SC_CLK_TCK")
PAGE_SIZE = os.sysconf("SC_PAGE_SIZE")

# The first putImageData of a page, timed from its navigation.
FIRST_FRAME_PROBE = """
(() => {
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (...args) {
    if (window.firstFrameMillis === undefined) window.firstFrameMillis = performance.now();
    window.framesShown = (window.framesShown || 0) + 1;
    return put.apply(this, args);
  };
})();
"""


def download_sizes(folder, names):
    raw = packed = 0
    for name in names:
        data = open(os.path.join(folder, name), "rb").read()
        raw += len(data)
        packed += len(gzip.compress(data, 9))
    return raw, packed


def process_tree(root):
    """The browser and every process it started."""
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                fields = open("/proc/%s/stat" % entry).read().rsplit(")", 1)[1].split()
                parents[int(entry)] = int(fields[1])
            except (OSError, IndexError):
                pass
    tree, grown = {root}, True
    while grown:
        grown = False
        for pid, parent in parents.items():
            if parent in tree and pid not in tree:
                tree.add(pid)
                grown = True
    return tree


def tree_cpu_seconds(root):
    total = 0
    for pid in process_tree(root):
        try:
            fields = open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])  # utime, stime: all its threads
        except (OSError, IndexError):
            pass
    return total / TICKS


def tree_resident_mib(root):
    total = 0
    for pid in process_tree(root):
        try:
            total += int(open("/proc/%d/statm" % pid).read().split()[1]) * PAGE_SIZE
        except (OSError, IndexError):
            pass
    return total / 2**20


def metrics(browser):
    return {m["name"]: m["value"] for m in browser.call("Performance.getMetrics")["metrics"]}


def cpu_over(browser, seconds=SECONDS):
    """Main-thread task time and whole-browser CPU, as shares of one core, and
    the frames the page put on its canvas meanwhile."""
    frames = "window.framesShown || 0"
    time.sleep(2)  # what loading left to do (compiling, collecting) is not counted
    before, tree_before, start = metrics(browser)["TaskDuration"], \
        tree_cpu_seconds(browser.process.pid), time.monotonic()
    frames_before = browser.evaluate(frames)
    time.sleep(seconds)
    after, tree_after, elapsed = metrics(browser)["TaskDuration"], \
        tree_cpu_seconds(browser.process.pid), time.monotonic() - start
    frames_after = browser.evaluate(frames)
    return (100 * (after - before) / elapsed, 100 * (tree_after - tree_before) / elapsed,
            frames_after - frames_before)


def first_frames(browser, urls):
    """The median time to the first frame of each page, loaded in turns."""
    times = [[] for _ in urls]
    for _ in range(LOADS):
        for url, kept in zip(urls, times):
            browser.call("Page.navigate", url=url)
            browser.wait_for("window.firstFrameMillis !== undefined", 60,
                             "the first frame of " + url)
            kept.append(browser.evaluate("window.firstFrameMillis"))
    return [statistics.median(kept) for kept in times]


def memory(browser, wasm):
    m = metrics(browser)
    wasm_bytes = browser.evaluate("wasmMemory.buffer.byteLength") if wasm else 0
    return (m["JSHeapUsedSize"] / 2**20, wasm_bytes / 2**20,
            tree_resident_mib(browser.process.pid))


def key_wait():
    return "typeof snakeHost == 'object' && snakeHost.keyWaiter !== null"


def page_files(folder):
    """What a visit fetches: the files the service worker keeps, and itself."""
    text = open(os.path.join(folder, "sw.js")).read()
    listed = text.split("const files = [", 1)[1].split("]", 1)[0]
    names = [name.strip().strip("'") for name in listed.split(",")]
    return [name for name in names if name != "./"] + ["sw.js"]


def median_rows(rounds):
    """Each figure of several rounds' rows, as its median."""
    return {name: [statistics.median(values[i] for values in (r[name] for r in rounds))
                   for i in range(2)] for name in rounds[0]}


def measure(browser, game_server, minimal_server, time_domain):
    """Every figure but the download, at the browser's current speed: the
    first frames, then rounds of the game and the minimal page in turns."""
    browser.call("Performance.disable")
    browser.call("Performance.enable", timeDomain=time_domain)
    first = first_frames(browser, [game_server.url(), minimal_server.url()])
    rounds, playing = [], True
    for _ in range(ROUNDS):
        rows, still_playing = measure_round(browser, game_server, minimal_server)
        rounds.append(rows)
        playing = playing and still_playing
    rows = {"navigation to first frame (ms, median of %d)" % LOADS: first}
    rows.update(median_rows(rounds))
    return rows, playing


def measure_round(browser, game_server, minimal_server):
    """One round of the CPU and memory figures."""
    rows = {}
    # The game waiting at the main menu.
    browser.call("Page.navigate", url=game_server.url())
    browser.wait_for(key_wait(), 120, "the intro")
    browser.key("Enter")
    browser.wait_for(key_wait(), 120, "the main menu")
    game_wait = cpu_over(browser)
    game_wait_memory = memory(browser, True)
    # A game at Normal: the snake runs to the right and round the board.
    browser.key("Enter")
    browser.wait_for(key_wait(), 120, "a new game")
    browser.key("Right")
    game_play = cpu_over(browser)
    game_play_memory = memory(browser, True)
    still_playing = not browser.evaluate(key_wait())

    browser.call("Page.navigate", url=minimal_server.url())
    browser.wait_for("window.firstFrameMillis !== undefined", 120, "the minimal page")
    minimal_wait = cpu_over(browser)
    minimal_wait_memory = memory(browser, False)
    browser.call("Page.navigate", url=minimal_server.url("index.html?play"))
    browser.wait_for("window.framesShown > 1", 120, "the minimal page playing")
    minimal_play = cpu_over(browser)

    rows["CPU waiting, main thread (% of a core)"] = [game_wait[0], minimal_wait[0]]
    rows["CPU waiting, whole browser (% of a core)"] = [game_wait[1], minimal_wait[1]]
    rows["CPU playing, main thread (% of a core)"] = [game_play[0], minimal_play[0]]
    rows["CPU playing, whole browser (% of a core)"] = [game_play[1], minimal_play[1]]
    rows["frames put on the canvas in 10 s waiting"] = [game_wait[2], minimal_wait[2]]
    rows["frames put on the canvas in 10 s playing"] = [game_play[2], minimal_play[2]]
    rows["JS heap used (MiB)"] = [game_wait_memory[0], minimal_wait_memory[0]]
    rows["wasm memory (MiB)"] = [game_wait_memory[1], minimal_wait_memory[1]]
    rows["browser resident, all processes (MiB)"] = [game_wait_memory[2],
                                                     minimal_wait_memory[2]]
    rows["JS heap used while playing (MiB)"] = [game_play_memory[0], float("nan")]
    return rows, still_playing


def main():
    page_dir = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/web")
    minimal_dir = os.path.join(HERE, "minimal_page")
    game_server, minimal_server = cdp.PageServer(page_dir), cdp.PageServer(minimal_dir)
    browser = cdp.Browser(WIDTH, HEIGHT)
    files = page_files(page_dir)
    try:
        browser.call("Emulation.setFocusEmulationEnabled", enabled=True)
        browser.call("Emulation.setDeviceMetricsOverride", width=WIDTH, height=HEIGHT,
                     deviceScaleFactor=1, mobile=False)
        browser.call("Page.enable")
        browser.call("Network.enable")
        browser.call("Network.setCacheDisabled", cacheDisabled=True)
        # Every load is a first visit: no service worker answers for the network.
        browser.call("Network.setBypassServiceWorker", bypass=True)
        browser.call("Page.addScriptToEvaluateOnNewDocument", source=FIRST_FRAME_PROBE)
        readme = [name for name in files if name == "README.html" or name.startswith("docs/")]
        game_size, readme_size, minimal_size = \
            download_sizes(page_dir, [name for name in files if name not in readme]), \
            download_sizes(page_dir, readme), download_sizes(minimal_dir, ["index.html"])
        fast, fast_playing = measure(browser, game_server, minimal_server, "threadTicks")
        browser.call("Emulation.setCPUThrottlingRate", rate=THROTTLING)
        slow, slow_playing = measure(browser, game_server, minimal_server, "timeTicks")
        browser.call("Emulation.setCPUThrottlingRate", rate=1)
    finally:
        browser.close()
        game_server.close()
        minimal_server.close()

    print("the page's download: " + ", ".join(files))
    print("%-48s %10s %10s %12s %12s" % ("", "the game", "minimal", "game %dx" % THROTTLING,
                                         "minimal %dx" % THROTTLING))
    print("%-48s %10.1f %10.1f" % ("download raw (KB)", game_size[0] / 1000,
                                   minimal_size[0] / 1000))
    print("%-48s %10.1f %10.1f" % ("download gzip -9 (KB)", game_size[1] / 1000,
                                   minimal_size[1] / 1000))
    print("%-48s %10.1f" % ("the README kept offline, raw (KB)", readme_size[0] / 1000))
    print("%-48s %10.1f" % ("the README kept offline, gzip -9 (KB)", readme_size[1] / 1000))
    for name in fast:
        print("%-48s %10.2f %10.2f %12.2f %12.2f" % ((name,) + tuple(fast[name]) +
                                                    tuple(slow[name])))
    for speed, playing in (("full speed", fast_playing), ("throttled", slow_playing)):
        print("(at %s the game was %s at the end of each 10 s of play)" %
              (speed, "still playing" if playing else "NOT always playing"))
    print("(CPU and memory: the median of %d rounds; first frames: of %d loads of each page)"
          % (ROUNDS, LOADS))
    print()
    print("%-48s %10s %10s %12s %12s" % ("against the goals", "ratio", "goal", "ratio %dx" %
                                         THROTTLING, "goal %dx" % THROTTLING))
    for name, goal in (("navigation to first frame (ms, median of %d)" % LOADS, FIRST_FRAME_GOAL),
                       ("CPU playing, main thread (% of a core)", PLAYING_CPU_GOAL)):
        ratios = [rows[name][0] / rows[name][1] for rows in (fast, slow)]
        print("%-48s %9.2fx %9.1fx %11.2fx %11.1fx %s" % (
            name.split(" (")[0], ratios[0], goal, ratios[1], goal,
            "met" if max(ratios) <= goal else "NOT met"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
