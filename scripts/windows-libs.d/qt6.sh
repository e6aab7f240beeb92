# shellcheck shell=bash disable=SC2154 # work, triple, toolchain, jobs: set by scripts/windows-libs
# Qt 6 base, static, with Widgets only.
# A recipe of scripts/windows-libs (which says what the recipe line means).
recipe qt6 qt6-base qt6-base-dev build_qt qt6

build_qt() { # $1 source, $2 prefix
  # Static, release, optimised for size (-Os, which also compiles faster than -O2/-O3), and only what
  # the program's windows use: Core, Gui and Widgets; PNG, ICO and BMP; none of the widgets, dialogs and
  # text formats it never shows. Kept because Qt's own code needs them: QPicture (QLabel), the main
  # window with its tool and menu bars (compatibility functions), the input dialog (the Windows style)
  # and Direct2D (only with it does Qt Gui build the DirectWrite font database the Windows plugin links).
  # The Debian tarball has no wintab sources, hence no tablet events. Progress is printed every minute.
  local unused=(
    network sql testlib printsupport concurrent xml tabletevent vulkan sessionmanager
    systemtrayicon gif jpeg movie imageformat_ppm imageformat_xbm pdf textodfwriter
    textmarkdownreader textmarkdownwriter syntaxhighlighter filedialog colordialog fontdialog fontcombobox
    errormessage wizard calendarwidget datetimeedit keysequenceedit lcdnumber dial splashscreen
    dockwidget toolbox mdiarea graphicsview undoview undocommand
    undostack undogroup columnview listwidget treewidget tablewidget)
  mkdir -p "$work/qt-build"
  say "configuring Qt (about a minute)"
  (cd "$work/qt-build" && "$1/configure" -prefix "$2" -release -optimize-size -static -static-runtime \
    -xplatform win32-g++ -qt-host-path /usr -nomake examples -nomake tests -no-dbus -no-opengl -no-icu \
    "${unused[@]/#/-no-feature-}" -qt-zlib -qt-pcre -qt-libpng -qt-harfbuzz -qt-freetype \
    -qt-doubleconversion -- -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake)
  say "building Qt (about 30 minutes on two cores)"
  local started=$SECONDS
  cmake --build "$work/qt-build" -j"$jobs" >"$work/qt-steps.log" 2>&1 &
  local pid=$!
  while kill -0 "$pid" 2>/dev/null; do
    for _ in $(seq 60); do kill -0 "$pid" 2>/dev/null && sleep 1; done
    local step
    step=$(grep -o '^\[[0-9]*/[0-9]*\]' "$work/qt-steps.log" | tail -n1 || true)
    kill -0 "$pid" 2>/dev/null && say "Qt: ${step:-starting} after $(elapsed $((SECONDS - started)))"
  done
  cat "$work/qt-steps.log"
  wait "$pid"
  cmake --install "$work/qt-build"
}
