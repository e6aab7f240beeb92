#!/usr/bin/env bash
# The checks of scripts/check-linux-binary, each seen failing on a small program built without one of
# the hardening flags, and passing on one built with all of them. Skips (77) without gcc or readelf.
# Usage: linux-binary-check.sh <scripts/check-linux-binary>
set -euo pipefail
checker=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
for tool in python3 gcc readelf; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is missing"; exit 77; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/duvelin-elf-check.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# A local array (for the stack protector) and a call the C library checks under _FORTIFY_SOURCE.
cat >main.c <<'C'
#include <stdio.h>
#include <string.h>
int main(int argc, char **argv) { char name[64]; strcpy(name, argv[argc - 1]); puts(name); return (int)strlen(name); }
C
# shellcheck disable=SC2054 # the linker's options are one word with commas
hardened=(-O2 -D_FORTIFY_SOURCE=2 -fstack-protector-strong -fstack-clash-protection -Wl,-z,relro,-z,now)
program() { # <name> <flags after the hardened ones>...
  local name=$1
  shift
  gcc "${hardened[@]}" "$@" -o "$name" main.c
}
program good
program norelro -Wl,-z,norelro
program lazy -Wl,-z,lazy
program noprotector -fno-stack-protector
program nofortify -U_FORTIFY_SOURCE
printf 'not a program\n' >text

# <arguments> | <exit status> | <output, lines separated by \n>
cases=(
  "--optimised good|0|good: RELRO, BIND_NOW, stack protector, 1 _chk functions"
  "norelro|1|norelro: no GNU_RELRO segment (link with -Wl,-z,relro)"
  "lazy|1|lazy: no BIND_NOW (link with -Wl,-z,now)"
  "--optimised noprotector|1|noprotector: no __stack_chk_fail: not built with -fstack-protector-strong"
  "noprotector|0|noprotector: RELRO, BIND_NOW"
  "--optimised nofortify|1|nofortify: no checked *_chk function: not built with -D_FORTIFY_SOURCE=2"
  "--optimised good lazy|1|good: RELRO, BIND_NOW, stack protector, 1 _chk functions\nlazy: no BIND_NOW (link with -Wl,-z,now)"
  "text|2|text: cannot read it as an ELF program: readelf: Error: text: Failed to read file header"
)
# shellcheck source=SCRIPTDIR/output-cases.sh
source "$here/output-cases.sh"
run_output_cases "$checker" "${cases[@]}"
