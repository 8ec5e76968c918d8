#!/bin/sh
# One wineserver for the whole test run, in the build's own Wine prefix, so
# each run of a Windows program under Wine starts in tens of milliseconds
# rather than half a second. `start` also creates the prefix the first time.
# Usage: wine_server.sh start|stop PREFIX
set -eu
export WINEPREFIX="$2" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
case "$1" in
start)
    wineserver -k 2>/dev/null || true # one left by the build's test discovery
    wineserver -w
    mkdir -p "$WINEPREFIX"
    # The server and the helper processes that wineboot starts outlive this
    # script: they must not hold the test runner's output open.
    wineserver -p </dev/null >/dev/null 2>&1
    wine wineboot -i </dev/null >/dev/null 2>&1
    ;;
stop)
    wineserver -k
    wineserver -w
    ;;
esac
