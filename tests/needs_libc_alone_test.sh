#!/bin/sh
# The program needs the C library alone (no C++ run-time library, no other
# shared library): a start-up that costs no more than a C program's. The
# dynamic loader, which loads every program, may be needed by name too: on
# some architectures (aarch64's stack protector, for one) the C library's
# start-up data lives in it.
# Usage: needs_libc_alone_test.sh PROGRAM
set -eu
loader=$(readelf -lW "$1" | sed -n 's/.*program interpreter: \(.*\)\]/\1/p')
needed=$(readelf -dW "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | grep -vFx -e libc.so.6 -e "${loader##*/}" || true)
if [ -n "$needed" ]; then
    echo "the program needs more than the C library: $needed" | tr '\n' ' ' >&2
    echo >&2
    exit 1
fi
