#!/usr/bin/env python3
"""The packages the README says a script installs are the ones it asks for:
for each script that installs what it needs (scripts/ensure-packages.sh),
the README's sentence that lists them names the same set.

    readme_packages_test.py SOURCE_DIR
"""
import pathlib
import re
import shlex
import sys

# The script, and the start of the README's sentence that lists what it
# installs, in parentheses (which also name `apt-get` and `sudo`).
SENTENCES = {
    "scripts/play.sh": "```sh\nscripts/play.sh\n```\n\nOn a Debian 12 machine this installs what is missing (",
    "scripts/web.sh": "```sh\nscripts/web.sh --serve\n```\n\nOn a Debian 12 machine this installs what is missing (",
    "scripts/package.sh": "`scripts/package.sh` installs what the build needs when it is missing\n(",
}


def asked_for(script):
    """The packages the script hands to ensure-packages.sh."""
    text = script.read_text(encoding="utf-8").replace("\\\n", " ")
    for line in text.splitlines():
        words = shlex.split(line, comments=True)
        for i, word in enumerate(words):
            if word.endswith("scripts/ensure-packages.sh"):
                return set(words[i + 1:])
    return set()


def listed(readme, start):
    """The packages the README's sentence names, or None without it."""
    at = readme.find(start)
    if at < 0:
        return None
    at += len(start)
    depth, end = 1, at
    while end < len(readme) and depth:
        depth += {"(": 1, ")": -1}.get(readme[end], 0)
        end += 1
    return set(re.findall(r"`([^`\s]+)`", readme[at:end])) - {"apt-get", "sudo"}


def main():
    root = pathlib.Path(sys.argv[1])
    readme = (root / "README.md").read_text(encoding="utf-8")
    failures = 0
    for name, start in SENTENCES.items():
        script = asked_for(root / name)
        said = listed(readme, start)
        if not script:
            print(f"FAIL: {name} asks ensure-packages.sh for nothing")
            failures += 1
        elif said is None:
            print(f"FAIL: the README has no sentence saying what {name} installs")
            failures += 1
        elif said != script:
            print(f"FAIL: the README says {name} installs {len(said)} packages, it asks for "
                  f"{len(script)}: missing from the README {sorted(script - said)}, "
                  f"not asked for {sorted(said - script)}")
            failures += 1
        else:
            print(f"ok: {name} installs the {len(script)} packages the README names")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
