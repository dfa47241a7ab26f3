#!/usr/bin/env bash
# Starts OpenSSH's sshd on 127.0.0.1:PORT for the SSH tests, with its own host key and a test
# account whose log-in runs COMMAND. Prints the pid file path when the server listens.
# usage: sshd_peer.sh DIR PORT USER PASSWORD COMMAND
set -euo pipefail
dir=$1 port=$2 user=$3 pass=$4 cmd=$5
[ "$(id -u)" -eq 0 ] || { echo "needs root to make the test account" >&2; exit 77; }
command -v sshd >/dev/null || [ -x /usr/sbin/sshd ] || { echo "sshd missing" >&2; exit 77; }
# Other tests change accounts at the same moment: the account files may be locked for a while.
for _ in $(seq 20); do
  { id "$user" >/dev/null 2>&1 || useradd -M -d "$dir" -s /bin/sh "$user"; } &&
    echo "$user:$pass" | chpasswd && break
  sleep 0.2
done
mkdir -p "$dir" /run/sshd
[ -f "$dir/hostkey" ] || ssh-keygen -q -t ed25519 -N '' -f "$dir/hostkey"
cat > "$dir/sshd_config" <<CONF
Port $port
ListenAddress 127.0.0.1
HostKey $dir/hostkey
PidFile $dir/sshd.pid
UsePAM no
PasswordAuthentication yes
KbdInteractiveAuthentication no
PubkeyAuthentication no
PermitRootLogin no
AllowUsers $user
StrictModes no
MaxAuthTries 4
ForceCommand $cmd
CONF
/usr/sbin/sshd -f "$dir/sshd_config" -E "$dir/sshd.log"
for _ in $(seq 50); do
  [ -s "$dir/sshd.pid" ] && { echo "$dir/sshd.pid"; exit 0; }
  sleep 0.1
done
echo "sshd did not start" >&2
exit 1
