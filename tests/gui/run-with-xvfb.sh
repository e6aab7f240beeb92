#!/usr/bin/env bash
# run-with-xvfb.sh <program> [arguments]: runs a window test on an X server of its own (Xvfb), so that
# it sees its windows as the window system does, not only as Qt holds them.
set -euo pipefail
command -v Xvfb >/dev/null || { echo "run-with-xvfb: Xvfb is missing (Debian package xvfb)" >&2; exit 1; }
log=$(mktemp)
# Xvfb writes its display number once it accepts clients.
coproc XVFB { exec Xvfb -displayfd 1 -nolisten tcp -screen 0 1280x1024x24 2>"$log"; }
server=$XVFB_PID
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; rm -f "$log"' EXIT
if ! read -r display <&"${XVFB[0]}"; then
  cat "$log" >&2
  echo "run-with-xvfb: Xvfb did not start" >&2
  exit 1
fi
DISPLAY=":$display" QT_QPA_PLATFORM=xcb "$@"
