#!/usr/bin/env bash
# Model download throughput vs `curl -o`, and SHA-256 vs `sha256sum`, on loopback.
# Usage: bench/voice_download.sh [megabytes] [rounds]   (default 200 MB, 5 rounds)
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELK_TESTS=OFF -DZELK_GUI=OFF -DZELK_BENCH=ON >/dev/null
cmake --build "$build" --target voice_download >/dev/null
# The files live under the build tree, on the same disk as a real models folder.
export TMPDIR="$PWD/$build/tmp"
mkdir -p "$TMPDIR"
exec "$build/voice_download" "$@"
