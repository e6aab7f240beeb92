#!/usr/bin/env bash
# Runs a test program with DUVELIN_TEST_SMALL_DISK naming a tmpfs of 1536 KiB that only this program
# sees (a private mount namespace). Exits 77 (skipped) where no such namespace can be made.
# Usage: small-disk.sh <program> [arguments]...
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=SCRIPTDIR/../e2e/portal-env.sh
source "$here/../e2e/portal-env.sh"
duvelin_inside_namespace --mount "$0" "$@"

disk=$(mktemp -d "${TMPDIR:-/tmp}/duvelin-small-disk.XXXXXX")
trap 'umount "$disk" 2>/dev/null || true; rmdir "$disk"' EXIT
mount -t tmpfs -o size=1536k tmpfs "$disk"
DUVELIN_TEST_SMALL_DISK=$disk "$@"
