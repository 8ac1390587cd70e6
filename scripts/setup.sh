#!/usr/bin/env bash
# Installs what the build and the tests need; quiet and quick when all is present.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  g++ cmake pkg-config clang-format
  libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev libbrotli-dev nlohmann-json3-dev libcmark-dev
  libgtest-dev
  xvfb xauth libgl1-mesa-dri dbus-daemon procps python3
  gstreamer1.0-plugins-good
  # The web view's H.264 and AAC encoders (and its media recorder's types) come from these three.
  gstreamer1.0-plugins-ugly gstreamer1.0-plugins-bad gstreamer1.0-libav
  # The end-to-end cases read recorded videos with ffprobe and ffmpeg.
  ffmpeg
  fonts-dejavu-core fonts-dejavu-extra
  clang-14 libfuzzer-14-dev libclang-rt-14-dev
  libsecret-1-dev gnome-keyring libsecret-tools curl libglib2.0-bin
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

if ! command -v node >/dev/null || ! node -e 'const [a,b]=process.versions.node.split(".").map(Number); process.exit(a>20||(a===20&&b>=19)?0:1)'; then
  echo "Node.js 20.19 or newer is needed (found: $(node --version 2>/dev/null || echo none))" >&2
  exit 1
fi

# npm ci only when the lock file changed since the last install.
stamp=node_modules/.lock-stamp
if [ ! -f "$stamp" ] || ! cmp -s package-lock.json "$stamp"; then
  npm ci --no-audit --no-fund --loglevel=error
  cp package-lock.json "$stamp"
fi
