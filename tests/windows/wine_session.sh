#!/usr/bin/env bash
# The Wine prefix and server of a Windows build folder's tests:
#   wine_session.sh start BUILD   makes the prefix once (no crash dialog),
#                                 starts a persistent server and warms it
#   wine_session.sh stop BUILD    ends that server
# Under a warm persistent server a test process costs about 0.1 s; without
# one every test would start and stop a server of its own.
set -euo pipefail
action=${1:?start or stop}
build=$(cd "${2:?build folder}" && pwd)
export WINEPREFIX="$build/wineprefix" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

case "$action" in
  start)
    if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
      wineboot -i >/dev/null 2>&1
      wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
      wineserver -w
    fi
    # -p fails when this prefix's server runs already: that one serves.
    wineserver -p 2>/dev/null || true
    wine cmd /c exit >/dev/null 2>&1
    ;;
  stop)
    wineserver -k 2>/dev/null || true
    ;;
  *) echo "wine_session.sh: start or stop" >&2; exit 2 ;;
esac
