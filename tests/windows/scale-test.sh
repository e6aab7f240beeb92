#!/usr/bin/env bash
# The wizard under Windows' display scaling, on the screens its users have: at 96, 120 and 144 DPI on
# screens of 1366 x 768 and 1920 x 1080 the Windows program starts under Wine, and a probe
# (window-rects.c) reads where its window lies, in device pixels. Each time the window with its frame
# lies on the work area of its screen and keeps the layout's proportions; its client area is the
# layout's 831 x 684 times the scale where that fits with the frame, and otherwise fills the work area's
# height or width up to a few pixels.
#
#
# Then the window test program (tests/gui/WindowScaleTest.cpp) draws every window with Windows' own
# platform and style at 96, 120, 144, 168 and 192 DPI (100 to 200 %) on a screen large enough for
# them: each control lies inside its window and every frame shows its four edges on the screen. Its
# pictures of the wizard at 125 % and 150 % go to the screenshot folder.
#
# Usage: scale-test.sh <duvelin.exe> <window_scale_test.exe> <screenshot folder>
# Needs Xvfb and the mingw C compiler; runs in a Wine prefix and on X displays of its own (a prefix's
# desktop process keeps the display it started on). Exits non-zero when a check fails.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=SCRIPTDIR/../lib/testlib.sh
source "$here/../lib/testlib.sh"
export PATH="$here/loader:$PATH"
exe=$(realpath "$1")
scale_test=$(realpath "$2")
screenshots=$3

work=$(mktemp -d "${TMPDIR:-/tmp}/duvelin-scale.XXXXXX")
export WINEPREFIX=$work/prefix WINEARCH=win64 WINEDEBUG=-all HOME=$work/home
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe,winedbg.exe=d"
unset WAYLAND_DISPLAY
xvfb=
stop_display() {
  [ -z "$xvfb" ] || { kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; }
  xvfb=
}
stop_wine() {
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
}
at_exit rm -rf "$work"
at_exit stop_display
at_exit stop_wine
mkdir -p "$WINEPREFIX" "$HOME" "$work/data"
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

x86_64-w64-mingw32-gcc -O2 -o "$work/window-rects.exe" "$here/window-rects.c"

start_display() { # <width>x<height>
  stop_display
  rm -f "$work/display"
  Xvfb -displayfd 5 -screen 0 "$1x24" -nolisten tcp 5>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb=$!
  wait_for 10 test -s "$work/display" || { cat "$work/xvfb.log"; echo "Xvfb did not start"; exit 1; }
  DISPLAY=:$(head -n1 "$work/display")
  export DISPLAY
}

# The prefix: the program's data folder in its settings (nothing else is needed to show the window),
# and the sans-serif face for "MS Shell Dlg" as on Windows.
shown=1366x768
start_display "$shown"
wineboot -i </dev/null >"$work/wineboot.log" 2>&1 || { cat "$work/wineboot.log"; echo "wineboot failed"; exit 1; }
data=$(windows_path "$work/data")
cat >"$work/prefix.reg" <<REG
REGEDIT4

[HKEY_CURRENT_USER\\Software\\orbanel\\duvelin\\Settings]
"Data"="${data//\\/\\\\}\\\\"

[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes]
"MS Shell Dlg"="Liberation Sans"
"MS Shell Dlg 2"="Liberation Sans"
"Tahoma"="Liberation Sans"
REG
wine regedit /S "$(windows_path "$work/prefix.reg")" </dev/null >/dev/null 2>&1

for screen in 1366x768 1920x1080; do
  for dpi in 96 120 144; do
    name="$screen at $dpi DPI"
    # A new display for a new screen size, with the prefix's processes ended on the old one.
    if [ "$screen" != "$shown" ]; then
      wineserver -k >/dev/null 2>&1 || true
      wineserver -w >/dev/null 2>&1 || true
      start_display "$screen"
      shown=$screen
    fi
    # Wine reads the DPI when a process starts, the desktop process among them.
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f </dev/null >/dev/null 2>&1
    wineserver -k >/dev/null 2>&1 || true
    wineserver -w >/dev/null 2>&1 || true
    timeout --kill-after=5 300 wine "$exe" </dev/null >"$work/duvelin.log" 2>&1 &
    program=$!
    status=0
    timeout --kill-after=5 250 wine "$work/window-rects.exe" 240 </dev/null >"$work/rects" 2>&1 || status=$?
    program_status=0
    wait "$program" || program_status=$?
    sed -i 's/\r$//' "$work/rects" "$work/duvelin.log"
    if [ "$status" -ne 0 ]; then
      fail "$name: the probe ended with $status"
      cat "$work/rects" "$work/duvelin.log"
      continue
    fi
    [ "$program_status" -eq 0 ] || { fail "$name: closing the window ended the program with $program_status"; cat "$work/duvelin.log"; }
    # The verdict, from the probe's lines "dpi d", "work l t r b", "frame l t r b", "client l t r b".
    verdict=$(awk -v expected_dpi="$dpi" '
      { v[$1, 1] = $2; v[$1, 2] = $3; v[$1, 3] = $4; v[$1, 4] = $5 }
      END {
        wl = v["work", 1]; wt = v["work", 2]; wr = v["work", 3]; wb = v["work", 4]
        fl = v["frame", 1]; ft = v["frame", 2]; fr = v["frame", 3]; fb = v["frame", 4]
        cw = v["client", 3] - v["client", 1]; ch = v["client", 4] - v["client", 2]
        printf "work %d,%d-%d,%d, frame %d,%d-%d,%d, client %dx%d: ", wl, wt, wr, wb, fl, ft, fr, fb, cw, ch
        if (v["dpi", 1] != expected_dpi) { print "the window has " v["dpi", 1] " DPI"; exit }
        if (fl < wl || ft < wt || fr > wr || fb > wb) { print "the window lies outside the work area"; exit }
        scale = expected_dpi / 96
        fullw = int(831 * scale + 0.5); fullh = int(684 * scale + 0.5)
        framew = (fr - fl) - cw; frameh = (fb - ft) - ch
        if (fullw + framew <= wr - wl && fullh + frameh <= wb - wt) {
          # It fits at the display scale: nothing is made smaller.
          if (cw < fullw - 1 || cw > fullw + 1 || ch < fullh - 1 || ch > fullh + 1) {
            print "the client area is not " fullw "x" fullh; exit
          }
        } else {
          if (cw >= fullw || ch >= fullh) { print "the client area is not made smaller"; exit }
          ratio = (cw / ch) / (831 / 684)
          if (ratio < 0.99 || ratio > 1.01) { print "the layout lost its proportions"; exit }
          # Just enough: the frame fills the work area but for a few pixels (the border the program
          # allows for a sizing frame, and the rounding to the next thousandth of the scale).
          slack = int(16 * scale)
          if (fb - ft < wb - wt - slack && fr - fl < wr - wl - slack) { print "the window was made smaller than it needs"; exit }
        }
        print "ok"
      }' "$work/rects")
    echo "$name: $verdict"
    [ "${verdict##*: }" = ok ] || fail "$name"
  done
done

# Every window at 100 to 200 %, on a screen that holds the wizard at 200 %. Qt's variables reach a
# Windows program only with Wine's prefix WINE (Wine passes no QT_* variable on).
wineserver -k >/dev/null 2>&1 || true
wineserver -w >/dev/null 2>&1 || true
start_display 2560x1600
mkdir -p "$work/pictures"
for dpi in 96 120 144 168 192; do
  percent=$((dpi * 100 / 96))
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f </dev/null >/dev/null 2>&1
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  status=0
  DUVELIN_TEST_SCALE=$percent DUVELIN_SCALE_PICTURES=$(windows_path "$work/pictures") WINEQT_QPA_PLATFORM=windows \
    timeout --kill-after=5 120 wine "$scale_test" </dev/null >"$work/windows-$percent.log" 2>&1 || status=$?
  sed -i 's/\r$//' "$work/windows-$percent.log"
  if [ "$status" -eq 0 ] && grep -q '^\[  PASSED  \] 1 test' "$work/windows-$percent.log"; then
    echo "windows at $percent %: every control inside its window, every frame edge drawn"
  else
    fail "windows at $percent %: the window test ended with $status"
    tail -n 60 "$work/windows-$percent.log"
  fi
done
mkdir -p "$screenshots"
for percent in 125 150; do
  cp "$work/pictures/MainForm-$percent.png" "$screenshots/windows-wizard-$percent.png" ||
    fail "no picture of the wizard at $percent %"
done

if [ "$failures" -gt 0 ]; then
  echo "scale test: $failures failed"
  exit 1
fi
echo "scale test: the window lies on the work area at every scale, and every window is drawn whole"
