#!/usr/bin/env python3
"""The scripting guide names every function of the module "Vexal" and every hook the program
calls, no more and no fewer: the functions are read from the module's own method table, the
hooks from the places in the program that call them by name."""
import os
import re
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
GUIDE = os.path.join(ROOT, "docs", "scripting.md")
HOOK_CALL = re.compile(r'(?:CallScriptHook|FireScriptEvent|s_scriptEvent|scriptEvent|scriptEventSerial|buttonUp)'
                       r'\("(\w+)"')


def guide_names(section):
    """The `### `Name(...)`` headings of one "## " section of the guide."""
    text = open(GUIDE, encoding="utf-8").read()
    part = text.split("\n## " + section, 1)[1].split("\n## ", 1)[0]
    return re.findall(r"^### `(\w+)\(", part, re.M)


def module_functions():
    source = open(os.path.join(ROOT, "script", "VexalModule.cpp"), encoding="utf-8").read()
    table = source.split("PyMethodDef kMethods[] = {", 1)[1].split("};", 1)[0]
    return re.findall(r'\{"(\w+)", \w+, METH_', table)


def program_hooks():
    names = set()
    for layer in ("session", "bbs", "script", "shell"):
        for folder, _dirs, files in os.walk(os.path.join(ROOT, layer)):
            for name in files:
                if name.endswith((".cpp", ".h")):
                    names.update(HOOK_CALL.findall(open(os.path.join(folder, name), encoding="utf-8",
                                                        errors="replace").read()))
    return names


def main():
    failures = []
    functions, documented = module_functions(), guide_names("Functions")
    if len(functions) != 33:
        failures.append("the module's table holds %d functions, not 33" % len(functions))
    if documented != functions:
        failures.append("functions: the guide has %s, the module %s; missing %s, extra %s" % (
            len(documented), len(functions), sorted(set(functions) - set(documented)),
            sorted(set(documented) - set(functions))))
    hooks, documented = program_hooks(), guide_names("Hooks")
    if len(hooks) < 15 or set(documented) != hooks or len(documented) != len(set(documented)):
        failures.append("hooks: missing %s, extra %s" % (sorted(hooks - set(documented)),
                                                         sorted(set(documented) - hooks)))
    for failure in failures:
        print("FAIL: " + failure)
    if failures:
        sys.exit(1)
    print("PASS: %d functions, %d hooks" % (len(functions), len(hooks)))


if __name__ == "__main__":
    main()
