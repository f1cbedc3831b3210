#!/usr/bin/env bash
# An X server and a Wine prefix of their own for the tests that show windows:
#   xvfb_session.sh start BUILD        starts Xvfb on a free display and a
#                                      persistent server for BUILD/wineprefix-gui
#   xvfb_session.sh run BUILD CMD...   runs a Windows program there
#   xvfb_session.sh stop BUILD         ends both
#
# The prefix is not the one of the other Windows tests: Wine's desktop
# process starts with the first program of a server and keeps the display it
# found then; the other tests' server starts without one, and windows of any
# later program on it could not be created.
#
# Once per prefix it sets HKCU\Software\Wine\X11 Driver Managed=N (without a
# window manager every hidden top-level window would otherwise stall 2 s) and
# copies Wine's marlett.ttf, which draws the caption buttons, into the
# prefix's Fonts folder when the system has it.
set -euo pipefail
action=${1:?start, run or stop}
build=$(cd "${2:?build folder}" && pwd)
shift 2
state="$build/xvfb"
export WINEPREFIX="$build/wineprefix-gui" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

display_of_session() {
  [[ -s "$state/display" ]] && echo ":$(cat "$state/display")"
}

stop_session() {
  wineserver -k 2>/dev/null || true
  if [[ -s "$state/pid" ]]; then
    kill "$(cat "$state/pid")" 2>/dev/null || true
  fi
  rm -f "$state/pid" "$state/display"
}

prepare_prefix() {
  if [[ ! -f "$WINEPREFIX/.vek-x11-settings" ]]; then
    wineboot -i >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
    local marlett
    for marlett in /usr/share/wine/fonts/marlett.ttf /usr/lib/wine/fonts/marlett.ttf; do
      if [[ -f "$marlett" ]]; then
        cp "$marlett" "$WINEPREFIX/drive_c/windows/Fonts/"
        break
      fi
    done
    touch "$WINEPREFIX/.vek-x11-settings"
  fi
}

case "$action" in
  start)
    # A session left by an interrupted run goes first.
    stop_session
    mkdir -p "$state"
    # Xvfb writes the display it took to the pipe once it accepts clients.
    fifo="$state/ready"
    rm -f "$fifo"
    mkfifo "$fifo"
    setsid Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fifo" </dev/null >"$state/xvfb.log" 2>&1 &
    echo $! >"$state/pid"
    if ! read -r number <"$fifo"; then
      echo "xvfb_session.sh: Xvfb did not start (see $state/xvfb.log)" >&2
      exit 1
    fi
    rm -f "$fifo"
    echo "$number" >"$state/display"
    export DISPLAY=":$number"
    # The prefix's server and desktop process start now, with the display;
    # neither may hold ctest's output pipes.
    mkdir -p "$WINEPREFIX"
    setsid wineserver -p </dev/null >/dev/null 2>&1 || true
    prepare_prefix </dev/null >/dev/null 2>&1
    wine cmd /c exit </dev/null >/dev/null 2>&1
    echo "xvfb_session.sh: Xvfb on $DISPLAY, prefix $WINEPREFIX"
    ;;
  run)
    if display=$(display_of_session); then
      export DISPLAY="$display"
    else
      # Listing a test program's cases comes before the session: that needs
      # no display, and runs in the other tests' prefix.
      export WINEPREFIX="$build/wineprefix"
    fi
    exec wine "$@"
    ;;
  stop)
    stop_session
    ;;
  *) echo "xvfb_session.sh: start, run or stop" >&2; exit 2 ;;
esac
