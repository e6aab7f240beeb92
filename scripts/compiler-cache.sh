# Sourced by the build scripts (with $root set): compile through ccache where it is installed, so that
# a build of sources that did not change -- in another clone of the project too, as CI makes one --
# takes its objects from the cache. Paths below the project root are hashed relative to it and the
# build folder is not hashed, so clones in other folders share objects (their debug information then
# names the folder of the build that made them). Sets compiler_cache to the CMake options that say so.
# shellcheck shell=bash disable=SC2154,SC2034 # root comes from the sourcing script, which uses compiler_cache
compiler_cache=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=true
  compiler_cache=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
