#!/usr/bin/env bash
# What one batch run of the sample dialogue costs from start to end, for
# diagmin beside the plain C program that does the same job and a program
# that does nothing, all built here. Input from a file, output to a file, no
# controlling terminal (a session of its own), an empty environment.
#
#   taskset -c 5-7 bench/startup.sh [build folder] [rounds] [runs a round]
#
# The figure is the wall time from spawn to reaped exit, measured by
# startup_time (see bench/startup_time.cpp): the programs interleaved in an
# order shuffled anew each round, the ratios medians of per-round ratios with
# their lowest and highest. After it, as extra information where valgrind and
# strace are installed, the instructions of one run (callgrind, the same
# count on every run) and its system calls (strace -f -c).
set -euo pipefail

build=${1:-build/bench}
rounds=${2:-101}
runs=${3:-20}
programs=("$build/diagmin" "$build/bench/plain_c" "$build/bench/noop")
for program in "${programs[@]}" "$build/bench/startup_time"; do
    [[ -x $program ]] || { echo "no $program: cmake --preset bench && cmake --build --preset bench" >&2; exit 1; }
done

"$build/bench/startup_time" -r "$rounds" -b "$runs" "${programs[@]}"

for tool in valgrind strace; do
    if ! command -v "$tool" > /dev/null; then
        echo "(no instruction and system-call counts: they need valgrind and strace)"
        exit 0
    fi
done
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
printf '5 1 1 1\n1 7 1 1\n1 1 3 1\n1 1 1 9\n' > "$dir/matrix.txt"
expected="$(printf 'Min = 0%.0s' {1..15})Min = 3"

echo "extra information, one run of each:"
printf '%-8s %13s %13s\n' program instructions 'system calls'
for program in "${programs[@]}"; do
    env -i setsid -w valgrind --tool=callgrind --callgrind-out-file=/dev/null "$program" \
        < "$dir/matrix.txt" > "$dir/out" 2> "$dir/callgrind"
    instructions=$(sed -n 's/.*Collected : //p' "$dir/callgrind")
    [[ -n $instructions ]] || { echo "callgrind gave no count for $program:" >&2; cat "$dir/callgrind" >&2; exit 1; }
    if [[ $program != */noop && $(< "$dir/out") != "$expected" ]]; then
        echo "$program wrote '$(< "$dir/out")', not the results" >&2
        exit 1
    fi
    env -i setsid -w strace -f -c -o "$dir/strace" "$program" < "$dir/matrix.txt" > "$dir/out"
    calls=$(awk '$NF == "total" { print $4 }' "$dir/strace")  # % time, seconds, usecs/call, calls
    printf '%-8s %13s %13s\n' "${program##*/}" "$instructions" "$calls"
done
