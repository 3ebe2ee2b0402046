#!/usr/bin/env bash
# Runs a cross-built test under Wine beside a private PulseAudio of its own (never the
# user's) with one null source ("null-source"), or with a private server address that
# nobody serves ("none": no source at all; Wine's PulseAudio driver lists a default
# endpoint whenever a server answers, even one without sources).
# Usage: wine_with_pulse.sh SOURCE_DIR none|null-source TEST_EXE [ARGS...]
set -euo pipefail
src=$1 mode=$2 exe=$3
shift 3
build=$(cd "$(dirname "$exe")" && while [ ! -f CMakeCache.txt ] && [ "$PWD" != / ]; do cd ..; done; pwd)
dir=$(mktemp -d "$build/pulse-wine-XXXXXX")
mkdir -p "$dir/runtime" "$dir/state" "$dir/xdg" "$dir/home"
chmod 700 "$dir/runtime" "$dir/xdg"
export PULSE_SERVER="unix:$dir/native" PULSE_RUNTIME_PATH="$dir/runtime" PULSE_STATE_PATH="$dir/state"
export PULSE_COOKIE="$dir/cookie"
trap 'rm -rf "$dir"' EXIT
if [ "$mode" = null-source ]; then
  # -n: only these modules (no ALSA devices, no sink with its monitor).
  XDG_RUNTIME_DIR="$dir/xdg" HOME="$dir/home" env -u DBUS_SESSION_BUS_ADDRESS -u DISPLAY \
    pulseaudio -n --daemonize=no --use-pid-file=no --exit-idle-time=-1 --disable-shm=yes --system=no \
    --log-target="file:$dir/log" -L "module-native-protocol-unix socket=$dir/native auth-anonymous=1" \
    -L "module-null-source source_name=zelk_null" </dev/null >/dev/null 2>&1 &
  pulse=$!
  trap 'kill $pulse 2>/dev/null; wait $pulse 2>/dev/null; rm -rf "$dir"' EXIT
  for _ in $(seq 1 200); do
    pactl info >/dev/null 2>&1 && break
    kill -0 $pulse 2>/dev/null || { cat "$dir/log" >&2; exit 1; }
    sleep 0.05
  done
  pactl info >/dev/null 2>&1 || { echo "the private PulseAudio did not answer" >&2; exit 1; }
fi
export ZELK_TEST_PULSE_MODE=$mode
"$src/cmake/wine-run" "$exe" "$@"
