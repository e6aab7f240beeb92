# shellcheck shell=bash
# Shell functions shared by the end-to-end test and scripts/run: a settings file, an ODBC data source
# "duvelin" over a SQLite file, and a private network namespace in which the portal host of the user
# name resolves to a test portal on 127.0.0.1:80. Sourced by bash scripts; defines functions only.

# The stored form of a password: each byte XOR the matching byte of Scramble(user name, key), the
# scrambled user name repeated as needed; written as hex(1) bytes with the terminating 00, which the
# settings file reads for any bytes. Fails when a byte would scramble to NUL, which a string value
# cannot hold.
duvelin_password_value() {
  local password=$1 user=$2 key=$3
  local -a pw us ky out=()
  read -r -a pw <<<"$(printf '%s' "$password" | od -An -v -tu1 | tr '\n' ' ')"
  read -r -a us <<<"$(printf '%s' "$user" | od -An -v -tu1 | tr '\n' ' ')"
  read -r -a ky <<<"$(printf '%s' "$key" | od -An -v -tu1 | tr '\n' ' ')"
  local i j byte
  for i in "${!pw[@]}"; do
    j=$((i % ${#us[@]}))
    byte=$((pw[i] ^ us[j] ^ ky[j % ${#ky[@]}]))
    if [ "$byte" -eq 0 ]; then
      echo "the password scrambles to a NUL byte at position $i with this key; choose another" >&2
      return 1
    fi
    out+=("$(printf '%02x' "$byte")")
  done
  out+=(00)
  local IFS=,
  printf 'hex(1):%s' "${out[*]}"
}

# The credential key the build at $1 was configured with.
duvelin_build_key() {
  sed -n 's/^DUVELIN_CREDENTIAL_KEY:[A-Z]*=//p' "$1/CMakeCache.txt"
}

# A text as a quoted string of the settings file: backslash and double quote escaped.
duvelin_reg_quote() {
  local text=${1//\\/\\\\}
  printf '"%s"' "${text//\"/\\\"}"
}

# duvelin_settings_file <file> <data folder with trailing /> <user> <password> <statement file> <key>
duvelin_settings_file() {
  local file=$1 data=$2 user=$3 password=$4 statements=$5 key=$6 stored
  stored=$(duvelin_password_value "$password" "$user" "$key") || return 1
  mkdir -p "$(dirname "$file")"
  {
    printf 'REGEDIT4\n\n'
    printf '[HKEY_CURRENT_USER\\Software\\orbanel\\duvelin\\Settings]\n'
    printf '"Data"=%s\n' "$(duvelin_reg_quote "$data")"
    printf '"UserName"=%s\n' "$(duvelin_reg_quote "$user")"
    printf '"Password"=%s\n' "$stored"
    printf '"SQLStatements"=%s\n' "$(duvelin_reg_quote "$statements")"
  } >"$file"
  chmod 600 "$file"
}

# duvelin_odbc_setup <folder> <SQLite file>: the data source "duvelin" over that file, for this shell
# and what it starts: ODBCSYSINI and ODBCINI point into the folder, so neither /etc/odbc.ini nor the
# user's ~/.odbc.ini is read.
duvelin_odbc_setup() {
  local folder=$1 database=$2
  if ! grep -q '^\[SQLite3\]' /etc/odbcinst.ini 2>/dev/null; then
    echo "The SQLite ODBC driver \"SQLite3\" is not in /etc/odbcinst.ini (Debian package libsqliteodbc)." >&2
    return 1
  fi
  mkdir -p "$folder"
  cp /etc/odbcinst.ini "$folder/odbcinst.ini"
  # StepAPI=1: the driver hands rows over as it steps through them, instead of building the whole
  # result in memory first.
  printf '[duvelin]\nDriver=SQLite3\nDatabase=%s\nStepAPI=1\n' "$database" >"$folder/odbc.ini"
  export ODBCSYSINI=$folder ODBCINI=$folder/odbc.ini
}

# Prints the unshare command line that gives this user a private network and mount namespace:
# plainly as root, or through a user namespace where the kernel allows that. Fails when neither works.
duvelin_namespace_command() {
  if unshare --net --mount true 2>/dev/null; then
    echo "unshare --net --mount"
  elif unshare --user --map-root-user --net --mount true 2>/dev/null; then
    echo "unshare --user --map-root-user --net --mount"
  else
    return 1
  fi
}

# Inside the namespace: loopback up, and www.<domain> resolving to 127.0.0.1 through a hosts file
# bind-mounted over /etc/hosts (seen only in this mount namespace).
duvelin_isolate_host() {
  local host=$1 hosts_file=$2
  ip link set lo up
  printf '127.0.0.1\tlocalhost\n127.0.0.1\t%s\n' "$host" >"$hosts_file"
  mount --bind "$hosts_file" /etc/hosts
}

# duvelin_start_portal <portal binary> <record folder> <reply> [serve options]...: starts the test
# portal on 127.0.0.1:80 in the background, sets PORTAL_PID and returns once it listens.
duvelin_start_portal() {
  local portal=$1 record=$2 reply=$3 ready
  mkdir -p "$record"
  ready=$record/../portal-ready.$BASHPID.$RANDOM
  "$portal" serve --record "$record" --ready "$ready" --reply "$reply" "${@:4}" &
  PORTAL_PID=$!
  for _ in $(seq 200); do
    if [ -f "$ready" ]; then
      rm -f "$ready"
      return 0
    fi
    kill -0 "$PORTAL_PID" 2>/dev/null || break
    sleep 0.05
  done
  echo "The test portal did not start listening." >&2
  return 1
}

duvelin_stop_portal() {
  if [ -n "${PORTAL_PID:-}" ]; then
    kill "$PORTAL_PID" 2>/dev/null || true
    wait "$PORTAL_PID" 2>/dev/null || true
    PORTAL_PID=
  fi
}

# duvelin_expected_request <test portal binary> <user> <password> <export file> <output>: the bytes
# the portal must get for the upload of that export file, built from the rules with the test portal's
# own encoder (which shares no code with the program).
duvelin_expected_request() {
  local portal=$1 user=$2 password=$3 file=$4 output=$5 body
  body=$output.body
  {
    printf 'AUTH_USER=%s' "$(printf '%s' "$user" | "$portal" encode)"
    printf '&AUTH_PW=%s' "$(printf '%s' "$password" | "$portal" encode)"
    printf '&filename=+%s' "$(printf '%s' "$file" | "$portal" encode)"
    printf '&content='
    "$portal" content "$file" | "$portal" encode
  } >"$body"
  {
    printf 'POST /tivra/duvelin/index.php HTTP/1.1\r\n'
    printf 'Host: www.%s\r\n' "${user#*@}"
    printf 'Content-Length: %d\r\n' "$(wc -c <"$body")"
    printf 'Content-Type: application/x-www-form-urlencoded\r\n\r\n'
    cat "$body"
  } >"$output"
  rm -f "$body"
}
