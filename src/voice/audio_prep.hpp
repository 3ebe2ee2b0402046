#pragma once
// Turning a recording into what the transcriber reads: one channel, 16,000 Hz, and a
// 16-bit PCM WAV file.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace zelk {

inline constexpr std::uint32_t transcriber_sample_rate = 16'000;
inline constexpr std::uint64_t min_transcribe_audio_ms = 400;

// One sample per whole frame: the mean of its channels. A trailing partial frame is
// dropped; fewer than 2 channels gives a copy.
std::vector<float> downmix_to_mono(std::span<const float> samples, std::uint16_t channels);

// Block means when `from` is at least `to`, linear interpolation (holding the last value)
// when it is below; equal rates or no input give a copy.
std::vector<float> resample(std::span<const float> input, std::uint32_t from, std::uint32_t to);

// The 16-bit value of a sample: limited to -1..1, times 32767, rounded half away from
// zero; not a number gives 0.
std::int16_t pcm16(float sample);

// The whole WAV file of 16,000 Hz mono samples: the 44-byte header and the data.
std::string wav_bytes(std::span<const float> samples);

// Creates (or truncates) the file and writes the WAV file; "cannot write WAV: {error}".
std::expected<void, std::string> write_wav(const std::filesystem::path& path,
                                           std::span<const float> samples);

// "vorn-zelk-voice-{process id}-{nanoseconds since 1970}"; the clock is a parameter for tests.
std::string temp_file_stem(std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

}  // namespace zelk
