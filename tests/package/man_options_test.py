#!/usr/bin/env python3
"""Every option a program's --help lists is in its manual page, and every
option the page lists (in its SYNOPSIS and OPTIONS) is in --help.

    man_options_test.py MAN_DIR PROGRAM...

MAN_DIR holds the configured pages, PROGRAM.6 for each PROGRAM (a path to
the built program, run with --help).
"""
import pathlib
import re
import subprocess
import sys

OPTION = re.compile(r"--[a-z][a-z-]*[a-z]")


def page_options(page):
    """The options of the page's SYNOPSIS and OPTIONS sections."""
    text = page.read_text(encoding="utf-8").replace("\\-", "-")
    options = set()
    for section in re.split(r"(?m)^\.SH ", text)[1:]:
        title, _, body = section.partition("\n")
        if title.strip().strip('"') in ("SYNOPSIS", "OPTIONS"):
            options |= set(OPTION.findall(body))
    return options


def main():
    man_dir = pathlib.Path(sys.argv[1])
    failures = 0
    for program in sys.argv[2:]:
        name = pathlib.Path(program).name
        run = subprocess.run([program, "--help"], capture_output=True, text=True, timeout=60,
                             check=False)
        if run.returncode != 0 or run.stderr:
            print(f"FAIL: {name} --help exits {run.returncode}: {run.stderr}")
            failures += 1
        helped = set(OPTION.findall(run.stdout))
        page = man_dir / f"{name}.6"
        listed = page_options(page)
        for option in sorted(helped - listed):
            print(f"FAIL: {name} --help lists {option}, its page {page.name} does not")
            failures += 1
        for option in sorted(listed - helped):
            print(f"FAIL: the page {page.name} lists {option}, {name} --help does not")
            failures += 1
        if not helped:
            print(f"FAIL: {name} --help lists no option")
            failures += 1
        print(f"{name}: {' '.join(sorted(helped))}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
