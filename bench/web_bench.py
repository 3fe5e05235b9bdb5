#!/usr/bin/python3
"""The browser page's figures, each beside a minimal page that shows one
putImageData per change (bench/minimal_page), in one headless Chromium:

- what a visit downloads (.wasm + .js + .html), raw and gzip -9;
- the time from navigation to the first frame on the canvas;
- the CPU over 10 s while the main menu waits for a key and while a game runs
  at Normal: the page's main-thread task time (Performance.getMetrics
  TaskDuration) and the whole browser's processes from /proc;
- the JS heap, the wasm memory and the browser's resident memory.

    bench/web_bench.py [PAGE_DIR [SNAKE_REPLAY]]    (default build/web)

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
LOADS = 5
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


def first_frame(browser, url, ready):
    times = []
    for _ in range(LOADS):
        browser.call("Page.navigate", url=url)
        browser.wait_for("window.firstFrameMillis !== undefined && (%s)" % ready, 60,
                         "the first frame of " + url)
        times.append(browser.evaluate("window.firstFrameMillis"))
    return statistics.median(times)


def memory(browser, wasm):
    m = metrics(browser)
    wasm_bytes = browser.evaluate("wasmMemory.buffer.byteLength") if wasm else 0
    return (m["JSHeapUsedSize"] / 2**20, wasm_bytes / 2**20,
            tree_resident_mib(browser.process.pid))


def key_wait():
    return "typeof snakeHost == 'object' && snakeHost.keyWaiter !== null"


def main():
    page_dir = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/web")
    minimal_dir = os.path.join(HERE, "minimal_page")
    game_server, minimal_server = cdp.PageServer(page_dir), cdp.PageServer(minimal_dir)
    browser = cdp.Browser()
    rows = {}
    try:
        browser.call("Emulation.setFocusEmulationEnabled", enabled=True)
        browser.call("Page.enable")
        browser.call("Performance.enable", timeDomain="threadTicks")
        browser.call("Network.enable")
        browser.call("Network.setCacheDisabled", cacheDisabled=True)
        browser.call("Page.addScriptToEvaluateOnNewDocument", source=FIRST_FRAME_PROBE)

        rows["download raw (KB)"] = [s[0] / 1000 for s in (
            download_sizes(page_dir, ["index.html", "snake.js", "snake.wasm"]),
            download_sizes(minimal_dir, ["index.html"]))]
        rows["download gzip -9 (KB)"] = [s[1] / 1000 for s in (
            download_sizes(page_dir, ["index.html", "snake.js", "snake.wasm"]),
            download_sizes(minimal_dir, ["index.html"]))]

        game_first = first_frame(browser, game_server.url(), "true")
        minimal_first = first_frame(browser, minimal_server.url(), "true")
        rows["navigation to first frame (ms, median of %d)" % LOADS] = [game_first, minimal_first]

        # The game waiting at the main menu.
        browser.call("Page.navigate", url=game_server.url())
        browser.wait_for(key_wait(), 60, "the intro")
        browser.key("Enter")
        browser.wait_for(key_wait(), 60, "the main menu")
        game_wait = cpu_over(browser)
        game_wait_memory = memory(browser, True)
        # A game at Normal: the snake runs to the right and round the board.
        browser.key("Enter")
        browser.wait_for(key_wait(), 60, "a new game")
        browser.key("Right")
        game_play = cpu_over(browser)
        game_play_memory = memory(browser, True)
        still_playing = not browser.evaluate(key_wait())

        browser.call("Page.navigate", url=minimal_server.url())
        browser.wait_for("window.firstFrameMillis !== undefined", 60, "the minimal page")
        minimal_wait = cpu_over(browser)
        minimal_wait_memory = memory(browser, False)
        browser.call("Page.navigate", url=minimal_server.url("index.html?play"))
        browser.wait_for("window.framesShown > 1", 60, "the minimal page playing")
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
    finally:
        browser.close()
        game_server.close()
        minimal_server.close()

    print("%-48s %12s %14s" % ("", "the game", "minimal page"))
    for name, (game, minimal) in rows.items():
        print("%-48s %12.2f %14.2f" % (name, game, minimal))
    print("(the game was %s at the end of its 10 s of play)" %
          ("still playing" if still_playing else "NOT playing"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
