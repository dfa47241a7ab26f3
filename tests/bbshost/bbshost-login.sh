#!/bin/sh
# The test BBS host as a login program: it speaks on stdin/stdout. Telnet servers take a
# program path without arguments and clear the environment, so a test that needs options
# writes a two-line script of its own, e.g.
#   #!/bin/sh
#   exec python3 /path/to/tests/bbshost/bbshost.py --stdio --kind kbs --log /tmp/host.log
# This one serves the default FireBird host, or passes its arguments on (sshd ForceCommand).
exec python3 "$(dirname "$0")/bbshost.py" --stdio "$@"
