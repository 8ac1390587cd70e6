#!/usr/bin/env bash
# Installs what is missing; quiet and quick when all is present.
#   bash scripts/setup.sh          what building and running the player need (scripts/run.sh)
#   bash scripts/setup.sh --test   that, and what the test suites need (scripts/test.sh)
# A package goes into the first list when building or running the player needs it, else
# into the second.
set -euo pipefail
cd "$(dirname "$0")/.."

run_packages=(
  g++ cmake pkg-config
  # The libraries the program is built on (their run-time libraries come with them).
  libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev libbrotli-dev nlohmann-json3-dev libcmark-dev
  libsecret-1-dev
  # The web view's drawing, and a font for the page where the machine has none.
  libgl1-mesa-dri fonts-dejavu-core
  # The web view's media: FLAC samples and WebM video (good), H.264 and AAC in MP4 and
  # the media recorder's types (ugly, bad, libav), sound to the desktop's sound server.
  gstreamer1.0-plugins-good gstreamer1.0-plugins-ugly gstreamer1.0-plugins-bad gstreamer1.0-libav
  gstreamer1.0-pulseaudio
)

test_packages=(
  # Checks, native unit tests and fuzzing.
  clang-format libgtest-dev clang-14 libfuzzer-14-dev libclang-rt-14-dev
  # End-to-end cases: a display, private session buses, the pinned fonts, python3 for
  # the snapshot comparison.
  xvfb xauth dbus-daemon procps python3 libglib2.0-bin fonts-dejavu-extra
  # A headless keyring and its tool, for the account cases.
  gnome-keyring libsecret-tools curl
  # A private sound server per run, and parec to record from its sink.
  pulseaudio pulseaudio-utils
  # Real key presses, and a window manager for the case it takes a window out of full screen.
  xdotool openbox x11-utils
  # Readers of the recorded videos nobody here wrote: ffprobe and ffmpeg, GStreamer's
  # discoverer and a real browser.
  ffmpeg gstreamer1.0-plugins-base-apps chromium
)

case "${1:-}" in
  "") packages=("${run_packages[@]}") ;;
  --test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: bash scripts/setup.sh [--test]" >&2; exit 64 ;;
esac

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
