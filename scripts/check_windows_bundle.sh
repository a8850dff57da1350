#!/usr/bin/env bash
# Checks a cross-built Windows bundle: Contents/Win64 holds the plug-in and nothing else (the CPU
# flavour's stand-in runtime is linked inside: a DLL beside it would not be found by a host that
# loads the plug-in with plain LoadLibrary), it needs no DLL that Windows does not ship (no MinGW
# runtime), it exports the OpenFX entry points and the kernel-pass launcher only, and its entry
# point is the plug-in's own DllMain (which notes a process exit), not the C runtime's default one.
#   bash scripts/check_windows_bundle.sh <bundle folder>
set -euo pipefail
bundle=${1:?bundle folder}
objdump=${MINGW_OBJDUMP:-x86_64-w64-mingw32-objdump}
effect=$(basename "$bundle" .ofx.bundle)
binaries="$bundle/Contents/Win64"
fail() { echo "check_windows_bundle: $*" >&2; exit 1; }

listed=$(cd "$binaries" && ls -A | sort | tr '\n' ' ')
expected="$effect.ofx "
[ "$listed" = "$expected" ] || fail "$binaries holds: $listed"

system_dlls=" kernel32.dll msvcrt.dll shell32.dll comdlg32.dll user32.dll advapi32.dll ole32.dll ws2_32.dll "
for binary in "$binaries"/*; do
  for dll in $("$objdump" -p "$binary" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z'); do
    case "$system_dlls" in *" $dll "*) ;; *) fail "$(basename "$binary") needs $dll" ;; esac
  done
done

exports=$("$objdump" -p "$binaries/$effect.ofx" |
          sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^\s*\[ *[0-9]*\] //p' | sort | tr '\n' ' ')
[ "$exports" = "OfxGetNumberOfPlugins OfxGetPlugin OfxSetHost call_orvix_main_kernel_Pass " ] ||
  fail "$effect.ofx exports: $exports"
entry=$("$objdump" -d --disassemble=DllMain "$binaries/$effect.ofx" |
        awk '/^[0-9a-f]+ <DllMain>:/ { inside = 1; next } /^[0-9a-f]+ </ { inside = 0 } inside')
[ -n "$entry" ] || fail "$effect.ofx has no DllMain in its symbol table"
grep -q 'noteModuleDetach' <<<"$entry" || fail "the DllMain of $effect.ofx is not the plug-in's own"
echo "check_windows_bundle: OK ($listed)"
