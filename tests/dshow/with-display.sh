#!/usr/bin/env bash
# Runs a Windows test that opens windows: under Wine in a prefix of its own (so that no Wine session started
# without a display serves it), on the display in DISPLAY, or on a private 24-bit Xvfb when none is set.
# With --depth N it always runs on a private Xvfb of N bits per pixel, and tells the test the depth and the
# red, green and blue masks of the X server's default visual (ULVETTA_DISPLAY_DEPTH, ULVETTA_VISUAL_MASKS).
# Usage: with-display.sh [--depth N] WINE-RUN PROGRAM [ARGS...]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "${here}/../.." && pwd)"
if [ "${1:-}" = --depth ]; then
  export ULVETTA_DISPLAY_DEPTH="$2"
  shift 2
  exec env -u DISPLAY xvfb-run -a -s "-screen 0 1280x1024x${ULVETTA_DISPLAY_DEPTH}" bash "$0" "$@"
fi
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$@"
fi
if [ -n "${ULVETTA_DISPLAY_DEPTH:-}" ]; then
  info=$(xdpyinfo)
  visual=$(sed -n 's/^ *default visual id: *//p' <<<"${info}")
  ULVETTA_VISUAL_MASKS=$(awk -v id="${visual}" '$1 == "visual" && $2 == "id:" { mine = ($3 == id) }
    mine && /red, green, blue masks/ { gsub(",", ""); print $(NF-2), $(NF-1), $NF }' <<<"${info}")
  export ULVETTA_VISUAL_MASKS
fi
export ULVETTA_WINEPREFIX="${ULVETTA_WINEPREFIX:-${root}/build/wineprefix-display}"
# No window manager runs on the private display: Wine must not wait for one (it would wait 2 s for every
# window that is hidden or destroyed), so its windows are unmanaged.
wine_run="$1"
if ! grep -qs '"Managed"="N"' "${ULVETTA_WINEPREFIX}/user.reg"; then
  "${wine_run}" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
fi
rc=0
"$@" || rc=$?
# The prefix's Wine session must end while its display still exists.
WINEPREFIX="${ULVETTA_WINEPREFIX}" wineserver -w || true
exit $rc
