#!/usr/bin/env python3
"""Fails when a source file includes a header from a higher layer.

Layers, lowest first: platform; session/core; session/emu, session/net, session/ssh;
session/term; session/view; settings, bbs, script, web; shell. Tests and benches may include
anything.

Inside bbs/ and shell/ the folders have ranks of their own (FOLDERS): a file may include a
header of its own folder, of a folder of the same or a lower rank, and of any lower layer. A
source file left at the top of session/, bbs/ or shell/, or in a folder of theirs not named here,
fails the check too, and so does one in a top-level folder that is neither a layer nor one of
OTHERS. Project headers count however they are included ("..." or <...>); a header that the
build makes (it is in no source folder) counts by its name, the place it is included from.
Build folders (those holding a CMakeCache.txt) and hidden ones are not read.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent).resolve()
LAYERS = {
    "platform": 0,
    "session/core": 1,
    "session/emu": 2, "session/net": 2, "session/ssh": 2,
    "session/term": 3,
    "session/view": 4,
    "settings": 5, "bbs": 5, "script": 5, "web": 5,
    "shell": 6,
}
# The layers cut into folders: every source file sits in one of the folders named here.
CUT = {
    "session": {"core", "emu", "net", "ssh", "term", "view"},
}
# The folders of the layers that are cut by concern, lowest rank first.
FOLDERS = {
    "bbs": {"page": 0, "message": 1, "download": 1, "write": 2},
    "shell": {"desktop": 0, "keys": 0, "app": 1, "frame": 1, "wiring": 2, "program": 3},
}
# The session owns its page-state recogniser by value, so its header must see the class.
ALLOWED = {("session/view/VexalView.h", "bbs/page/ViewStatus.h"),
           ("session/term/VexalSession.h", "bbs/page/ViewStatus.h")}
# The top-level folders besides the layers that may hold sources: they are no layer and may
# include anything.
OTHERS = {"tests", "bench", "cmake"}
SOURCE_SUFFIXES = {".h", ".hh", ".hpp", ".inc", ".c", ".cc", ".cpp", ".cxx"}
INCLUDE = re.compile(r'^\s*#\s*include\s+(?:"([^"]+)"|<([^>]+)>)', re.M)


def layer_of(path):
    """The layer of a path relative to the root: the longest matching folder prefix."""
    best = None
    for folder, rank in LAYERS.items():
        if path == folder or path.startswith(folder + "/"):
            if best is None or len(folder) > len(best[0]):
                best = (folder, rank)
    return best


def folder_of(path):
    """(layer, folder, rank) for a file inside a layer cut by concern, else None."""
    parts = path.split("/")
    if len(parts) < 3 or parts[0] not in FOLDERS:
        return None
    rank = FOLDERS[parts[0]].get(parts[1])
    return None if rank is None else (parts[0], parts[1], rank)


def known_folders(layer):
    """The folders a layer is cut into, or None when it is not cut."""
    if layer in FOLDERS:
        return set(FOLDERS[layer])
    return CUT.get(layer)


def top_folders():
    """The top-level folders of the layers."""
    return {folder.split("/")[0] for folder in LAYERS}


def misplaced(path):
    """Why a source file is out of place (outside the known top-level folders, or outside the
    folders of a layer cut into folders), or None."""
    parts = path.split("/")
    if len(parts) == 1:
        return f"{path}: left at the top of the tree (it belongs in a layer)"
    if parts[0] not in top_folders() | OTHERS:
        return f"{path}: {parts[0]}/ is not a top-level folder the layer check knows"
    folders = known_folders(parts[0])
    if folders is None:
        return None
    if len(parts) == 2:
        return f"{path}: left at the top of {parts[0]}/ (it belongs in one of its folders)"
    if parts[1] not in folders:
        return f"{path}: {parts[0]}/{parts[1]}/ is not a folder the layer check knows"
    return None


def climbs_inside(source, target):
    """True when both are in one layer cut by concern and target's folder ranks higher."""
    own, theirs = folder_of(source), folder_of(target)
    return bool(own and theirs and own[0] == theirs[0] and theirs[2] > own[2])


def resolve(source, name, angled=False):
    """The included file relative to the root: beside the source first (quoted includes only),
    then from the root; a name under a layer's folder that is in neither place is a header the
    build makes, and counts where its name puts it."""
    beside = (ROOT / source).parent / name
    if not angled and beside.exists():
        return beside.resolve().relative_to(ROOT).as_posix()
    path = pathlib.PurePosixPath(name).as_posix()
    if (ROOT / name).exists() or path.split("/")[0] in top_folders():
        return path
    return None


def is_build_tree(folder):
    return (folder / "CMakeCache.txt").exists()


def source_files():
    """Every source file of the tree, build folders and hidden folders left out."""
    for entry in sorted(ROOT.iterdir()):
        if entry.name.startswith("."):
            continue
        if entry.is_file():
            if entry.suffix in SOURCE_SUFFIXES:
                yield entry
        elif entry.is_dir() and not is_build_tree(entry):
            for file in sorted(entry.rglob("*")):
                if file.suffix in SOURCE_SUFFIXES and file.is_file():
                    yield file


def main():
    climbs = []
    for file in source_files():
        rel = file.relative_to(ROOT).as_posix()
        where = misplaced(rel)
        if where:
            climbs.append(where)
        own = layer_of(rel)
        if own is None:
            continue
        for quoted, angled in INCLUDE.findall(file.read_text(encoding="utf-8", errors="replace")):
            target = resolve(rel, quoted or angled, angled=bool(angled))
            if target is None:
                continue
            theirs = layer_of(target)
            if (rel, target) in ALLOWED:
                continue
            if theirs and theirs[1] > own[1]:
                climbs.append(f"{rel}: includes {target} ({theirs[0]} is above {own[0]})")
            elif climbs_inside(rel, target):
                climbs.append(f"{rel}: includes {target} ({'/'.join(folder_of(target)[:2])} "
                              f"ranks above {'/'.join(folder_of(rel)[:2])})")
    for line in climbs:
        print(line)
    if climbs:
        print(f"{len(climbs)} include(s) climb a layer or file(s) out of place", file=sys.stderr)
        return 1
    print("layers: no include climbs")
    return 0


if __name__ == "__main__":
    sys.exit(main())
