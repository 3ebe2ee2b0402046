#!/usr/bin/env bash
# Press -> POST latency of the alert key against the bare X11 program, each on a private
# X server, pressed with xdotool. Builds the linux-bench preset (release flags with the
# test control). Usage: bench/alert_press.sh [presses]   (default 60; at least 20)
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset linux-bench >/dev/null
cmake --build --preset linux-bench -j6 >/dev/null
exec python3 bench/alert_press.py build/linux-bench "$@"
