#!/usr/bin/env python3
"""The Debian package that `cpack -G DEB` makes of this build passes lintian without an error
or a warning: it has its copyright file and change log, a compressed man page, a maintainer
address lintian accepts, description lines within 80 columns and no ldconfig calls in its
maintainer scripts."""
import argparse
import glob
import os
import shutil
import subprocess
import tempfile

from waits import skip


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--vexal", required=True)
    parser.add_argument("--bbshost", required=True)
    parser.add_argument("--build", required=True)
    args = parser.parse_args()
    for tool in ("cpack", "dpkg-deb", "dpkg-shlibdeps", "lintian"):
        if not shutil.which(tool):
            skip("%s is not installed" % tool)
    work = tempfile.mkdtemp(prefix="vexal-lint-")
    try:
        out = os.path.join(work, "package")
        made = subprocess.run(["cpack", "-G", "DEB", "-B", out, "--config",
                               os.path.join(args.build, "CPackConfig.cmake")],
                              capture_output=True, text=True, timeout=900)
        assert made.returncode == 0, made.stdout + made.stderr
        debs = glob.glob(os.path.join(out, "*.deb"))
        assert len(debs) == 1, "one package: %s" % debs
        lint = subprocess.run(["lintian", "--fail-on", "error,warning", "--tag-display-limit", "0", debs[0]],
                              capture_output=True, text=True, timeout=900)
        print(lint.stdout + lint.stderr)
        assert lint.returncode == 0, "lintian found errors or warnings (above)"
        print("ok")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
