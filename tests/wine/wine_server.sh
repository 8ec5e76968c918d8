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
    # Plain wineboot: Wine makes a missing prefix itself with `wineboot
    # --init`, and a second --init starts a second service manager, after
    # which every start of a service (the console's desktop asks for one)
    # waits for a timeout.
    wine wineboot </dev/null >/dev/null 2>&1
    ;;
stop)
    wineserver -k 2>/dev/null || true # none is left when a run repeats the tests
    wineserver -w
    ;;
esac
