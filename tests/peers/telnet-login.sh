#!/bin/sh
# Login program for the telnet server peer: reports what the terminal negotiated, then echoes
# one typed line so a test can check that keys reach the far side.
# The server starts this program before it asks for the window size, so a client's size can
# reach the pseudo terminal a moment after we start: wait for it a bounded time (a client that
# declines the size leaves it 0 0 for the whole wait).
size() { stty size 2>/dev/null | tr ' ' 'x'; }
tries=0
while [ "$(size)" = "0x0" ] && [ $tries -lt 20 ]; do
    sleep 0.05
    tries=$((tries + 1))
done
printf 'TERM=%s SIZE=%s\r\n' "$TERM" "$(size)"
printf 'login: '
read -r line
printf '\r\nGOT:%s\r\n' "$line"
sleep 0.3
