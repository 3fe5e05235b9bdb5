#!/usr/bin/python3
"""The README as a page beside the game in build/web: converted by Debian's
cmark-gfm (GitHub's tables), its headings given the anchors GitHub gives them,
and everything it links to within the repository put beside it (pictures
copied, other Markdown files converted the same way), so that every link of
it works where the page is served.

    web_readme.py CMARK_GFM SOURCE_DIR OUT_DIR [--depfile FILE] [--list FILE]

With --list, the files it wrote, one a line, relative to OUT_DIR: the page
keeps them for offline play."""

import html
import os
import re
import shutil
import subprocess
import sys

PAGE = """<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>{title}</title>
<link rel="icon" type="image/png" href="{up}snake.png">
<style>
  body {{ max-width: 56em; margin: 0 auto; padding: 1em 1.5em 3em; background: #fff;
         color: #222; font: 16px/1.5 system-ui, sans-serif; }}
  img {{ max-width: 100%; image-rendering: pixelated; }}
  table {{ border-collapse: collapse; margin: 1em 0; }}
  th, td {{ border: 1px solid #ccc; padding: 4px 8px; vertical-align: top; }}
  code, pre {{ background: #f3f3f3; font-size: 90%; }}
  pre {{ padding: 8px 12px; overflow-x: auto; }}
  nav {{ margin-bottom: 1em; }}
</style>
</head>
<body>
<nav><a href="{up}index.html">Play Snake</a></nav>
{body}
</body>
</html>
"""

LINK = re.compile(r'(href|src)="([^"#:]+)(#[^"]*)?"')
HEADING = re.compile(r"<h([1-6])>(.*?)</h\1>", re.S)


def slug(text, used):
    """The anchor GitHub gives a heading: lower case, punctuation dropped,
    blanks as hyphens; a repeated one numbered."""
    plain = html.unescape(re.sub(r"<[^>]+>", "", text)).strip().lower()
    name = re.sub(r"[^\w\- ]", "", plain).replace(" ", "-")
    base, n = name, 1
    while name in used:
        name = "%s-%d" % (base, n)
        n += 1
    used.add(name)
    return name


class Site:
    def __init__(self, cmark, source, out):
        self.cmark, self.source, self.out = cmark, source, out
        self.done, self.read, self.written = set(), [], []

    def convert(self, relative):
        if relative in self.done:
            return
        self.done.add(relative)
        path = os.path.join(self.source, relative)
        self.read.append(path)
        converted = subprocess.run(
            [self.cmark, "--extension", "table", "--extension", "autolink",
             "--extension", "strikethrough", path],
            check=True, capture_output=True, text=True).stdout
        used = set()
        converted = HEADING.sub(
            lambda m: '<h%s id="%s">%s</h%s>' % (m.group(1), slug(m.group(2), used),
                                                 m.group(2), m.group(1)), converted)
        folder = os.path.dirname(relative)
        converted = LINK.sub(lambda m: self.link(folder, m), converted)
        title = HEADING.search(converted)
        title = re.sub(r"<[^>]+>", "", title.group(2)) if title else "Snake"
        depth = relative.count("/")
        target = os.path.join(self.out, relative[:-3] + ".html")
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "w") as page:
            page.write(PAGE.format(title=html.escape(html.unescape(title)), up="../" * depth,
                                   body=converted))
        self.written.append(relative[:-3] + ".html")

    def link(self, folder, match):
        attribute, target, anchor = match.group(1), match.group(2), match.group(3) or ""
        relative = os.path.normpath(os.path.join(folder, html.unescape(target)))
        if relative.startswith(".."):
            return match.group(0)
        path = os.path.join(self.source, relative)
        if not os.path.isfile(path):
            sys.exit("web_readme: %s links to %s, which is not there" % (folder or ".", target))
        if relative.endswith(".md"):
            self.convert(relative)
            return '%s="%s%s"' % (attribute, target[:-3] + ".html", anchor)
        destination = os.path.join(self.out, relative)
        os.makedirs(os.path.dirname(destination), exist_ok=True)
        shutil.copyfile(path, destination)
        self.read.append(path)
        if relative not in self.written:
            self.written.append(relative)
        return match.group(0)


def main():
    args = sys.argv[1:]
    options = {"--depfile": None, "--list": None}
    while len(args) > 4 and args[-2] in options:
        options[args[-2]] = args[-1]
        args = args[:-2]
    depfile, listing = options["--depfile"], options["--list"]
    if len(args) != 3:
        print("usage: web_readme.py CMARK_GFM SOURCE_DIR OUT_DIR [--depfile FILE] [--list FILE]",
              file=sys.stderr)
        return 64
    site = Site(*args)
    site.convert("README.md")
    if depfile:
        with open(depfile, "w") as out:
            out.write("%s: %s\n" % (os.path.join(args[2], "README.html"),
                                    " ".join(p.replace(" ", "\\ ") for p in site.read)))
    if listing:
        with open(listing + ".part", "w") as out:
            out.write("".join(name + "\n" for name in site.written))
        os.replace(listing + ".part", listing)
    return 0


if __name__ == "__main__":
    sys.exit(main())
