#!/usr/bin/env bash
# Runs a cross-built test under Wine with the stand-in server on loopback beside it.
# Usage: alert_request_with_server.sh SOURCE_DIR TEST_EXE [ARGS...]
set -euo pipefail
src=$1; shift
exe=$1; shift
out=$(mktemp)
node "$src/tests/server/server.js" --port 0 >"$out" &
server=$!
trap 'kill $server 2>/dev/null; wait $server 2>/dev/null; rm -f "$out"' EXIT
for _ in $(seq 100); do [ -s "$out" ] && break; sleep 0.05; done
export ZELK_TEST_SERVER_PORT=$(sed -n 's/.*"port":\([0-9]*\).*/\1/p' "$out" | head -1)
[ -n "$ZELK_TEST_SERVER_PORT" ] || { echo "the stand-in server did not start" >&2; exit 1; }
export WINEDEBUG=-all
"$src/cmake/wine-run" "$exe" "$@"
