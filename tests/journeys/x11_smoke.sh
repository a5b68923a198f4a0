#!/usr/bin/env bash
# The real program under a virtual X server, driven by real X input events (XTEST through
# xdotool): the hidden-mode keys, the list exported as CSV through the real file dialog (a path
# typed, Enter), Add camera with an address typed and Enter, the device dialog's Close, a second
# camera the same way, Log in opening the system browser through Qt's real launcher; then the
# window is closed as a window manager closes it. The program must live through all of it and end
# with exit code 0.
#
# x11_smoke.sh <elvaro-assistant> <elvaro-lab-camera> <first camera address> <second address>
# KEEP_WORK=1 keeps its work folder (the logs, the exported file) for a look after a failure.
set -euo pipefail

program=$1
lab_camera=$2
first=$3
second=$4

source "$(dirname "$0")/journey_harness.sh"
extra_logs=("$work/lab.err")

in_log() { grep -qF -- "$1" "$work/program.log"; }
# Running, and not merely a zombie waiting to be reaped.
alive() {
  local state
  state=$(awk '{print $3}' "/proc/$program_pid/stat" 2>/dev/null) && [[ $state != Z ]]
}

start_display

# Two simulated cameras on this test's own loopback addresses; the second holds admin rights, so
# the program's log tells which camera's dialog asked its agent.
cat >"$work/cameras.json" <<EOF
{"cameras": [{"address": "$first"}, {"address": "$second", "adminRightsHeld": true}]}
EOF
ELVARO_LAB_EXIT_WITH_PARENT=1 "$lab_camera" --cameras "$work/cameras.json" --firmware-port 0 \
  --probe-delay-max-ms 0 >"$work/lab.out" 2>"$work/lab.err" &
pids+=($!)
wait_for 30 grep -q '^READY' "$work/lab.out" || fail "the simulated cameras did not start"

# The system browser: the program opens it through Qt's own launcher and the real xdg-open, which
# find the default https handler of this test's home, a program that writes down the address.
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >>"%s/opened"\n' "$work" >"$work/browser"
chmod +x "$work/browser"
mkdir -p "$work/home/.config" "$work/home/.local/share/applications"
printf '[Default Applications]\nx-scheme-handler/https=recorder.desktop\n' \
  >"$work/home/.config/mimeapps.list"
printf '[Desktop Entry]\nType=Application\nName=Recorder\nExec=%s %%u\n' "$work/browser" \
  >"$work/home/.local/share/applications/recorder.desktop"

# The program with settings of its own, a cloud host that nothing answers on loopback, and no
# discovery interfaces (a discovery broadcasts on every interface).
HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" QT_QPA_PLATFORM=xcb \
  XDG_DATA_HOME="$work/home/.local/share" XDG_CURRENT_DESKTOP= DESKTOP_SESSION= \
  ELVARO_CLOUD_HOST=127.0.0.1:9 ELVARO_DISCOVERY_ADDRESSES= \
  "$program" >"$work/program.log" 2>&1 &
program_pid=$!
pids+=("$program_pid")

window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Elvaro Assistant$' | head -n1) ||
  fail "no window named Elvaro Assistant"
wait_for 30 in_log "Home page shown" || fail "the home page was not shown"

# No window manager here: the window is placed and given the keyboard focus the way one would.
width=960
height=640
xdotool windowsize --sync "$window" $width $height
xdotool windowmove --sync "$window" 0 0
xdotool windowfocus --sync "$window"
xdotool mousemove --sync 400 300

# The app bar's icon buttons sit at its right end, 40 units each, in a bar 64 high: Add, Refresh,
# Log in and the Local tab's menu while logged out. The card of the device dialog grows with the
# window up to 880 units of content: in this window it stands 24 from every edge, with its one
# button, Close (about 60 × 32), 24 inside its bottom right corner; a click that misses it shows
# below, when Add cannot open a second camera.
add_x=$((width - 8 - 4 * 40 - 3 * 6 + 20))
add_y=32
log_in_x=$((add_x + 2 * 46))
menu_x=$((add_x + 3 * 46))
close_x=$((width - 24 - 24 - 30))
close_y=$((height - 24 - 24 - 16))

xdotool key --clearmodifiers ctrl+shift+alt+p
xdotool key --clearmodifiers alt+i
alive || fail "the program ended after the hidden-mode keys"

# The discovery at start keeps Add disabled for a moment (its waits are scaled in tests).
open_camera() {
  local address=$1 expected=$2
  xdotool mousemove --window "$window" --sync $add_x $add_y click 1
  xdotool type --delay 30 "$address"
  xdotool key Return
  wait_for 20 in_log "$expected" || fail "no device dialog asked the agent at $address"
}

# The list exported through the real file dialog: the Local tab's menu, its first entry, then the
# path typed over the suggested name and Enter.
sleep 0.5
csv="$work/exported list.csv"
xdotool mousemove --window "$window" --sync $menu_x $add_y click 1
sleep 0.5
xdotool key Down Return
# The dialog is the program's other visible window.
other_window() {
  file_dialog=$(xdotool search --onlyvisible --pid "$program_pid" 2>/dev/null | grep -vx "$window" |
    head -n1) && [[ -n $file_dialog ]]
}
wait_for 20 other_window || fail "the export opened no file dialog"
xdotool windowfocus --sync "$file_dialog"
sleep 0.5
xdotool key ctrl+a
xdotool type --delay 20 "$csv"
xdotool key Return
wait_for 20 has_content "$csv" || fail "the export through the real file dialog wrote nothing"
head -n1 "$csv" | grep -q ',' || fail "the exported file has no CSV header: $(head -c 200 "$csv")"
alive || fail "the program ended after the export"
xdotool windowfocus --sync "$window"

open_camera "$first" "_adminRightsHeld: false"
alive || fail "the program ended after the first camera"
xdotool mousemove --window "$window" --sync $close_x $close_y click 1
# Only a closed dialog lets Add be clicked again, once the list's refresh that follows the
# dialog has let go of it (later under the sanitizer build).
sleep 2
open_camera "$second" "_adminRightsHeld: true"
alive || fail "the program ended after the second camera"
xdotool mousemove --window "$window" --sync $close_x $close_y click 1
sleep 2

# Log in opens the system browser at the service's authorization page, through Qt's own launcher.
opened() { grep -q '^https://127.0.0.1:9/.*authorize' "$work/opened" 2>/dev/null; }
xdotool mousemove --window "$window" --sync $log_in_x $add_y click 1
wait_for 20 opened || fail "Log in opened no browser: $(cat "$work/opened" 2>/dev/null)"
alive || fail "the program ended after Log in"

# Closing the window, as a window manager does (WM_DELETE_WINDOW): the program ends cleanly.
python3 - "$window" <<'EOF'
import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
display = x.XOpenDisplay(None)
window = int(sys.argv[1])
protocols = x.XInternAtom(display, b"WM_PROTOCOLS", 0)
delete = x.XInternAtom(display, b"WM_DELETE_WINDOW", 0)

class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]

class Event(ctypes.Union):
    _fields_ = [("client", ClientMessage), ("pad", ctypes.c_long * 24)]

event = Event()
event.client.type = 33  # ClientMessage
event.client.window = window
event.client.message_type = protocols
event.client.format = 32
event.client.data[0] = delete
event.client.data[1] = 0  # CurrentTime
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                         ctypes.c_void_p]
x.XSendEvent(display, window, 0, 0, ctypes.byref(event))
x.XFlush.argtypes = [ctypes.c_void_p]
x.XFlush(display)
x.XCloseDisplay.argtypes = [ctypes.c_void_p]
x.XCloseDisplay(display)
EOF

exited() { ! alive; }
wait_for 30 exited || fail "the program did not end when its window was closed"
set +e
wait "$program_pid"
code=$?
set -e
((code == 0)) || fail "the program ended with exit code $code"
echo "PASS"
