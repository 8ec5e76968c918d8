#!/bin/sh
# The program needs the C library alone (no C++ run-time library, no other
# shared library): a start-up that costs no more than a C program's.
# Usage: needs_libc_alone_test.sh PROGRAM
set -eu
needed=$(readelf -dW "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
if [ "$needed" != "libc.so.6" ]; then
    echo "the program needs: $needed" | tr '\n' ' ' >&2
    echo >&2
    exit 1
fi
