#!/bin/sh
# Runs tinyproxy (HTTP CONNECT with Basic credentials) in the foreground on 127.0.0.1 for the
# session socket's tests.
#   tinyproxy-peer.sh PORT DIR USER PASSWORD
# Exit 3: tinyproxy is not installed.
set -eu
port=$1 dir=$2 user=$3 password=$4
command -v tinyproxy >/dev/null || { echo "tinyproxy is not installed" >&2; exit 3; }
mkdir -p "$dir"
{
  echo "Port $port"
  echo "Listen 127.0.0.1"
  echo "Timeout 30"
  echo "MaxClients 8"
  echo "Allow 127.0.0.1"
  echo "BasicAuth $user $password"
  echo "LogLevel Info"
  echo "PidFile \"$dir/tinyproxy.pid\""
  if [ "$(id -u)" -eq 0 ]; then echo "User nobody"; echo "Group nogroup"; fi
} > "$dir/tinyproxy.conf"
exec tinyproxy -d -c "$dir/tinyproxy.conf"
