#!/usr/bin/env bash
# What one batch run of the sample dialogue costs from start to end: the
# instructions (callgrind, the same count on every run) and the system calls
# (strace -f -c), for diagmin beside the plain C program that does the same
# job and a program that does nothing, all built here. Input from a file,
# output to a file, no controlling terminal (setsid), an empty environment
# (each variable costs the loader some instructions).
#
#   bench/startup.sh [build folder]
set -euo pipefail

build=${1:-build/bench}
programs=("$build/bench/noop" "$build/bench/plain_c" "$build/diagmin")
for program in "${programs[@]}"; do
    [[ -x $program ]] || { echo "no $program: cmake --preset bench && cmake --build --preset bench" >&2; exit 1; }
done
for tool in valgrind strace; do
    command -v "$tool" > /dev/null || { echo "needs $tool (Debian: apt-get install $tool)" >&2; exit 1; }
done

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
printf '5 1 1 1\n1 7 1 1\n1 1 3 1\n1 1 1 9\n' > "$dir/matrix.txt"
expected="$(printf 'Min = 0%.0s' {1..15})Min = 3"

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
