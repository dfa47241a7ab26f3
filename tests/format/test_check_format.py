"""The format check against a small repository with one planted line each, and the real tree."""
import pathlib
import shutil
import subprocess
import tempfile
import unittest

HERE = pathlib.Path(__file__).resolve().parent
SOURCE = HERE.parent.parent
CHECK = SOURCE / "scripts" / "check-format.sh"

# Laid out as the repository's .clang-format lays it out.
CLEAN = {
    "session/core/Sum.h": "#pragma once\n\nint Sum(int a, int b);\n",
    "session/core/Sum.cpp":
        '#include "session/core/Sum.h"\n\nint Sum(int a, int b) { return a + b; }\n',
    "scripts/tool.py": "def f( x ):\n  return x\n",
}

# (what, file, text, tracked, passes)
PLANTED = [
    ("a misplaced brace in a source", "session/core/Bad.cpp", "int Bad()\n{\n    return 1;\n}\n",
     True, False),
    ("a line over the column limit in a header", "shell/app/Bad.h",
     "int Bad(int first, int second, int third, int fourth, int fifth, int sixth, int seventh, "
     "int eighth);\n",
     True, False),
    ("a two-space indent in a C file", "platform/bad.c", "int bad(void) {\n  return 1;\n}\n", True,
     False),
    ("a misplaced brace in an untracked file (a build's)", "build-test/gen/moc_Bad.cpp",
     "int Bad()\n{\n    return 1;\n}\n", False, True),
]


def run_check(files, untracked=()):
    with tempfile.TemporaryDirectory() as root:
        shutil.copy(SOURCE / ".clang-format", root)
        for rel, text in {**files, **dict(untracked)}.items():
            path = pathlib.Path(root, rel)
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text)
        subprocess.run(["git", "init", "-q", root], check=True, timeout=60)
        subprocess.run(["git", "-C", root, "add", ".clang-format", *files], check=True, timeout=60)
        done = subprocess.run(["bash", str(CHECK), root], capture_output=True, text=True,
                              timeout=120)
        return done.returncode, done.stdout + done.stderr


@unittest.skipUnless(shutil.which("clang-format") and shutil.which("git"),
                     "clang-format or git is not installed (scripts/setup-deps.sh installs them)")
class CheckFormat(unittest.TestCase):
    def test_clean_tree_passes(self):
        code, out = run_check(CLEAN)
        self.assertEqual(code, 0, out)

    def test_each_planted_line(self):
        for what, rel, text, tracked, passes in PLANTED:
            with self.subTest(what):
                if tracked:
                    code, out = run_check({**CLEAN, rel: text})
                else:
                    code, out = run_check(CLEAN, untracked=[(rel, text)])
                self.assertEqual(code, 0 if passes else 1, out)
                if not passes:
                    self.assertIn(rel, out)

    def test_source_tree_passes(self):
        done = subprocess.run(["bash", str(CHECK), str(SOURCE)], capture_output=True, text=True,
                              timeout=300)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)


if __name__ == "__main__":
    unittest.main()
