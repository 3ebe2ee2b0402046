// Stop and transcribe's own work on the longest recording it gets (15 s of 48 kHz
// stereo): down-mix, resampling to 16 kHz and the WAV file. Goal: at most 5 ms.
// Baseline in the same run: one copy of the same recording, the memory traffic floor.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <string>
#include <vector>

#include "voice/audio_prep.hpp"
#include "voice/transcribe.hpp"

namespace {

zelk::Recording fifteen_seconds() {
  zelk::Recording r;
  r.sample_rate = 48000;
  r.channels = 2;
  r.samples.resize(std::size_t{48000} * 2 * 15);
  for (std::size_t i = 0; i < r.samples.size(); ++i)
    r.samples[i] = 0.5f * std::sin(static_cast<float>(i) * 0.001f);
  return r;
}

const zelk::Recording recording = fifteen_seconds();

// A fresh file each round, as each transcription has its own; removed outside the timing,
// as its guard removes it after the transcriber ran. The folder is the working folder
// unless ZELK_BENCH_DIR names another (the models folder lies on the user's disk too).
std::filesystem::path wav_path(std::size_t round) {
  static const auto dir = [] {
    const char* d = std::getenv("ZELK_BENCH_DIR");
    return d ? std::filesystem::path(d) : std::filesystem::current_path();
  }();
  return dir / ("vorn-zelk-bench-" + std::to_string(::getpid()) + "-" + std::to_string(round) + ".wav");
}

void baseline_copy(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<float> copy(recording.samples);
    benchmark::DoNotOptimize(copy.data());
  }
}

void downmix_resample_wav(benchmark::State& state) {
  std::size_t round = 0;
  for (auto _ : state) {
    const auto path = wav_path(round++);
    auto audio = zelk::prepare_audio(recording);
    auto written = zelk::write_wav(path, audio.samples);
    if (!written) state.SkipWithError(written.error().c_str());
    benchmark::DoNotOptimize(audio.samples.data());
    state.PauseTiming();
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    state.ResumeTiming();
  }
}

void downmix_resample_only(benchmark::State& state) {
  for (auto _ : state) {
    auto audio = zelk::prepare_audio(recording);
    benchmark::DoNotOptimize(audio.samples.data());
  }
}

}  // namespace

BENCHMARK(baseline_copy)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(downmix_resample_wav)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(downmix_resample_only)->Unit(benchmark::kMillisecond)->MinTime(1.0);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
