#!/bin/sh
# Runs a Windows test program under Wine: run.sh WINE PROGRAM [ARGUMENT...].
# Now and then Wine cannot start a program at all: it fails to map the page
# it shares with every Windows process at that page's fixed address, and
# exits before the program has run. Such a start is tried again, twice at
# most; a failure of the program itself never is. Of Wine's own messages
# only its errors about memory are let through, to tell that case.
set -u
errors=$(mktemp) || exit 1
trap 'rm -f "$errors"' EXIT
for try in 1 2 3; do
    WINEDEBUG=-all,err+virtual "$@" 2>"$errors"
    status=$?
    if [ "$status" -eq 0 ] || ! grep -q 'failed to map the shared user data' "$errors"; then
        break
    fi
    echo "run.sh: Wine could not start the program (try $try)" >&2
done
cat "$errors" >&2
exit "$status"
