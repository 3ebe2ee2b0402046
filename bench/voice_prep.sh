#!/usr/bin/env bash
# Down-mix, resampling and WAV of 15 s of 48 kHz stereo (goal: at most 5 ms), against
# one plain copy of the same samples measured in the same run.
# Usage: bench/voice_prep.sh [Google Benchmark options]
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELK_TESTS=OFF -DZELK_GUI=OFF -DZELK_BENCH=ON >/dev/null
cmake --build "$build" --target voice_prep >/dev/null
# The WAV files go where a user's models folder would: on disk, in the build tree.
mkdir -p "$build/voice-prep"
out=$(cd "$build/voice-prep" && "../voice_prep" --benchmark_format=json "$@")
python3 - "$out" <<'PY'
import json, sys
runs = {b["name"].split("/")[0]: b for b in json.loads(sys.argv[1])["benchmarks"]}
def ms(name):
    b = runs[name]
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
    return b["real_time"] * scale
work, only, base = ms("downmix_resample_wav"), ms("downmix_resample_only"), ms("baseline_copy")
print(f"down-mix + resample + WAV: {work:.3f} ms (goal <= 5 ms: {'met' if work <= 5 else 'MISSED'})")
print(f"down-mix + resample only:  {only:.3f} ms")
print(f"baseline (one copy):       {base:.3f} ms; work / baseline = {work / base:.1f}")
PY
