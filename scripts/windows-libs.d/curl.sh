# shellcheck shell=bash disable=SC2154 # work, triple, toolchain, jobs: set by scripts/windows-libs
# libcurl for HTTP only.
# A recipe of scripts/windows-libs (which says what the recipe line means).
recipe curl curl libcurl4-openssl-dev build_curl curl

build_curl() { # $1 source, $2 prefix
  # HTTP only, no TLS, no compression, no IDN (host names reach it in their ASCII form), static. With
  # SSPI, so that a proxy that asks for a login gets the logged-on user's (NTLM or Negotiate): curl's
  # own switch for it (CURL_WINDOWS_SSPI) is tied to Schannel, i.e. TLS, so the setting it makes is
  # given directly. secur32.dll is loaded when first needed, not imported.
  cmake -S "$1" -B "$work/curl-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$2" -DUSE_WINDOWS_SSPI=ON \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DHTTP_ONLY=ON -DCURL_ENABLE_SSL=OFF \
    -DCURL_USE_LIBPSL=OFF -DUSE_LIBIDN2=OFF -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF \
    -DCURL_USE_LIBSSH2=OFF -DENABLE_MANUAL=OFF -DCURL_DISABLE_LDAP=ON
  cmake --build "$work/curl-build" -j"$jobs"
  cmake --install "$work/curl-build"
}
