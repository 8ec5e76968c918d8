#!/bin/sh
# Checks an installed tree under ROOT: the program and its man page are in
# place, and the program gives the sample dialogue's results, run in a new
# session with no controlling terminal, under the emulator in DIAGMIN_EMULATOR
# (words, such as "qemu-s390x -L /usr/s390x-linux-gnu") when one is set.
set -eu
root=$1
test -x "$root/usr/bin/diagmin"
test -f "$root/usr/share/man/man1/diagmin.1.gz"
test -f "$root/usr/share/doc/diagmin/copyright"
shown=$(printf '5 1 1 1\n1 7 1 1\n1 1 3 1\n1 1 1 9\n' | setsid -w ${DIAGMIN_EMULATOR:-} "$root/usr/bin/diagmin")
expected="$(printf 'Min = 0%.0s' $(seq 15))Min = 3"
if [ "$shown" != "$expected" ]; then
    echo "the installed program showed: $shown" >&2
    exit 1
fi
