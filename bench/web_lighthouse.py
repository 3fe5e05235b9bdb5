#!/usr/bin/python3
"""The page as Lighthouse judges it on a phone (its default: a mid-range
phone's screen, a slow network and a slowed CPU, simulated), run from
Debian's chromium: the layout shift, the accessibility score and what keeps
it below 1.00, and the other scores for what they are worth. Each loads the
built page as a first visit, served by Python's http.server on 127.0.0.1.

    bench/web_lighthouse.py [PAGE_DIR]    (default build/web)

Lighthouse is the npm package, installed into a folder of the build, not
into the system or the repository: when build/lighthouse has none, this
script installs it there with

    npm install --prefix build/lighthouse --no-audit --no-fund lighthouse@12.8.2

(the machine's npm: Debian 12's package npm; SNAKE_LIGHTHOUSE names another
folder that holds one, and CHROME_PATH another chromium). The
checks: a cumulative layout shift under 0.1 and an accessibility score of
1.00 on the phone. It exits 1 when one is not met; it measures layout and
markup, not time, so it is a check to run by hand or in a benchmark round,
not a test of the test command."""

import json
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import cdp  # noqa: E402

VERSION = "12.8.2"
LAYOUT_SHIFT_GOAL = 0.1
ACCESSIBILITY_GOAL = 1.0
RUNS = 3


def lighthouse_cli(folder):
    cli = os.path.join(folder, "node_modules", "lighthouse", "cli", "index.js")
    if not os.path.exists(cli):
        if not shutil.which("npm"):
            sys.exit("web_lighthouse: no npm to install Lighthouse with (Debian: apt-get install npm)")
        print("installing Lighthouse %s into %s" % (VERSION, folder), flush=True)
        os.makedirs(folder, exist_ok=True)
        subprocess.run(["npm", "install", "--prefix", folder, "--no-audit", "--no-fund",
                        "lighthouse@" + VERSION], check=True)
    return cli


def run(cli, url, out, preset):
    """One Lighthouse run; its report as JSON."""
    path = os.path.join(out, "report.json")
    profile = tempfile.mkdtemp(prefix="snake-lighthouse-", dir=out)
    sandbox = " --no-sandbox" if os.geteuid() == 0 else ""
    command = ["node", cli, url, "--quiet", "--output=json", "--output-path=" + path,
               "--only-categories=performance,accessibility,best-practices",
               "--chrome-flags=--headless=new --disable-gpu --user-data-dir=%s%s"
               % (profile, sandbox)]
    if preset:
        command.append("--preset=" + preset)
    env = dict(os.environ, CHROME_PATH=os.environ.get("CHROME_PATH", "/usr/bin/chromium"))
    subprocess.run(command, check=True, env=env)
    with open(path) as report:
        return json.load(report)


def summary(report):
    scores = {name: category["score"] for name, category in report["categories"].items()}
    audits = report["audits"]
    failing = sorted(name for name, audit in audits.items()
                     if name in {ref["id"] for ref in
                                 report["categories"]["accessibility"]["auditRefs"]
                                 if ref["weight"] > 0}
                     and audit["score"] is not None and audit["score"] < 1)
    return {"layout shift": audits["cumulative-layout-shift"]["numericValue"],
            "first contentful paint (ms)": audits["first-contentful-paint"]["numericValue"],
            "performance": scores["performance"], "accessibility": scores["accessibility"],
            "best practices": scores["best-practices"], "failing": failing}


def main():
    page_dir = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/web")
    folder = os.environ.get("SNAKE_LIGHTHOUSE",
                            os.path.join(HERE, "..", "build", "lighthouse"))
    cli = lighthouse_cli(os.path.abspath(folder))
    out = tempfile.mkdtemp(prefix="snake-lighthouse-")
    results = {"phone": [], "desktop": []}
    try:
        for _ in range(RUNS):
            for device, preset in (("phone", None), ("desktop", "desktop")):
                # A server of its own each time: a first visit, with no service
                # worker or storage of an earlier run.
                server = cdp.PageServer(page_dir)
                try:
                    results[device].append(summary(run(cli, server.url(), out, preset)))
                finally:
                    server.close()
    finally:
        shutil.rmtree(out, ignore_errors=True)
    print("Lighthouse %s on the page, %d runs each (the worst of them)" % (VERSION, RUNS))
    print("%-32s %10s %10s" % ("", "phone", "desktop"))
    for name in ("layout shift", "first contentful paint (ms)", "performance", "accessibility",
                 "best practices"):
        worst = [max(r[name] for r in results[d]) if name in ("layout shift",
                                                             "first contentful paint (ms)")
                 else min(r[name] for r in results[d]) for d in ("phone", "desktop")]
        print("%-32s %10.3f %10.3f" % (name, worst[0], worst[1]))
    failing = sorted({name for d in results for r in results[d] for name in r["failing"]})
    print("accessibility audits not passed: %s" % (", ".join(failing) or "none"))
    shift = max(r["layout shift"] for r in results["phone"])
    access = min(r["accessibility"] for r in results["phone"])
    met = shift < LAYOUT_SHIFT_GOAL and access >= ACCESSIBILITY_GOAL
    print("goals on the phone: layout shift %.3f (under %.1f), accessibility %.2f (%.2f): %s"
          % (shift, LAYOUT_SHIFT_GOAL, access, ACCESSIBILITY_GOAL, "met" if met else "NOT met"))
    return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())
