#!/usr/bin/env bash
# A pause's key: the time from a key typed at a pause to the next result on
# the terminal, for diagmin, the plain C program and the poll+read floor
# (bench/key_floor.c), all built here, each on a pseudo-terminal of its own
# (see bench/key_latency.cpp).
#
#   taskset -c 5-7 bench/key_latency.sh [build folder] [rounds]
set -euo pipefail

build=${1:-build/bench}
rounds=${2:-301}
programs=("$build/diagmin" "$build/bench/plain_c" "$build/bench/key_floor")
for program in "${programs[@]}" "$build/bench/key_latency"; do
    [[ -x $program ]] || { echo "no $program: cmake --preset bench && cmake --build --preset bench" >&2; exit 1; }
done

"$build/bench/key_latency" -r "$rounds" "${programs[@]}"
