# shellcheck shell=bash
# Shell functions shared by the end-to-end and fault tests, the Windows end-to-end run, the tests that
# need a namespace of their own, and scripts/run: a settings file, an ODBC data source "duvelin" over a
# SQLite file, private namespaces, a test portal on 127.0.0.1:80 for the portal host of the user name,
# and the bytes it must receive. Sourced by bash scripts; defines functions and the statements of the
# end-to-end database only.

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

# A path of this machine as Wine's programs name it: on drive Z:, with backslashes.
duvelin_windows_path() {
  printf 'Z:%s' "${1//\//\\}"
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

# duvelin_namespace_command [unshare options]...: prints the unshare command line that gives this user
# private namespaces of those kinds (a network and a mount namespace when none are named): plainly as
# root, or through a user namespace where the kernel allows that. Fails when neither works.
duvelin_namespace_command() {
  local -a kinds=("$@")
  [ ${#kinds[@]} -gt 0 ] || kinds=(--net --mount)
  if unshare "${kinds[@]}" true 2>/dev/null; then
    echo "unshare ${kinds[*]}"
  elif unshare --user --map-root-user "${kinds[@]}" true 2>/dev/null; then
    echo "unshare --user --map-root-user ${kinds[*]}"
  else
    return 1
  fi
}

# duvelin_inside_namespace "<unshare options>" <script> [arguments]...: called by a test script first
# thing, with its own path and arguments. The first time, it starts the script anew inside private
# namespaces of those kinds and ends with its status, or exits 77 (skipped) where none can be made;
# inside them it returns. A network namespace also needs the ip tool, to bring loopback up.
duvelin_inside_namespace() {
  local options=$1 script=$2 namespace
  [ "${DUVELIN_INSIDE_NAMESPACE_OF:-}" != "$script" ] || return 0
  # shellcheck disable=SC2086 # the options are several words
  if ! namespace=$(duvelin_namespace_command $options); then
    echo "SKIP: no private namespace ($options) can be made here (needs root, or unprivileged user namespaces)."
    exit 77
  fi
  if [[ " $options " == *" --net "* ]] && ! command -v ip >/dev/null; then
    echo "The ip tool is missing (Debian package iproute2)." >&2
    exit 1
  fi
  export DUVELIN_INSIDE_NAMESPACE_OF=$script
  # shellcheck disable=SC2086 # the command is several words
  exec $namespace bash "$script" "${@:3}"
}

# duvelin_test_environment <folder>: the environment the program runs in under the tests: home,
# runtime and state folders inside that folder, Qt's offscreen platform, the C locale with UTF-8, and
# no display, language or proxy of the user who runs the tests.
duvelin_test_environment() {
  local folder=$1
  mkdir -p "$folder/home"
  mkdir -m 700 "$folder/runtime"
  export HOME=$folder/home XDG_RUNTIME_DIR=$folder/runtime XDG_STATE_HOME=$folder/state
  export QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8
  unset LANGUAGE DISPLAY WAYLAND_DISPLAY http_proxy HTTP_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY
}

# duvelin_e2e_user: the user of the end-to-end runs and the portal's answers to them: sets `domain`,
# `user` (a name at that domain, so the portal is www.<domain>), `password` (a space, "&", "=" and an
# umlaut, which the upload must encode), and `accepted` and `rejected`, the texts the portal answers.
# shellcheck disable=SC2034 # set for the scripts that source this file
duvelin_e2e_user() {
  domain=kunde-beispiel.example
  user="anna.berger@$domain"
  password='Geh eim&=1ä'
  accepted='OK! Daten gespeichert'
  rejected='Fehler: Anmeldung abgelehnt'
}

# The statements of the end-to-end database: every kind of value, a second table, and a statement
# without records.
# shellcheck disable=SC2034 # read by the scripts that source this file
duvelin_e2e_statements=(
  'SELECT Nr, Name, Ort, Notiz FROM Kunden ORDER BY Nr'
  'SELECT Nr, Bezeichnung, Preis, Bestand FROM Artikel ORDER BY Nr'
  'SELECT Nr, Name FROM Kunden WHERE Nr > 100'
)

# duvelin_e2e_database <SQLite file> <statement file>: the end-to-end database, whose values test the
# export rules on the way (TAB, CR LF, backslashes, NULL, an empty text, UTF-8, a negative number, a
# fraction), and the statement file of duvelin_e2e_statements with CR LF line ends, as an installer on
# Windows leaves them; the last line end adds no statement.
duvelin_e2e_database() {
  sqlite3 "$1" <<'SQL'
CREATE TABLE Kunden (Nr INTEGER PRIMARY KEY, Name TEXT, Ort TEXT, Notiz TEXT);
INSERT INTO Kunden VALUES (1, 'Müller GmbH', 'Köln', 'Tor 3' || char(9) || 'Rampe');
INSERT INTO Kunden VALUES (2, 'Schmidt & Söhne', 'C:\Kunden\Schmidt', NULL);
INSERT INTO Kunden VALUES (3, 'Weber', '', 'Zeile 1' || char(13, 10) || 'Zeile 2');
CREATE TABLE Artikel (Nr INTEGER PRIMARY KEY, Bezeichnung TEXT, Preis REAL, Bestand INTEGER);
INSERT INTO Artikel VALUES (10, 'Schraube M4', 12.5, -3);
INSERT INTO Artikel VALUES (11, 'Mutter 50% Rabatt', 0.25, 1200);
SQL
  printf '%s\r\n' "${duvelin_e2e_statements[@]}" >"$2"
}

# Inside the namespace: loopback up, and www.<domain> resolving to 127.0.0.1 through a hosts file
# bind-mounted over /etc/hosts (seen only in this mount namespace).
duvelin_isolate_host() {
  local host=$1 hosts_file=$2
  ip link set lo up
  printf '127.0.0.1\tlocalhost\n127.0.0.1\t%s\n' "$host" >"$hosts_file"
  mount --bind "$hosts_file" /etc/hosts
}

# duvelin_start_server <ready file> <command>...: starts a portal that writes the ready file once it
# listens, in the background; sets PORTAL_PID and returns once the file is there. Fails when the portal
# ends before, or has not written it within 10 s.
duvelin_start_server() {
  local ready=$1
  rm -f "$ready"
  "${@:2}" &
  PORTAL_PID=$!
  for _ in $(seq 200); do
    if [ -f "$ready" ]; then
      rm -f "$ready"
      return 0
    fi
    kill -0 "$PORTAL_PID" 2>/dev/null || break
    sleep 0.05
  done
  echo "The portal $(basename "$2") did not start listening." >&2
  return 1
}

# duvelin_start_portal <portal binary> <record folder> <reply> [serve options]...: starts the test
# portal on 127.0.0.1:80 in the background, sets PORTAL_PID and returns once it listens.
duvelin_start_portal() {
  local portal=$1 record=$2 reply=$3 ready
  mkdir -p "$record"
  ready=$record/../portal-ready.$BASHPID.$RANDOM
  duvelin_start_server "$ready" "$portal" serve --record "$record" --ready "$ready" --reply "$reply" "${@:4}"
}

duvelin_stop_portal() {
  if [ -n "${PORTAL_PID:-}" ]; then
    kill "$PORTAL_PID" 2>/dev/null || true
    wait "$PORTAL_PID" 2>/dev/null || true
    PORTAL_PID=
  fi
}

# duvelin_request_files <record folder>: the requests a portal stored there, in the order they came.
duvelin_request_files() {
  find "$1" -maxdepth 1 -name 'request-*.http' | sort
}

# duvelin_expected_post <user> <body file> <output>: the bytes of the POST to the portal of that user
# name that carries the body.
duvelin_expected_post() {
  local user=$1 body=$2 output=$3
  {
    printf 'POST /tivra/duvelin/index.php HTTP/1.1\r\n'
    printf 'Host: www.%s\r\n' "${user#*@}"
    printf 'Content-Length: %d\r\n' "$(wc -c <"$body")"
    printf 'Content-Type: application/x-www-form-urlencoded\r\n\r\n'
    cat "$body"
  } >"$output"
}

# duvelin_expected_request <test portal binary> <user> <password> <export file> <output> [bytes file]:
# the bytes the portal must get for the upload of that export file, built from the rules with the test
# portal's own encoder (which shares no code with the program). The file is named as the program names
# it; its bytes are read from the bytes file where that is another path (a Windows program's file,
# named by its Windows path).
duvelin_expected_request() {
  local portal=$1 user=$2 password=$3 file=$4 output=$5 bytes=${6:-$4} body
  body=$output.body
  {
    printf 'AUTH_USER=%s' "$(printf '%s' "$user" | "$portal" encode)"
    printf '&AUTH_PW=%s' "$(printf '%s' "$password" | "$portal" encode)"
    printf '&filename=+%s' "$(printf '%s' "$file" | "$portal" encode)"
    printf '&content='
    "$portal" content "$bytes" | "$portal" encode
  } >"$body"
  duvelin_expected_post "$user" "$body" "$output"
  rm -f "$body"
}

# duvelin_expected_logon <test portal binary> <user> <password> <output>: the bytes of the test logon.
duvelin_expected_logon() {
  local portal=$1 user=$2 password=$3 output=$4 body
  body=$output.body
  {
    printf 'AUTH_USER=%s' "$(printf '%s' "$user" | "$portal" encode)"
    printf '&AUTH_PW=%s&filename=+&content=TEST' "$(printf '%s' "$password" | "$portal" encode)"
  } >"$body"
  duvelin_expected_post "$user" "$body" "$output"
  rm -f "$body"
}

# duvelin_start_proxy <folder> <hosts file> <port> [config lines]: tinyproxy as an office's HTTP proxy on 127.0.0.1:<port>,
# in the background, forwarding without a Via header of its own. It runs in a mount namespace of its
# own with the hosts file bound over /etc/hosts, so it can resolve names the program cannot. Logs to
# <folder>/tinyproxy.log; sets PROXY_PID and returns once it listens. Further config lines (such as
# "BasicAuth user password") are added as given.
duvelin_start_proxy() {
  local folder=$1 hosts=$2 port=$3 extra=${4:-}
  command -v tinyproxy >/dev/null || { echo "tinyproxy is missing (Debian package tinyproxy-bin)." >&2; return 1; }
  printf 'Port %s\nListen 127.0.0.1\nTimeout 60\nMaxClients 20\nDisableViaHeader Yes\nLogLevel Info\n%s\n' \
    "$port" "$extra" >"$folder/tinyproxy.conf"
  unshare --mount bash -c 'mount --bind "$1" /etc/hosts && exec tinyproxy -d -c "$2"' proxy \
    "$hosts" "$folder/tinyproxy.conf" >"$folder/tinyproxy.log" 2>&1 &
  PROXY_PID=$!
  for _ in $(seq 200); do
    ss -ltn "sport = :$port" | grep -q LISTEN && return 0
    kill -0 "$PROXY_PID" 2>/dev/null || break
    sleep 0.05
  done
  echo "tinyproxy did not start listening:" >&2
  cat "$folder/tinyproxy.log" >&2
  return 1
}

duvelin_stop_proxy() {
  if [ -n "${PROXY_PID:-}" ]; then
    kill "$PROXY_PID" 2>/dev/null || true
    wait "$PROXY_PID" 2>/dev/null || true
    PROXY_PID=
  fi
}

# duvelin_via_tinyproxy <request file> <output>: the request as tinyproxy forwards it: its own line
# "Connection: close" after the request line and Host, every other byte unchanged.
duvelin_via_tinyproxy() {
  {
    head -n 2 "$1"
    printf 'Connection: close\r\n'
    tail -n +3 "$1"
  } >"$2"
}
