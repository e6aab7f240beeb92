#!/usr/bin/env bash
# duvelin-render draws the windows as a user's program would show them, but must leave the user's
# settings file and data folder exactly as they were: it runs here on a real settings file that names
# a real data folder with files in it, and both are compared byte for byte afterwards.
#
# Usage: render-untouched.sh <duvelin-render binary>
set -euo pipefail

render=$(realpath "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/duvelin-render.XXXXXX")
trap 'rm -rf "$work"' EXIT

config=$work/config
data=$work/data
mkdir -p "$config/duvelin" "$data/Archiv"
printf 'Kunden\r\n' >"$data/Export-0.txt"
printf 'bleibt\r\n' >"$data/Archiv/2011.txt"
# Only some of the values: a start-up of the wizard would add the missing ones.
{
  printf 'REGEDIT4\n\n'
  printf '[HKEY_CURRENT_USER\\Software\\orbanel\\duvelin\\Settings]\n'
  printf '"Data"="%s/"\n' "$data"
  printf '"UserName"="anna@firma.example"\n'
} >"$config/duvelin/HKEY_CURRENT_USER.reg"
chmod 600 "$config/duvelin/HKEY_CURRENT_USER.reg"

# Every file under a folder with its bytes, and every folder, as one listing.
snapshot() {
  (cd "$1" && find . -printf '%y %m %p\n' | sort && find . -type f -print0 | sort -z | xargs -0 -r sha256sum)
}
snapshot "$config" >"$work/config.before"
snapshot "$data" >"$work/data.before"

XDG_CONFIG_HOME=$config HOME=$work QT_QPA_PLATFORM=offscreen "$render" "$work/windows" >"$work/render.log" 2>&1 ||
  { cat "$work/render.log"; echo "FAIL: duvelin-render failed"; exit 1; }

failures=0
for part in config data; do
  folder=$config
  [ "$part" = data ] && folder=$data
  snapshot "$folder" >"$work/$part.after"
  if ! cmp -s "$work/$part.before" "$work/$part.after"; then
    echo "FAIL: the $part folder was changed:"
    diff "$work/$part.before" "$work/$part.after" || true
    failures=$((failures + 1))
  fi
done
for window in MainForm DataUpload DBSync IncrediMailSync; do
  [ -s "$work/windows/$window.png" ] || { echo "FAIL: $window.png was not drawn"; failures=$((failures + 1)); }
done
[ "$failures" -eq 0 ] || exit 1
echo "Settings file and data folder unchanged; windows drawn."
