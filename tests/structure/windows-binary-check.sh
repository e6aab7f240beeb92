#!/usr/bin/env bash
# The checks of scripts/check-windows-binary, each seen failing on a small program broken for the
# purpose with mingw-w64 (a wrong manifest, a linker flag left out, a DLL that Windows does not ship),
# and passing on a sound one. Skips (77) where the cross compilers or python3 are missing.
# Usage: windows-binary-check.sh <scripts/check-windows-binary>
set -euo pipefail
checker=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
for tool in python3 x86_64-w64-mingw32-gcc-posix x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-windres \
  i686-w64-mingw32-gcc-posix i686-w64-mingw32-windres; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is missing"; exit 77; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/duvelin-pe-check.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# manifest <file> <processorArchitecture> <level> <windowsSettings children>: an application manifest.
manifest() {
  cat >"$1" <<EOF
<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">
  <assemblyIdentity type="win32" name="test.program" version="1.0.0.0" processorArchitecture="$2"/>
  <trustInfo xmlns="urn:schemas-microsoft-com:asm.v3">
    <security><requestedPrivileges>$3</requestedPrivileges></security>
  </trustInfo>
  <application xmlns="urn:schemas-microsoft-com:asm.v3">
    <windowsSettings>$4</windowsSettings>
  </application>
</assembly>
EOF
}
as_invoker='<requestedExecutionLevel level="asInvoker" uiAccess="false"/>'
dpi_aware='<dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true/pm</dpiAware>'
manifest amd64.manifest amd64 "$as_invoker" "$dpi_aware"
manifest x86.manifest x86 "$as_invoker" "$dpi_aware"
manifest admin.manifest amd64 '<requestedExecutionLevel level="requireAdministrator" uiAccess="false"/>' "$dpi_aware"
manifest no-level.manifest amd64 "" "$dpi_aware"
manifest twice-dpi.manifest amd64 "$as_invoker" "$dpi_aware$dpi_aware"
manifest broken.manifest amd64 "$as_invoker" "<dpiAware>true</dpiAwareness>"

printf 'int main(void) { return 0; }\n' >main.c
printf '#include <string>\nint main(int argc, char**) { return static_cast<int>(std::to_string(argc).size()); }\n' >main.cpp

# program <name> <arch x86_64|i686> <manifest file or -> <source> <compiler and linker flags>...
program() {
  local name=$1 arch=$2 manifest=$3 source=$4 compiler
  shift 4
  compiler=$arch-w64-mingw32-gcc-posix
  [[ $source != *.cpp ]] || compiler=$arch-w64-mingw32-g++-posix
  local objects=()
  if [ "$manifest" != - ]; then
    printf '1 24 "%s"\n' "$manifest" >"$name.rc"
    "$arch-w64-mingw32-windres" "$name.rc" -O coff -o "$name.res.o"
    objects=("$name.res.o")
  fi
  "$compiler" -O1 -o "$name.exe" "$source" "${objects[@]}" "$@"
}
program good64 x86_64 amd64.manifest main.c
program good32 i686 x86.manifest main.c
program arch32 i686 amd64.manifest main.c
program nomanifest x86_64 - main.c
program broken x86_64 broken.manifest main.c
program twicedpi x86_64 twice-dpi.manifest main.c
program admin x86_64 admin.manifest main.c
program nolevel x86_64 no-level.manifest main.c
program fixedbase x86_64 amd64.manifest main.c -Wl,--disable-dynamicbase
program nonx32 i686 x86.manifest main.c -Wl,--disable-nxcompat
program noheva x86_64 amd64.manifest main.c -Wl,--disable-high-entropy-va
# Windows 10 is 10.0: a program that asks for 10.1 does not start there.
program subsystem10 x86_64 amd64.manifest main.c -Wl,--major-subsystem-version,10,--minor-subsystem-version,0
program subsystem101 x86_64 amd64.manifest main.c -Wl,--major-subsystem-version,10,--minor-subsystem-version,1
# The C++ library as a DLL, as g++ links it without -static.
program sharedcxx x86_64 amd64.manifest main.cpp
# Dynamic base claimed with the relocations stripped (as an old linker leaves it): the COFF header's
# IMAGE_FILE_RELOCS_STRIPPED bit set in a copy of the sound program.
python3 - good64.exe stripped.exe <<'EOF'
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
coff = struct.unpack_from("<I", data, 0x3C)[0] + 4
data[coff + 18] |= 0x01
open(sys.argv[2], "wb").write(data)
EOF
printf 'not a program\n' >text.exe

# <arguments> | <exit status> | <output, lines separated by \n>
cases=(
  "good64.exe --machine amd64|0|good64.exe: amd64, asInvoker, ASLR/NX/HEVA, 2 Windows DLLs, subsystem 5.2"
  "good32.exe --machine i386|0|good32.exe: i386, asInvoker, ASLR/NX, 2 Windows DLLs, subsystem 4.0"
  "good64.exe --machine i386|1|good64.exe: PE machine is amd64, expected i386"
  'arch32.exe|1|arch32.exe: manifest names processorArchitecture="amd64" but the PE machine is i386 ("x86")'
  "nomanifest.exe|1|nomanifest.exe: no embedded manifest (resource type 24, ID 1)"
  "broken.exe|1|broken.exe: manifest is not well-formed XML: mismatched tag: line 8, column 37"
  "twicedpi.exe|1|twicedpi.exe: manifest: windowsSettings has 2 dpiAware elements"
  "admin.exe|1|admin.exe: requestedExecutionLevel is requireAdministrator, expected asInvoker"
  "admin.exe --level requireAdministrator|0|admin.exe: amd64, requireAdministrator, ASLR/NX/HEVA, 2 Windows DLLs, subsystem 5.2"
  "nolevel.exe|1|nolevel.exe: manifest has no requestedExecutionLevel, expected asInvoker"
  "fixedbase.exe|1|fixedbase.exe: DllCharacteristics lack DYNAMIC_BASE, HIGH_ENTROPY_VA"
  "nonx32.exe|1|nonx32.exe: DllCharacteristics lack NX_COMPAT"
  "noheva.exe|1|noheva.exe: DllCharacteristics lack HIGH_ENTROPY_VA"
  "stripped.exe|1|stripped.exe: DYNAMIC_BASE without relocations: Windows cannot move the program"
  "stripped.exe --allow-stripped-relocations|0|stripped.exe: amd64, asInvoker, ASLR/NX/HEVA (relocations stripped: loaded at its fixed base), 2 Windows DLLs, subsystem 5.2"
  "subsystem10.exe|0|subsystem10.exe: amd64, asInvoker, ASLR/NX/HEVA, 2 Windows DLLs, subsystem 10.0"
  "subsystem101.exe|1|subsystem101.exe: subsystem version 10.1 is above the 10.0 that Windows 10 starts"
  "subsystem10.exe --min-windows 8.1|1|subsystem10.exe: subsystem version 10.0 is above the 6.3 that Windows 8.1 starts"
  "sharedcxx.exe|1|sharedcxx.exe: imports DLLs that Windows does not ship: libstdc++-6.dll"
  "sharedcxx.exe --allow-dll LIBSTDC++-6.DLL|0|sharedcxx.exe: amd64, asInvoker, ASLR/NX/HEVA, 2 Windows DLLs + 1 beside it, subsystem 5.2"
  "good64.exe nomanifest.exe noheva.exe|1|good64.exe: amd64, asInvoker, ASLR/NX/HEVA, 2 Windows DLLs, subsystem 5.2\nnomanifest.exe: no embedded manifest (resource type 24, ID 1)\nnoheva.exe: DllCharacteristics lack HIGH_ENTROPY_VA"
  "text.exe|2|text.exe: cannot read it as a PE program: no MZ header"
)
# shellcheck source=SCRIPTDIR/output-cases.sh
source "$here/output-cases.sh"
# The level asked of the program unless the case names one.
OUTPUT_CASES_PREFIX="--level asInvoker" run_output_cases "$checker" "${cases[@]}"
