#!/usr/bin/env python3
"""Fails when a source file includes a header from a higher layer.

Layers, lowest first: platform; session/core; session/emu, session/net, session/ssh;
session/view; settings, bbs, script, web; shell. Tests and benches may include anything.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent).resolve()
LAYERS = {
    "platform": 0,
    "session/core": 1,
    "session/emu": 2, "session/net": 2, "session/ssh": 2,
    "session/view": 3,
    "settings": 4, "bbs": 4, "script": 4, "web": 4,
    "shell": 5,
}
# The view owns its page-state recogniser by value, so its header must see the class.
ALLOWED = {("session/view/VexalView.h", "bbs/ViewStatus.h")}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def layer_of(path):
    """The layer of a path relative to the root: the longest matching folder prefix."""
    best = None
    for folder, rank in LAYERS.items():
        if path == folder or path.startswith(folder + "/"):
            if best is None or len(folder) > len(best[0]):
                best = (folder, rank)
    return best


def resolve(source, name):
    """The included file relative to the root: beside the source first, then from the root."""
    beside = (ROOT / source).parent / name
    if beside.exists():
        return beside.resolve().relative_to(ROOT).as_posix()
    if (ROOT / name).exists():
        return pathlib.PurePosixPath(name).as_posix()
    return None


def main():
    climbs = []
    for file in sorted(ROOT.rglob("*")):
        if file.suffix not in (".h", ".cpp") or not file.is_file():
            continue
        rel = file.relative_to(ROOT).as_posix()
        own = layer_of(rel)
        if own is None:
            continue
        for name in INCLUDE.findall(file.read_text(encoding="utf-8", errors="replace")):
            target = resolve(rel, name)
            if target is None:
                continue
            theirs = layer_of(target)
            if theirs and theirs[1] > own[1] and (rel, target) not in ALLOWED:
                climbs.append(f"{rel}: includes {target} ({theirs[0]} is above {own[0]})")
    for line in climbs:
        print(line)
    if climbs:
        print(f"{len(climbs)} include(s) climb a layer", file=sys.stderr)
        return 1
    print("layers: no include climbs")
    return 0


if __name__ == "__main__":
    sys.exit(main())
