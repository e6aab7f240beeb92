#!/usr/bin/env bash
# Runs a test program inside a private network and mount namespace whose resolver sends every query
# to 127.0.0.1:53 and waits long for an answer; the test program itself holds that port and never
# answers. Nothing outside the namespace is touched. Exits 77 (skipped) where no namespace can be made.
#
# Usage: resolver-namespace.sh <test program> [arguments]...
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=SCRIPTDIR/../e2e/portal-env.sh
source "$here/../e2e/portal-env.sh"
duvelin_inside_namespace "--net --mount" "$0" "$@"

work=$(mktemp -d "${TMPDIR:-/tmp}/duvelin-resolver.XXXXXX")
trap 'rm -rf "$work"' EXIT
ip link set lo up
printf 'nameserver 127.0.0.1\noptions timeout:30 attempts:5\n' >"$work/resolv.conf"
printf '127.0.0.1\tlocalhost\n' >"$work/hosts"
mount --bind "$work/resolv.conf" /etc/resolv.conf
mount --bind "$work/hosts" /etc/hosts
DUVELIN_SILENT_RESOLVER=1 "$@"
