#!/usr/bin/env bash
# Press -> POST latency of the alert key against a plain libcurl POST, on a private X server.
# Usage: bench/alert_press.sh [presses]   (default 40; at least 30)
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELK_TESTS=OFF -DZELK_GUI=OFF -DZELK_BENCH=ON >/dev/null
cmake --build "$build" --target alert_press >/dev/null
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$build/alert_press" "$@"
fi
exec "$build/alert_press" "$@"
