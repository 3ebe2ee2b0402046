#!/usr/bin/env bash
# Runs a cross-built test under Wine with a private PulseAudio beside it: Wine's audio
# driver talks to it, and speech plays into its microphone for as long as the test runs.
# Usage: audio_capture_with_pulse.sh SOURCE_DIR TEST_EXE [ARGS...]
set -euo pipefail
src=$1; shift
exe=$1; shift
dir=$(mktemp -d "$(dirname "$exe")/pulse-XXXXXX")
speaker=""
cleanup() {
  if [ -n "$speaker" ]; then kill "$speaker" 2>/dev/null || true; wait "$speaker" 2>/dev/null || true; fi
  "$src/tests/audio/private-pulse" stop "$dir" || true
  rm -rf "$dir"
}
trap cleanup EXIT
env_lines=$("$src/tests/audio/private-pulse" start "$dir" --format float32le --rate 48000 --channels 2)
while read -r line; do export "${line?}"; done <<<"$env_lines"
( while :; do "$src/tests/audio/private-pulse" speak "$dir" "Help is on the way" || exit 0; done ) &
speaker=$!
export ZELK_TEST_PULSE=1
rc=0
"$src/cmake/wine-run" "$exe" "$@" || rc=$?
exit $rc
