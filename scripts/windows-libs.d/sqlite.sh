# shellcheck shell=bash disable=SC2154 # work, triple, toolchain, jobs: set by scripts/windows-libs
# SQLite, one static library compiled from the amalgamation.
# A recipe of scripts/windows-libs (which says what the recipe line means).
recipe sqlite sqlite3 libsqlite3-dev build_sqlite sqlite

build_sqlite() { # $1 source, $2 prefix
  # The amalgamation is generated on the host (it needs tclsh), then compiled once.
  mkdir -p "$work/sqlite-build" "$2/include" "$2/lib"
  (cd "$work/sqlite-build" && "$1/configure" --disable-tcl && make -j"$jobs" sqlite3.c)
  "$triple-gcc-posix" -O2 -DSQLITE_THREADSAFE=1 -DSQLITE_OMIT_LOAD_EXTENSION -c \
    "$work/sqlite-build/sqlite3.c" -o "$work/sqlite-build/sqlite3.o"
  "$triple-ar" rcs "$2/lib/libsqlite3.a" "$work/sqlite-build/sqlite3.o"
  cp "$work/sqlite-build/sqlite3.h" "$2/include/"
}
