#!/usr/bin/env bash
# Runs a test program with DUVELIN_TEST_SMALL_DISK naming a tmpfs of 1536 KiB that only this program
# sees (a private mount namespace). Exits 77 (skipped) where no such namespace can be made.
# Usage: small-disk.sh <program> [arguments]...
set -euo pipefail
if [ "${DUVELIN_SMALL_DISK_INSIDE:-}" != 1 ]; then
  if unshare --mount true 2>/dev/null; then
    namespace="unshare --mount"
  elif unshare --user --map-root-user --mount true 2>/dev/null; then
    namespace="unshare --user --map-root-user --mount"
  else
    echo "SKIP: no private mount namespace can be made here."
    exit 77
  fi
  export DUVELIN_SMALL_DISK_INSIDE=1
  # shellcheck disable=SC2086
  exec $namespace bash "$0" "$@"
fi
disk=$(mktemp -d "${TMPDIR:-/tmp}/duvelin-small-disk.XXXXXX")
trap 'umount "$disk" 2>/dev/null || true; rmdir "$disk"' EXIT
mount -t tmpfs -o size=1536k tmpfs "$disk"
DUVELIN_TEST_SMALL_DISK=$disk "$@"
