#!/bin/sh
# Checks the hardening of the installed program with readelf: a PIE, full
# RELRO (BIND_NOW), a stack that is not executable, the stack protector, and,
# on a probe compiled with the same flags, fortified calls and control-flow
# protection (CET on x86-64, BTI and PAC on aarch64). The probe stands in for
# the program there: the program has no call whose size only a run-time check
# can bound, and Debian 12's start files carry no CET marking, so the linked
# program cannot show either.
# Usage: hardening_test.sh BUILD_DIR PROBE_OBJECT PROCESSOR CONFIGURATION
set -eu
build=$1 probe=$2 processor=$3 configuration=$4
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null
program=$root/usr/bin/diagmin
failed=0
expect() {  # expect WHAT PATTERN READELF_ARGUMENTS...
    what=$1 pattern=$2
    shift 2
    if readelf -W "$@" | grep -Eq "$pattern"; then
        echo "ok: $what"
    else
        echo "MISSING: $what (readelf $*)" >&2
        failed=1
    fi
}
expect "position-independent executable" 'Type: +DYN' -h "$program"
expect "BIND_NOW" '\(FLAGS\) +.*BIND_NOW' -d "$program"
expect "PIE and NOW in FLAGS_1" '\(FLAGS_1\) +Flags: .*NOW.*PIE|\(FLAGS_1\) +Flags: .*PIE.*NOW' -d "$program"
expect "RELRO segment" '^ +GNU_RELRO ' -l "$program"
expect "non-executable stack" '^ +GNU_STACK( +[^ ]+){5} +RW ' -l "$program"
expect "stack protector" ' UND __stack_chk_fail' --dyn-syms "$program"
# Fortification needs the optimiser, so a Debug build has none.
[ "$configuration" = Debug ] || expect "fortified calls" ' UND __read_chk' -s "$probe"
case $processor in
x86_64 | AMD64 | amd64)
    expect "CET (indirect branch tracking and shadow stack)" 'x86 feature: IBT, SHSTK' -n "$probe" ;;
aarch64 | arm64)
    expect "branch target identification and pointer authentication" 'AArch64 feature: BTI, PAC' -n "$probe" ;;
esac
exit $failed
