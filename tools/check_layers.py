#!/usr/bin/env python3
"""Checks that every #include "..." under src/ points down the layers.

The folders of src/ are the layers. A file may include files of its own
folder and of the folders its folder's row names; any other include is
reported with its file and line, and the check fails.

    tools/check_layers.py [SRC_DIR]
"""
import pathlib
import re
import sys

# Top to bottom. The game (program, options, the screens, shell) never sees a
# host: it is written against the PC. The hosts stand on the host core and the
# PC, whose Device they are; the files are written by everyone above them.
MAY_INCLUDE = {
    "app": {"hall", "shell", "play", "records", "shows", "options", "program",
            "window", "page", "script", "host", "files", "pc"},
    # The hall of fame stands beside the game, not in it: it reads recordings
    # with the files' own reader, which snake-replay plays from, reads and
    # ranks entries with the records' own code, and runs the game only as
    # snake-replay, in a child.
    "hall": {"records", "program", "files", "pc"},
    "shell": {"play", "records", "shows", "options", "program", "files", "pc"},
    "play": {"records", "options", "program", "files", "pc"},
    "records": {"program", "files", "pc"},
    "shows": {"program", "pc"},
    "options": {"program", "pc"},
    # The game's records table is the records file's block, laid out and
    # checked against the one description of that format, in files/.
    "program": {"files", "pc"},
    "window": {"host", "files", "pc"},
    "page": {"host", "files", "pc"},
    "script": {"host", "files", "pc"},
    "host": {"files", "pc"},
    "files": {"pc"},
    "pc": set(),
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def main():
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "src")
    faults = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        folder = path.relative_to(src).parts[0]
        if folder not in MAY_INCLUDE:
            faults.append(f"{path}: the folder {folder}/ is not a known layer")
            continue
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            target = match.group(1).split("/")[0]
            if target == folder or target in MAY_INCLUDE[folder]:
                continue
            if target not in MAY_INCLUDE:
                faults.append(f"{path}:{number}: includes {match.group(1)}, "
                              f"which is in no layer")
            else:
                faults.append(f"{path}:{number}: {folder}/ may not include "
                              f"{target}/ ({match.group(1)})")
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        print(f"check_layers: {len(faults)} include(s) against the layers", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
