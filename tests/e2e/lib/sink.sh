# Sourced by cases that record what the program sends to the run's sound server.
# sink_record FILE  starts recording the null sink's monitor into FILE (raw s16le,
#                   48 kHz, mono), and sink_stop ends it; sink_level FILE [ARGS] prints
#                   the recording's loudness in windows (lib/sink_level.py).
sink_rate=48000
sink_record() {
  # A null sink with no stream renders nothing, so its monitor would skip the silence
  # before the program's first sound: a stream of silence keeps it running.
  pacat --playback -d "$BREVINO_E2E_SINK" --raw --format=s16le --rate="$sink_rate" --channels=1 </dev/zero &
  sink_silence_pid=$!
  parec -d "$BREVINO_E2E_SINK.monitor" --format=s16le --rate="$sink_rate" --channels=1 --latency-msec=20 >"$1" &
  sink_pid=$!
  # A new recording may stay empty for a second or two before the monitor delivers: only
  # once the silence flows is nothing that follows missed.
  for _ in $(seq 200); do
    [ "$(stat -c %s "$1" 2>/dev/null || echo 0)" -ge $((sink_rate / 5)) ] && return 0
    sleep 0.05
  done
  echo "nothing came from the sink's monitor"
  return 1
}
sink_stop() {
  local pid
  for pid in ${sink_pid:-} ${sink_silence_pid:-}; do
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  sink_pid="" sink_silence_pid=""
}
sink_level() {
  local file="$1"
  shift
  python3 "$E2E_DIR/lib/sink_level.py" "$file" --rate "$sink_rate" "$@"
}
