#!/bin/sh
# Builds the packages twice from the same build, a second apart, and checks
# that the two sets are byte for byte the same.
# Usage: reproducible_package_test.sh BUILD_DIR
set -eu
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for run in first second; do
    [ "$run" = first ] || sleep 1.1
    cpack --config "$build/CPackConfig.cmake" -B "$scratch/$run" >"$scratch/$run.log" 2>&1 ||
        { cat "$scratch/$run.log" >&2; exit 1; }
done
count=0
for package in "$scratch"/first/*.deb "$scratch"/first/*.tar.gz; do
    name=${package##*/}
    cmp "$package" "$scratch/second/$name"
    echo "identical: $name ($(wc -c <"$package") bytes)"
    count=$((count + 1))
done
[ "$count" -eq 2 ]
