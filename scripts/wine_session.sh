# Sourced by the Windows scripts: one Wine session for a whole run, in the prefix under the build
# folder $out. Defines $wine and stop_wine (call it on exit).
export WINEPREFIX="$out/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY  # console programs need no display
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  "$wine" wineboot --init >/dev/null 2>&1
  "$wineserver" --wait  # the prefix is written when its first server ends
fi
# One server for the whole run: it would otherwise start and stop around every test process.
"$wineserver" --persistent || true  # one may be running already
stop_wine() { "$wineserver" --kill >/dev/null 2>&1 || true; }
# Wine's background services start with the first program of a session and keep its output open:
# started here, they never hold a test's output pipe (ctest would wait for them to the timeout).
"$wine" wineboot </dev/null >/dev/null 2>&1
