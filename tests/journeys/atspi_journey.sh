#!/usr/bin/env bash
# The real program under a virtual X server on a real AT-SPI bus (at-spi2-core in a D-Bus session
# of its own), driven by atspi_journey.py through pyatspi alone: no pointer, no keyboard. It runs
# inside a namespace site (lab/site/site run), whose cameras the program discovers.
#
# atspi_journey.sh <elvaro-assistant> <en|ja>
# Exits 77 (skipped) outside a site. KEEP_WORK=1 keeps its work folder for a look after a failure.
set -euo pipefail

program=$1
language=$2
here=$(cd "$(dirname "$0")" && pwd)

if [[ -z ${ELVARO_SITE:-} ]]; then
  echo "SKIP: needs the namespace site (lab/site/site, as root)"
  exit 77
fi
# The accessibility bus: a session bus of this test's own, unless this already runs in one.
if [[ -z ${ELVARO_ATSPI_SESSION:-} ]]; then
  export ELVARO_ATSPI_SESSION=1
  exec dbus-run-session -- "$0" "$@"
fi

source "$(dirname "$0")/journey_harness.sh"

# The accessibility bus's socket goes into the runtime folder (else ~/.cache/at-spi/bus_<display>,
# which a journey running beside this one, in the other language, would share).
export XDG_RUNTIME_DIR="$work/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
start_display

# The registry of the accessibility bus, started as a desktop session starts it.
/usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/atspi.log" 2>&1 &
pids+=($!)

# The program with settings of its own and a cloud nobody answers; the bridge always on, as a
# desktop with a screen reader turns it on. Waits run at a third of their length, so that the
# discovery's cameras (they answer within 40 ms) are listed.
mkdir -p "$work/home/.config"
HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" QT_QPA_PLATFORM=xcb \
  QT_ACCESSIBILITY=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 ELVARO_DELAY_SCALE=0.3 \
  ELVARO_CLOUD_HOST=127.0.0.1:9 "$program" >"$work/program.log" 2>&1 &
program_pid=$!
pids+=("$program_pid")

# Debian's interpreter, which has pyatspi (version managers' shims do not).
/usr/bin/python3 "$here/atspi_journey.py" "$language" || fail "the AT-SPI journey failed"
kill -0 "$program_pid" 2>/dev/null || fail "the program ended during the journey"
