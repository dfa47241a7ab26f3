"""The layer check against small trees with one planted breach each, and the real tree."""
import pathlib
import subprocess
import sys
import tempfile
import unittest

HERE = pathlib.Path(__file__).resolve().parent
SOURCE = HERE.parent.parent
CHECK = SOURCE / "scripts" / "check-layers.py"

# A tree that keeps every rule; each case below adds one file to it.
CLEAN = {
    "platform/Messages.h": "",
    "session/core/Options.h": '#include "platform/Messages.h"\n',
    "session/net/Sock.h": '#include "session/core/Options.h"\n#include <string>\n',
    "session/view/VexalView.h": '#include "session/page/ViewStatus.h"\n#include <session/net/Sock.h>\n',
    "session/page/ViewStatus.h": '#include "session/core/Options.h"\n',
    "bbs/message/Log.cpp": '#include "session/page/ViewStatus.h"\n',
    "bbs/write/Post.cpp": '#include "bbs/message/Log.h"\n',
    "bbs/message/Log.h": "",
    "bbs/write/Post.h": "",
    "shell/app/App.h": '#include "session/view/VexalView.h"\n#include "shell/frame/Frame.h"\n',
    "shell/frame/Frame.cpp": '#include "Frame.h"\n',
    "shell/frame/Frame.h": "",
    # Made by the build, so in no source folder: its name places it.
    "script/Host.cpp": '#include "script/RunnerSource.h"\n#include <Python.h>\n',
    "tests/view/test_view.cpp": '#include "shell/frame/Frame.h"\n',
    "cmake/link_check_main.cpp": "",
    # A build folder inside the tree, with its generated sources, is not read.
    "build-test/CMakeCache.txt": "",
    "build-test/gen/moc_Frame.cpp": '#include "shell/frame/Frame.h"\n',
}

BREACHES = [
    ("a quoted include of a higher layer", "session/core/Bad.cpp", '#include "shell/app/App.h"\n'),
    ("an angle-bracket include of a higher layer", "session/core/Bad.cpp", "#include <shell/app/App.h>\n"),
    ("an angle-bracket include of a higher folder", "bbs/message/Bad.cpp", "#include <bbs/write/Post.h>\n"),
    ("a file at the top of session/", "session/Bad.cpp", '#include "session/core/Options.h"\n'),
    ("a new folder under session/", "session/extra/Bad.cpp", '#include "session/core/Options.h"\n'),
    ("a file at the top of bbs/", "bbs/Bad.cpp", ""),
    ("an unknown folder of shell/", "shell/misc/Bad.cpp", ""),
    ("a quoted include of a higher folder", "bbs/message/Bad.cpp", '#include "bbs/write/Post.h"\n'),
    ("the page recogniser including the view", "session/page/Bad.h",
     '#include "session/view/VexalView.h"\n'),
    ("the view including a BBS header", "session/view/Bad.cpp", '#include "bbs/message/Log.h"\n'),
    ("the frame including the application above it", "shell/frame/Bad.cpp",
     '#include "shell/app/App.h"\n'),
    ("a .cc source including a higher layer", "session/core/Bad.cc", '#include "shell/app/App.h"\n'),
    ("a .hpp header including a higher folder", "bbs/message/Bad.hpp", '#include "bbs/write/Post.h"\n'),
    ("an .inc fragment including a higher layer", "platform/Bad.inc",
     '#include "session/core/Options.h"\n'),
    ("a generated header of a higher layer", "session/core/Bad.cpp",
     '#include "script/RunnerSource.h"\n'),
    ("a source in an unknown top-level folder", "tools/Bad.cpp", ""),
    ("a source at the top of the tree", "Bad.cpp", ""),
]

# The ranks of neighbouring layers, one include each: (source, included header, passes).
RANKS = [
    ("settings/Page.cpp", "bbs/message/Log.h", False),
    ("settings/Page.cpp", "web/Http.h", False),
    ("settings/Page.cpp", "script/Host.h", False),
    ("settings/Page.cpp", "session/view/VexalView.h", True),
    ("web/Http.cpp", "bbs/message/Log.h", False),
    ("script/Host.cpp", "bbs/write/Post.h", False),
    ("web/Http.cpp", "settings/Page.h", True),
    ("web/Http.cpp", "script/Host.h", True),
    ("script/Host.cpp", "web/Http.h", True),
    ("bbs/message/Log.cpp", "web/Http.h", True),
    ("bbs/write/Post.cpp", "script/Host.h", True),
    ("bbs/download/Get.cpp", "settings/Page.h", True),
    ("shell/app/App.cpp", "bbs/write/Post.h", True),
    ("session/page/Reader.cpp", "session/term/Session.h", False),
    ("session/term/Session.cpp", "session/view/VexalView.h", False),
    ("session/term/Session.cpp", "session/page/ViewStatus.h", True),
    ("session/view/View.cpp", "session/term/Session.h", True),
    ("session/page/Reader.cpp", "session/emu/Screen.h", True),
    ("session/emu/Screen.cpp", "session/page/ViewStatus.h", False),
]



def run_check(files):
    with tempfile.TemporaryDirectory() as root:
        for rel, text in files.items():
            path = pathlib.Path(root, rel)
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text)
        done = subprocess.run([sys.executable, str(CHECK), root], capture_output=True, text=True,
                              timeout=60)
        return done.returncode, done.stdout


class CheckLayers(unittest.TestCase):
    def test_clean_tree_passes(self):
        code, out = run_check(CLEAN)
        self.assertEqual(code, 0, out)

    def test_each_planted_breach_fails(self):
        for what, rel, text in BREACHES:
            with self.subTest(what):
                code, out = run_check({**CLEAN, rel: text})
                self.assertEqual(code, 1, f"{what} passed")
                self.assertIn(rel, out)

    def test_each_layer_ranks_against_its_neighbours(self):
        for rel, header, passes in RANKS:
            with self.subTest(f"{rel} includes {header}"):
                code, out = run_check({**CLEAN, rel: f'#include "{header}"\n'})
                self.assertEqual(code, 0 if passes else 1, out)
                if not passes:
                    self.assertIn(rel, out)

    def test_source_tree_passes(self):
        done = subprocess.run([sys.executable, str(CHECK), str(SOURCE)], capture_output=True,
                              text=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stdout)


if __name__ == "__main__":
    unittest.main()
