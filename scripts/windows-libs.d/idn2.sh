# shellcheck shell=bash disable=SC2154 # work, triple, toolchain, jobs: set by scripts/windows-libs
# libidn2 with its bundled libunistring.
# A recipe of scripts/windows-libs (which says what the recipe line means).
recipe idn2 libidn2 libidn2-dev build_idn2 idn2

build_idn2() { # $1 source, $2 prefix
  # The same IDNA rules (UTS #46) as the Linux program's libidn2; libunistring comes bundled. The
  # set of libraries gets a pkg-config file that names the cached folder (scripts/windows-libs).
  mkdir -p "$work/idn2-build"
  (cd "$work/idn2-build" && "$1/configure" --host="$triple" --prefix="$2" --enable-static \
    --disable-shared --with-included-libunistring --disable-doc --disable-nls --disable-valgrind-tests \
    CC="$triple-gcc-posix" AR="$triple-ar" RANLIB="$triple-ranlib" &&
    make -j"$jobs" && make install)
}
