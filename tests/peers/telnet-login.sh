#!/bin/sh
# Login program for the telnet server peer: reports what the terminal negotiated, then echoes
# one typed line so a test can check that keys reach the far side.
printf 'TERM=%s SIZE=%s\r\n' "$TERM" "$(stty size 2>/dev/null | tr ' ' 'x')"
printf 'login: '
read -r line
printf '\r\nGOT:%s\r\n' "$line"
sleep 0.3
