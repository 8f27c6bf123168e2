# Helpers the benchmarks' run.sh scripts share: `source` it after setting $work (a scratch folder).

# Nanoseconds since the epoch, and a span of them in seconds.
now() { date +%s%N; }
seconds() { awk -v ns="$1" 'BEGIN { printf "%.3f", ns / 1e9 }'; }

# Best wall time of the command over $runs runs, in seconds.
best_of() {
  local runs=$1 best="" start end t
  shift
  for _ in $(seq "$runs"); do
    start=$(now)
    "$@" >/dev/null 2>&1
    end=$(now)
    t=$(( (end - start) / 1000000 ))
    if [ -z "$best" ] || [ "$t" -lt "$best" ]; then best=$t; fi
  done
  awk -v ms="$best" 'BEGIN { printf "%.3f", ms / 1000 }'
}

# Peak resident memory of the command in MB, when GNU time is there to tell.
peak_mb() {
  [ -x /usr/bin/time ] || { echo "?"; return; }
  /usr/bin/time -o "$work/peak" -f %M "$@" >/dev/null 2>&1
  awk '{ printf "%.0f", $1 / 1024 }' "$work/peak"
}

verdict() {  # value goal
  awk -v r="$1" -v g="$2" 'BEGIN { printf "%.2f (goal <= %s: %s)", r, g, (r <= g ? "met" : "MISSED") }'
}

# Runs the command with the data folder at $1.
with_data() { XDG_DATA_HOME=$1 "${@:2}"; }

# The report programs' settings and runtime folder under $work, and no display needed.
private_session() {
  export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime QT_QPA_PLATFORM=offscreen
  mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
}
