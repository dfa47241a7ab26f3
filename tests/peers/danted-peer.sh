#!/bin/sh
# Runs dante (SOCKS4 and SOCKS5) in the foreground on 127.0.0.1 for the session socket's tests.
#
#   danted-peer.sh none PORT DIR             SOCKS4 and SOCKS5 without authentication
#   danted-peer.sh username PORT DIR USER PASSWORD
#                                            SOCKS5 user name and password (RFC 1929): dante
#                                            checks system accounts, so USER is made (no home,
#                                            no shell) with PASSWORD; needs root
#   danted-peer.sh cleanup USER              removes that account again
# Each caller uses an account name of its own, as cleanup removes it whoever still uses it.
# Exit 3: the peer cannot run here (no dante, not root for the account).
set -eu
mode=$1
if [ "$mode" = cleanup ]; then
  id "$2" >/dev/null 2>&1 && userdel "$2" >/dev/null 2>&1 || true
  exit 0
fi
port=$2 dir=$3
danted=$(command -v danted || command -v sockd || true)
[ -n "$danted" ] || { echo "dante is not installed" >&2; exit 3; }
methods=none
if [ "$mode" = username ]; then
  user=$4 password=$5
  [ "$(id -u)" -eq 0 ] || { echo "the user name method needs a system account: run as root" >&2; exit 3; }
  # Other tests may edit the account files at the same moment: their lock makes these fail.
  tries=0
  until { id "$user" >/dev/null 2>&1 || useradd -M -s /usr/sbin/nologin "$user"; } &&
        echo "$user:$password" | chpasswd; do
    tries=$((tries + 1))
    [ "$tries" -lt 20 ] || { echo "cannot set up the account $user" >&2; exit 3; }
    sleep 0.3
  done
  methods=username
fi
mkdir -p "$dir"
cat > "$dir/danted.conf" <<CONF
logoutput: stderr
internal: 127.0.0.1 port = $port
external: 127.0.0.1
socksmethod: $methods
clientmethod: none
user.privileged: root
user.unprivileged: nobody
client pass {
  from: 127.0.0.0/8 to: 0.0.0.0/0
}
socks pass {
  from: 127.0.0.0/8 to: 127.0.0.0/8
  command: connect
}
CONF
exec "$danted" -f "$dir/danted.conf" -N 1 -p "$dir/danted.pid"
