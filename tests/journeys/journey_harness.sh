# The harness of the shell journeys, sourced by them: a work folder, the processes started (all
# ended when the journey ends, the program's output shown after a failure), `fail`, `wait_for`
# and a display of the journey's own. KEEP_WORK=1 keeps the work folder for a look afterwards.
# A journey may set `extra_logs` (paths, shown after the program's output on failure).

work=$(mktemp -d)
pids=()
extra_logs=()
finish() {
  local status=$?
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  if ((status != 0)); then
    echo "--- program output"
    cat "$work/program.log" 2>/dev/null || true
    for log in "${extra_logs[@]}"; do
      echo "--- $(basename "$log")"
      cat "$log" 2>/dev/null || true
    done
  fi
  [[ -n ${KEEP_WORK:-} ]] || rm -rf "$work"
  exit "$status"
}
trap finish EXIT

fail() {
  echo "FAIL: $*"
  exit 1
}

# Polls `condition` (a command) every 50 ms for up to `seconds`.
wait_for() {
  local seconds=$1
  shift
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.05
  done
}

has_content() { [[ -s $1 ]]; }

# A display of its own: Xvfb picks a free number and tells it.
start_display() {
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.err" &
  pids+=($!)
  wait_for 30 has_content "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.err")"
  export DISPLAY=":$(head -n1 "$work/display")"
}
