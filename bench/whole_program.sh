#!/usr/bin/env bash
# The whole program against the floor and against the plain C program, on
# large generated inputs in /dev/shm: white space, then the sample dialogue's
# sixteen numbers, so the first reading passes over all of it.
#
#   bench/whole_program.sh [build folder] [MiB per input] [rounds]
#
# Each round runs every program on every input once, from the file and from
# a pipe (`cat file |`), interleaved, so that a burst of load on a shared
# machine hits them all alike; each figure is the best of the rounds. The
# floor is dd copying the same bytes to /dev/null (64 KiB reads); every
# program runs under `setsid -w`, without a controlling terminal, so the
# pauses pass at once. Figures are GB/s (10^9 bytes a second).
set -euo pipefail

build=${1:-build/bench}
mib=${2:-1024}
rounds=${3:-5}
diagmin=$build/diagmin
peer=$build/bench/plain_c
for program in "$diagmin" "$peer"; do
    [[ -x $program ]] || { echo "no $program: cmake --preset bench && cmake --build --preset bench" >&2; exit 1; }
done

dir=$(mktemp -d /dev/shm/diagmin-bench.XXXXXX)
trap 'rm -rf "$dir"' EXIT
bytes=$((mib * 1024 * 1024))
numbers=$'5 1 1 1\n1 7 1 1\n1 1 3 1\n1 1 1 9\n'
expected="$(printf 'Min = 0%.0s' {1..15})Min = 3"

# `bytes` bytes of copies of a line, each ended by a line feed, then the numbers.
lines() {
    (set +o pipefail; yes "$1" | head -c "$bytes")
    printf '%s' "$numbers"
}
{ head -c "$bytes" /dev/zero | tr '\0' ' '; printf '%s' "$numbers"; } > "$dir/spaces"
lines $'    \t  \n\n  \t\t\t      \r\n       ' > "$dir/mixed"
lines $'  \r' > "$dir/crlf"
inputs=(spaces mixed crlf)
programs=(dd diagmin peer)
feeds=(file pipe)

run() {  # program input feed
    local file=$dir/$2
    case $1-$3 in
        dd-file) setsid -w dd if="$file" of=/dev/null bs=64k status=none ;;
        dd-pipe) cat "$file" | setsid -w dd of=/dev/null bs=64k status=none ;;
        diagmin-file) setsid -w "$diagmin" < "$file" > "$dir/out" ;;
        diagmin-pipe) cat "$file" | setsid -w "$diagmin" > "$dir/out" ;;
        peer-file) setsid -w "$peer" < "$file" > "$dir/out" ;;
        peer-pipe) cat "$file" | setsid -w "$peer" > "$dir/out" ;;
    esac
    if [[ $1 != dd && $(< "$dir/out") != "$expected" ]]; then
        echo "$1 gave the wrong results on $2 from a $3" >&2
        exit 1
    fi
}

declare -A best
for ((round = 1; round <= rounds; ++round)); do
    for input in "${inputs[@]}"; do
        for feed in "${feeds[@]}"; do
            for program in "${programs[@]}"; do
                start=$EPOCHREALTIME
                run "$program" "$input" "$feed"
                seconds=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.6f", b - a }')
                key=$program-$input-$feed
                if [[ -z ${best[$key]:-} ]] || awk -v s="$seconds" -v b="${best[$key]}" 'BEGIN { exit !(s < b) }'; then
                    best[$key]=$seconds
                fi
            done
        done
    done
done

size=$(stat -c %s "$dir/spaces")
echo "Best of $rounds interleaved rounds, $mib MiB of white space, in GB/s:"
printf '%-7s %-5s %9s %9s %7s %9s %9s\n' input from dd diagmin '× dd' 'C peer' '× peer'
for input in "${inputs[@]}"; do
    for feed in "${feeds[@]}"; do
        awk -v n="$size" -v input="$input" -v feed="$feed" -v dd="${best[dd-$input-$feed]}" \
            -v ours="${best[diagmin-$input-$feed]}" -v peer="${best[peer-$input-$feed]}" 'BEGIN {
                printf "%-7s %-5s %9.2f %9.2f %7.2f %9.2f %9.1f\n", input, feed, n / dd / 1e9, n / ours / 1e9,
                       dd / ours, n / peer / 1e9, peer / ours
            }'
    done
done

# Peak memory: the same whatever the input's size.
if [[ -x /usr/bin/time ]]; then
    printf '%s' "$numbers" > "$dir/small"
    for input in small spaces; do
        kib=$(setsid -w /usr/bin/time -f %M "$diagmin" < "$dir/$input" 2>&1 > /dev/null)
        echo "diagmin peak memory on $input ($(stat -c %s "$dir/$input") bytes): $kib KiB"
    done
fi
