# Sourced by scripts that need a sound server of their own, as the end-to-end runner
# starts one: sound_server_start DIR starts a private PulseAudio with the null sink
# brevino_null at 48 kHz in DIR and exports PULSE_SERVER, PULSE_CLIENTCONFIG and
# BREVINO_E2E_SINK (sound_server_pid is its process); sound_server_stop ends it.
sound_server_start() {
  local dir="$1"
  mkdir -p "$dir/home" "$dir/runtime"
  printf 'autospawn = no\n' >"$dir/client.conf"
  export PULSE_CLIENTCONFIG="$dir/client.conf"
  export PULSE_SERVER="unix:$dir/native"
  export BREVINO_E2E_SINK=brevino_null
  HOME="$dir/home" XDG_RUNTIME_DIR="$dir/runtime" \
    pulseaudio -n --daemonize=no --use-pid-file=no --exit-idle-time=-1 --disallow-exit --disable-shm=yes \
    --log-target="file:$dir/server.log" \
    -L "module-native-protocol-unix socket=$dir/native auth-anonymous=1" \
    -L "module-null-sink sink_name=$BREVINO_E2E_SINK rate=48000" \
    -L "module-always-sink" </dev/null >/dev/null 2>&1 &
  sound_server_pid=$!
  for _ in $(seq 100); do pactl info >/dev/null 2>&1 && return 0; sleep 0.1; done
  echo "the private sound server did not start" >&2
  return 1
}
sound_server_stop() {
  [ -n "${sound_server_pid:-}" ] || return 0
  kill "$sound_server_pid" 2>/dev/null
  wait "$sound_server_pid" 2>/dev/null
  sound_server_pid=""
}
