#!/usr/bin/env python3
"""Checks that every #include "..." under src/ points down the layers.

The folders of src/ are the layers. Each folder's CMakeLists.txt names the
layers it stands on, once, in its snake_layer(FOLDER STANDS_ON ...) row, and
the build links the folder's library by that row (cmake/layers.cmake). A file
may include files of its own folder and of the folders its folder's row
names; any other include is reported with its file and line, and the check
fails. So does a row that names an unknown folder or goes round in a circle.

    tools/check_layers.py [SRC_DIR]
"""
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
LAYER = re.compile(r"\bsnake_layer\s*\(([^)]*)\)")
KEYWORDS = {"STANDS_ON", "SOURCES"}


def read_row(cmake):
    """The folder's name and the layers it stands on, as its snake_layer() says."""
    text = "\n".join(line.split("#", 1)[0] for line in cmake.read_text(encoding="utf-8").splitlines())
    calls = LAYER.findall(text)
    if len(calls) != 1:
        return None, None
    words = calls[0].split()
    row, section = set(), None
    for word in words[1:]:
        if word in KEYWORDS:
            section = word
        elif section == "STANDS_ON":
            row.add(word)
        elif section is None:
            return None, None
    return words[0] if words else None, row


def read_table(src, faults):
    table = {}
    for folder in sorted(p for p in src.iterdir() if p.is_dir()):
        cmake = folder / "CMakeLists.txt"
        if not cmake.is_file():
            faults.append(f"{folder}: no CMakeLists.txt names the layers it stands on")
            continue
        name, row = read_row(cmake)
        if name != folder.name:
            faults.append(f"{cmake}: needs one snake_layer({folder.name} STANDS_ON ...)")
            continue
        table[name] = row
    for name, row in table.items():
        for unknown in sorted(row - table.keys()):
            faults.append(f"{src / name / 'CMakeLists.txt'}: stands on {unknown}/, which is no layer")
    return table


def find_circle(table):
    """A list of folders that stand on one another round to the first, or None."""
    state = {}

    def visit(name, path):
        state[name] = "open"
        for below in sorted(table.get(name, ())):
            if state.get(below) == "open":
                return path[path.index(below):] + [below]
            if below not in state:
                circle = visit(below, path + [below])
                if circle:
                    return circle
        state[name] = "done"
        return None

    for name in sorted(table):
        if name not in state:
            circle = visit(name, [name])
            if circle:
                return circle
    return None


def main():
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "src")
    faults = []
    table = read_table(src, faults)
    circle = find_circle(table)
    if circle:
        faults.append(f"{src}: the layers stand on one another in a circle: {' -> '.join(circle)}")
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        folder = path.relative_to(src).parts[0]
        if folder not in table:
            faults.append(f"{path}: the folder {folder}/ is not a known layer")
            continue
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            target = match.group(1).split("/")[0]
            if target == folder or target in table[folder]:
                continue
            if target not in table:
                faults.append(f"{path}:{number}: includes {match.group(1)}, "
                              f"which is in no layer")
            else:
                faults.append(f"{path}:{number}: {folder}/ may not include "
                              f"{target}/ ({match.group(1)})")
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        print(f"check_layers: {len(faults)} fault(s) against the layers", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
