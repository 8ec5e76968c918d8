#!/bin/sh
# Installs the build into a scratch root and checks what was installed.
set -eu
build=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null
sh "$(dirname "$0")/check_installed.sh" "$root"
echo "installed and ran: $root/usr/bin/diagmin"
