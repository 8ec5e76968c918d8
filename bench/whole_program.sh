#!/usr/bin/env bash
# The whole program against the floor and against the plain C program, on
# large generated inputs in /dev/shm: white space and the sample dialogue's
# sixteen numbers, so the readings pass over all of it.
#
#   bench/whole_program.sh [build folder] [MiB per input] [rounds] [core]
#
# Every round runs each program on each input once, from the file and from a
# pipe (`cat file |`), in an order shuffled anew each round, so that load
# from elsewhere falls on all of them alike. Every run is timed the same way,
# from the shell, around `setsid -w PROGRAM` (no controlling terminal, so the
# pauses pass at once), and pinned to one core: a pipe's two ends share it,
# so that the figure is the programs' and not the scheduler's. The results
# are checked after the timed run. The floor is dd with the block size that
# reads a file fastest on this machine, found first by timing dd alone.
#
# For each input and feed the table gives the median speed of each program
# over the rounds (GB/s, 10^9 bytes a second), and the median of the
# per-round ratios diagmin/dd and diagmin/C peer, with their lowest and
# highest.
set -euo pipefail

build=${1:-build/bench}
mib=${2:-1024}
rounds=${3:-15}
# The last processor this script may run on (taskset may have narrowed them).
core=${4:-$(taskset -pc $$ | sed 's/.*[ ,-]//')}
diagmin=$build/diagmin
peer=$build/bench/plain_c
for program in "$diagmin" "$peer"; do
    [[ -x $program ]] || { echo "no $program: cmake --preset bench && cmake --build --preset bench" >&2; exit 1; }
done

dir=$(mktemp -d /dev/shm/diagmin-bench.XXXXXX)
trap 'rm -rf "$dir"' EXIT
bytes=$((mib * 1024 * 1024))
numbers=(5 1 1 1 1 7 1 1 1 1 3 1 1 1 1 9)
expected="$(printf 'Min = 0%.0s' {1..15})Min = 3"

# `count` bytes of copies of `unit`: the unit doubled up to a MiB, then that
# block over and over.
repeat() {
    local block=$1
    while ((${#block} < 1 << 20)); do block+=$block; done
    (set +o pipefail; while printf '%s' "$block"; do :; done | head -c "$2")
}
mixed_unit=$'    \t  \n\n  \t\t\t      \r\n       \n'
{ repeat ' ' "$bytes"; printf '%s ' "${numbers[@]}"; } > "$dir/spaces"
{ repeat "$mixed_unit" "$bytes"; printf '%s ' "${numbers[@]}"; } > "$dir/mixed"
{ repeat $'  \r\n' "$bytes"; printf '%s ' "${numbers[@]}"; } > "$dir/crlf"
# Each number behind a sixteenth of the white space.
for number in "${numbers[@]}"; do
    repeat "$mixed_unit" $((bytes / 16))
    printf '%s' "$number"
done > "$dir/spread"
inputs=(spaces mixed crlf spread)
programs=(dd diagmin peer)
feeds=(file pipe)

median() { sort -g | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# dd's fastest block size here: seven shuffled rounds of each on one input.
block_sizes=(64K 128K 256K 512K 1M)
for ((round = 1; round <= 7; ++round)); do
    for size in $(shuf -e "${block_sizes[@]}"); do
        start=$EPOCHREALTIME
        taskset -c "$core" setsid -w dd of=/dev/null bs="$size" status=none < "$dir/mixed"
        echo "$size $start $EPOCHREALTIME"
    done
done > "$dir/block-sizes"
best_time=
for size in "${block_sizes[@]}"; do
    seconds=$(awk -v size="$size" '$1 == size { print $3 - $2 }' "$dir/block-sizes" | median)
    floor_note+=" $size $(awk -v s="$seconds" 'BEGIN { printf "%.0f", s * 1000 }') ms,"
    if [[ -z $best_time ]] || awk -v a="$seconds" -v b="$best_time" 'BEGIN { exit !(a < b) }'; then
        best_time=$seconds block=$size
    fi
done

run() {  # program input feed
    local file=$dir/$2 command
    case $1 in
        dd) command=(dd of=/dev/null bs="$block" status=none) ;;
        diagmin) command=("$diagmin") ;;
        peer) command=("$peer") ;;
    esac
    if [[ $3 == file ]]; then
        taskset -c "$core" setsid -w "${command[@]}" < "$file" > "$dir/out-$1"
    else
        taskset -c "$core" cat "$file" | taskset -c "$core" setsid -w "${command[@]}" > "$dir/out-$1"
    fi
}

times=$dir/times  # round input feed program seconds
for ((round = 1; round <= rounds; ++round)); do
    for input in "${inputs[@]}"; do
        for feed in "${feeds[@]}"; do
            for program in "${programs[@]}"; do echo "$input $feed $program"; done
        done
    done | shuf > "$dir/order"
    while read -r input feed program; do
        start=$EPOCHREALTIME
        run "$program" "$input" "$feed"
        end=$EPOCHREALTIME
        if [[ $program != dd && $(< "$dir/out-$program") != "$expected" ]]; then
            echo "$program gave the wrong results on $input from a $feed" >&2
            exit 1
        fi
        echo "$round $input $feed $program $start $end" >> "$times"
    done < "$dir/order"
done

size=$(stat -c %s "$dir/spaces")
echo "dd's medians on mixed by block size:${floor_note%,}; the floor is dd bs=$block"
echo "$rounds rounds, $mib MiB of white space an input, pinned to core $core; GB/s are medians:"
printf '%-7s %-5s %7s %8s %7s   %-17s %-17s\n' input from dd diagmin 'C peer' 'diagmin × dd' 'diagmin × C peer'
awk -v n="$size" '
    function median(list, count,   sorted, k, m, value) {
        for (k = 1; k <= count; ++k) {  # insertion sort: awk has none of its own
            value = list[k]
            for (m = k - 1; m >= 1 && sorted[m] > value; --m) sorted[m + 1] = sorted[m]
            sorted[m + 1] = value
        }
        return count % 2 ? sorted[(count + 1) / 2] : (sorted[count / 2] + sorted[count / 2 + 1]) / 2
    }
    function spread(list, count,   k, low, high) {
        low = high = list[1]
        for (k = 2; k <= count; ++k) { if (list[k] < low) low = list[k]; if (list[k] > high) high = list[k] }
        return sprintf("%.2f–%.2f", low, high)
    }
    { seconds[$2 " " $3 " " $4 " " $1] = $6 - $5; rounds = $1 > rounds ? $1 : rounds; keys[$2 " " $3] = 1 }
    END {
        split("spaces mixed crlf spread", order, " ")
        for (i = 1; i <= 4; ++i) for (f = 1; f <= 2; ++f) {
            key = order[i] " " (f == 1 ? "file" : "pipe")
            for (r = 1; r <= rounds; ++r) {
                dd[r] = n / seconds[key " dd " r] / 1e9
                ours[r] = n / seconds[key " diagmin " r] / 1e9
                peer[r] = n / seconds[key " peer " r] / 1e9
                by_dd[r] = ours[r] / dd[r]
                by_peer[r] = ours[r] / peer[r]
            }
            split(key, part, " ")
            printf "%-7s %-5s %7.2f %8.2f %7.2f   %.2f (%s)   %.1f (%s)\n", part[1], part[2], median(dd, rounds),
                   median(ours, rounds), median(peer, rounds), median(by_dd, rounds), spread(by_dd, rounds),
                   median(by_peer, rounds), spread(by_peer, rounds)
        }
    }' "$times"

# Peak memory: the same whatever the input's size.
if [[ -x /usr/bin/time ]]; then
    printf '%s ' "${numbers[@]}" > "$dir/small"
    for input in small spaces; do
        kib=$(setsid -w /usr/bin/time -f %M "$diagmin" < "$dir/$input" 2>&1 > /dev/null)
        echo "diagmin peak memory on $input ($(stat -c %s "$dir/$input") bytes): $kib KiB"
    done
fi
