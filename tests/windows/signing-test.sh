#!/usr/bin/env bash
# The signed setup program: makes a throw-away code-signing certificate for this run (openssl), builds
# the setup with it (scripts/build-setup with DUVELIN_SIGN_PKCS12, DUVELIN_SIGN_PASSWORD_FILE and
# DUVELIN_SIGN_TIMESTAMP, a time-stamp server of the test's own) and checks every Authenticode signature
# and its time stamp against those certificates with osslsigncode: the setup program's and those of the
# programs inside it (duvelin.exe, duvelin-odbc32.exe, duvelin-benutzer.exe and uninstall.exe, as 7-Zip
# extracts them from the setup). A byte changed after signing, a certificate other than the signer's, a
# wrong password and a time-stamp server that does not answer must each fail; without a certificate the
# setup is built unsigned. Windows checks the same signatures; Wine checks none, so nothing here needs
# Wine.
# Prints one PASS or FAIL line per check and fails when any check failed.
#
# Usage: tests/windows/signing-test.sh <duvelin.exe> <duvelin-odbc32.exe>
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=SCRIPTDIR/../lib/testlib.sh
source "$root/tests/lib/testlib.sh"

[ $# -eq 2 ] || { echo "usage: $0 <duvelin.exe> <duvelin-odbc32.exe>" >&2; exit 2; }
exe=$1 helper=$2
for file in "$exe" "$helper"; do
  [ -f "$file" ] || { echo "signing test: no such file: $file" >&2; exit 1; }
done
for tool in openssl osslsigncode 7z makensis sha256sum python3; do
  command -v "$tool" >/dev/null || { echo "signing test: $tool is missing" >&2; exit 1; }
done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/duvelin-signing.XXXXXX")
server=""
stop_server() { [ -z "$server" ] || { kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; }; }
at_exit rm -rf "$tmp"
at_exit stop_server
started=$SECONDS

# make_certificate <folder>: a self-signed code-signing certificate cert.pem, and cert.p12 with its key
# under a random password in the file password.
make_certificate() {
  local dir=$1
  mkdir -p "$dir"
  openssl rand -hex 16 >"$dir/password"
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Duvelin Test $RANDOM/O=Test" \
    -addext "extendedKeyUsage=codeSigning" -addext "keyUsage=critical,digitalSignature" \
    -addext "basicConstraints=critical,CA:FALSE" -keyout "$dir/key.pem" -out "$dir/cert.pem" 2>/dev/null
  openssl pkcs12 -export -inkey "$dir/key.pem" -in "$dir/cert.pem" -out "$dir/cert.p12" \
    -passout "file:$dir/password"
  rm -f "$dir/key.pem"
}
make_certificate "$tmp/cert"
make_certificate "$tmp/other"

# The time-stamp server: openssl ts with a self-signed time-stamping certificate, behind
# time-stamp-server.py on a free loopback port.
mkdir "$tmp/tsa"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Duvelin Test TSA/O=Test" \
  -addext "extendedKeyUsage=critical,timeStamping" -addext "keyUsage=critical,digitalSignature" \
  -addext "basicConstraints=critical,CA:FALSE" -keyout "$tmp/tsa/key.pem" -out "$tmp/tsa/cert.pem" 2>/dev/null
cat >"$tmp/tsa/openssl.cnf" <<EOF
[ tsa ]
default_tsa = test_tsa
[ test_tsa ]
serial = $tmp/tsa/serial
crypto_device = builtin
signer_cert = $tmp/tsa/cert.pem
signer_key = $tmp/tsa/key.pem
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha1, sha256, sha384, sha512
accuracy = secs:1
ordering = yes
tsa_name = no
ess_cert_id_chain = no
ess_cert_id_alg = sha256
EOF
echo 01 >"$tmp/tsa/serial"
python3 "$root/tests/windows/time-stamp-server.py" "$tmp/tsa/openssl.cnf" "$tmp/tsa/port" &
server=$!
wait_for 10 test -f "$tmp/tsa/port" || true
[ -f "$tmp/tsa/port" ] || { echo "signing test: the time-stamp server did not start" >&2; exit 1; }
time_stamps=http://127.0.0.1:$(cat "$tmp/tsa/port")/

# verified <file> <certificate>: osslsigncode finds a signature on the file whose digest matches its
# contents, whose signer chains to the certificate, and with a time stamp of the test's server.
# (osslsigncode's exit status does not tell a time stamp it could not verify.)
verified() {
  if ! osslsigncode verify -CAfile "$2" -TSA-CAfile "$tmp/tsa/cert.pem" -in "$1" >"$tmp/verify.log" 2>&1; then
    sed 's/^/  /' "$tmp/verify.log" | grep -i -E 'fail|mismatch|error|no signature' | head -n 5
    return 1
  fi
  grep -q -x 'Timestamp Server Signature verification: ok' "$tmp/verify.log" ||
    { echo "  no verified time stamp:"; grep -i timestamp "$tmp/verify.log" | sed 's/^/  /'; return 1; }
}
not_verified() { # not_verified <file> <certificate> <what the log must say>
  if osslsigncode verify -CAfile "$2" -in "$1" >"$tmp/verify.log" 2>&1; then
    echo "  $1 verified"
    return 1
  fi
  grep -q -F "$3" "$tmp/verify.log" || { echo "  no \"$3\" in:"; sed 's/^/  /' "$tmp/verify.log" | tail -n 8; return 1; }
}
# flipped <file> <copy>: the copy with one byte in the middle of the signed contents changed.
flipped() {
  local size offset byte
  cp "$1" "$2"
  size=$(stat -c %s "$1")
  offset=$((size / 2))
  byte=$(od -An -tu1 -j "$offset" -N1 "$1" | tr -d ' ')
  printf '%b' "\\0$(printf '%03o' $(((byte + 1) % 256)))" | dd of="$2" bs=1 seek="$offset" conv=notrunc status=none
}

exe_sha=$(sha256sum <"$exe") helper_sha=$(sha256sum <"$helper")
export DUVELIN_SIGN_PKCS12=$tmp/cert/cert.p12 DUVELIN_SIGN_PASSWORD_FILE=$tmp/cert/password \
  DUVELIN_SIGN_TIMESTAMP=$time_stamps
status=0
"$root/scripts/build-setup" "$exe" "$helper" "$tmp/setup" >"$tmp/build.out" 2>"$tmp/build.err" || status=$?
setup=$(tail -n1 "$tmp/build.out")
if [ "$status" -ne 0 ] || [ ! -f "$setup" ]; then
  sed 's/^/  /' "$tmp/build.err" | tail -n 20
  echo "FAIL: build-setup with a certificate (exit status $status, printed \"$setup\")"
  exit 1
fi
pass "build-setup with a certificate"
check "the given duvelin.exe is left as built" [ "$(sha256sum <"$exe")" = "$exe_sha" ]
check "the given duvelin-odbc32.exe is left as built" [ "$(sha256sum <"$helper")" = "$helper_sha" ]
echo "signed setup built in $((SECONDS - started)) s"
# One time stamp for each of the five signatures.
check "five time stamps asked for" [ "$(grep -c -x reply "$tmp/tsa/port.log")" -eq 5 ]

check "the setup program's signature verifies" verified "$setup" "$tmp/cert/cert.pem"
mkdir "$tmp/inside"
7z x -o"$tmp/inside" "$setup" >"$tmp/7z.log" 2>&1 || { cat "$tmp/7z.log"; fail "7z extracts the setup program"; }
for name in duvelin.exe duvelin-odbc32.exe duvelin-benutzer.exe uninstall.exe; do
  if [ -f "$tmp/inside/$name" ]; then
    check "$name in the setup: signature verifies" verified "$tmp/inside/$name" "$tmp/cert/cert.pem"
  else
    # 7-Zip rebuilds uninstall.exe from the setup's data; it cannot when a signed setup carries an
    # unsigned uninstaller, and names it uninstall.exe.nsis.
    fail "$name is in the setup program (7z extracted: $(cd "$tmp/inside" && echo *))"
  fi
done

# Verification that would pass anything proves nothing: another certificate, and a changed byte.
check "the setup program does not verify against another certificate" \
  not_verified "$setup" "$tmp/other/cert.pem" "Signature verification: failed"
flipped "$setup" "$tmp/setup-changed.exe"
check "the setup program with one byte changed fails" \
  not_verified "$tmp/setup-changed.exe" "$tmp/cert/cert.pem" "MISMATCH"
if [ -f "$tmp/inside/duvelin.exe" ]; then
  flipped "$tmp/inside/duvelin.exe" "$tmp/duvelin-changed.exe"
  check "duvelin.exe with one byte changed fails" \
    not_verified "$tmp/duvelin-changed.exe" "$tmp/cert/cert.pem" "MISMATCH"
fi

# A certificate that cannot be used fails the build, and leaves no setup program behind.
unset DUVELIN_SIGN_TIMESTAMP
# build_fails <what> <message>: build-setup (with the environment of the caller) fails with the message.
build_fails() {
  local out=$tmp/failed-$RANDOM status=0
  "$root/scripts/build-setup" "$exe" "$helper" "$out" >"$tmp/build.out" 2>"$tmp/build.err" || status=$?
  check "$1: build-setup fails" [ "$status" -ne 0 ]
  check "$1: it says \"$2\"" grep -q -F "$2" "$tmp/build.err"
  check "$1: no setup program" [ -z "$(find "$out" -name '*.exe' 2>/dev/null)" ]
}
printf 'not the password\n' >"$tmp/wrong-password"
DUVELIN_SIGN_PASSWORD_FILE=$tmp/wrong-password build_fails "a wrong password" "signing failed: duvelin.exe"
DUVELIN_SIGN_PKCS12=$tmp/cert/missing.p12 build_fails "a missing certificate" \
  "cannot read the signing file $tmp/cert/missing.p12"
# Port 9 (discard) on the loopback: nothing answers there.
DUVELIN_SIGN_TIMESTAMP=http://127.0.0.1:9/ build_fails "a time-stamp server that does not answer" \
  "time stamp from http://127.0.0.1:9/"
DUVELIN_SIGN_PKCS12="" build_fails "a password without a certificate" "DUVELIN_SIGN_PKCS12 (the certificate) is not"

# Without a certificate: built unsigned, as it says, with the files given packed as they are. Small
# stand-ins for the two programs keep this build short (NSIS packs any file).
unset DUVELIN_SIGN_PKCS12 DUVELIN_SIGN_PASSWORD_FILE DUVELIN_SIGN_TIMESTAMP
printf 'stand-in of duvelin.exe\n' >"$tmp/standin.exe"
printf 'stand-in of duvelin-odbc32.exe\n' >"$tmp/standin-odbc32.exe"
status=0
"$root/scripts/build-setup" "$tmp/standin.exe" "$tmp/standin-odbc32.exe" "$tmp/unsigned" \
  >"$tmp/build.out" 2>"$tmp/build.err" || status=$?
unsigned=$(tail -n1 "$tmp/build.out")
check "without a certificate: build-setup ends with 0 (got $status)" [ "$status" -eq 0 ]
check "without a certificate: it says so" \
  grep -q -x -F "build-setup: no certificate given (DUVELIN_SIGN_PKCS12): the setup and its programs are unsigned" \
  "$tmp/build.err"
if [ -f "$unsigned" ]; then
  check "without a certificate: the setup program has no signature" \
    not_verified "$unsigned" "$tmp/cert/cert.pem" "No signature found"
  mkdir "$tmp/unsigned-inside"
  7z x -o"$tmp/unsigned-inside" "$unsigned" >"$tmp/7z.log" 2>&1 || cat "$tmp/7z.log"
  check "without a certificate: duvelin.exe packed as given" cmp "$tmp/standin.exe" "$tmp/unsigned-inside/duvelin.exe"
  check "without a certificate: duvelin-odbc32.exe packed as given" \
    cmp "$tmp/standin-odbc32.exe" "$tmp/unsigned-inside/duvelin-odbc32.exe"
else
  fail "without a certificate: a setup program"
fi

echo "signing test: $((SECONDS - started)) s"
if [ "$failures" -gt 0 ]; then
  echo "signing test: $failures checks failed"
  exit 1
fi
echo "signing test: all checks passed"
