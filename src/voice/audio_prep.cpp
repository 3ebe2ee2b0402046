/*
 * Turns float samples into WAV bytes through free functions that share no state, so the caller
 * sets the order. Down-mixing has to come before resampling, because resample treats neighbouring
 * values as neighbours in time, which interleaved channels are not. wav_bytes takes no rate or
 * channel count and always labels its data as mono at transcriber_sample_rate, so samples that
 * skipped a step would play at the wrong speed. write_wav builds the whole file in memory before
 * it opens the path.
 */
#include "voice/audio_prep.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <cerrno>
#include <cmath>
#include <fstream>
#include <system_error>

#include <fmt/format.h>

#include "os/process_id.hpp"

namespace zelk {

std::vector<float> downmix_to_mono(std::span<const float> samples, std::uint16_t channels) {
  // Zero channels leaves here too, which keeps the divisions below from dividing by 0.
  if (channels < 2) return {samples.begin(), samples.end()};
  const std::size_t frames = samples.size() / channels;
  const float divisor = static_cast<float>(channels);
  std::vector<float> out(frames);
  const float* in = samples.data();
  if (channels == 2) {
    for (std::size_t f = 0; f < frames; ++f) out[f] = (in[2 * f] + in[2 * f + 1]) / divisor;
    return out;
  }
  for (std::size_t f = 0; f < frames; ++f) {
    const float* frame = in + f * channels;
    float sum = frame[0];
    for (std::size_t c = 1; c < channels; ++c) sum += frame[c];
    out[f] = sum / divisor;
  }
  return out;
}

std::vector<float> resample(std::span<const float> input, std::uint32_t from, std::uint32_t to) {
  const std::size_t n = input.size();
  if (from == to || n == 0 || to == 0) return {input.begin(), input.end()};
  if (from == 0) return {};  // samples without a rate have no place in time
  // Input samples per output sample: 48000 to 16000 gives 3, so 10 samples become floor(10 / 3) =
  // 3 and the tenth is dropped.
  const double r = static_cast<double>(from) / static_cast<double>(to);
  const auto count = static_cast<std::size_t>(std::floor(static_cast<double>(n) / r));
  std::vector<float> out(count);
  if (r >= 1.0) {
    for (std::size_t i = 0; i < count; ++i) {
      // Block edges are floored separately, so a fractional ratio gives blocks of uneven length
      // without gaps: at 44100 to 16000 (2.75625) the first takes samples 0 to 1, the second 2 to
      // 4.
      const auto s = static_cast<std::size_t>(std::floor(static_cast<double>(i) * r));
      auto e = static_cast<std::size_t>(std::floor(static_cast<double>(i + 1) * r));
      // Keeps the block inside the input and at least one sample long, so the division below never
      // sees 0.
      e = std::max(std::min(e, n), s + 1);
      float sum = input[s];
      for (std::size_t j = s + 1; j < e; ++j) sum += input[j];
      out[i] = sum / static_cast<float>(e - s);
    }
  } else {
    for (std::size_t i = 0; i < count; ++i) {
      const double p = static_cast<double>(i) * r;
      const auto k = std::min(static_cast<std::size_t>(std::floor(p)), n - 1);
      const float a = input[k];
      const float b = k + 1 < n ? input[k + 1] : a;
      const auto t = static_cast<float>(p - static_cast<double>(k));
      out[i] = (b - a) * t + a;
    }
  }
  return out;
}

std::int16_t pcm16(float sample) {
  // The clamp below would let a NaN through, and converting one to int is undefined.
  if (sample != sample) return 0;  // not a number
  const float v = std::min(std::max(sample, -1.0f), 1.0f) * 32767.0f;
  // Halves away from zero; in double the added half is exact, so no value rounds twice.
  return static_cast<std::int16_t>(static_cast<int>(static_cast<double>(v) + (v < 0.0f ? -0.5 : 0.5)));
}

namespace {
void put_u16(char*& at, std::uint16_t v) {
  *at++ = static_cast<char>(v & 0xff);
  *at++ = static_cast<char>(v >> 8);
}
void put_u32(char*& at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) *at++ = static_cast<char>((v >> (8 * i)) & 0xff);
}
void put_tag(char*& at, const char (&tag)[5]) {
  std::copy(tag, tag + 4, at);
  at += 4;
}
}  // namespace

std::string wav_bytes(std::span<const float> samples) {
  const auto data_size = static_cast<std::uint32_t>(samples.size() * 2);
  std::string bytes(44 + std::size_t{data_size}, '\0');
  char* at = bytes.data();
  put_tag(at, "RIFF");
  // The size field counts what follows it, 44 - 8 = 36 header bytes plus the data: 3 samples give
  // 6 data bytes and 42 here.
  put_u32(at, 36 + data_size);
  put_tag(at, "WAVE");
  put_tag(at, "fmt ");
  put_u32(at, 16);
  put_u16(at, 1);  // integer PCM
  put_u16(at, 1);  // one channel
  put_u32(at, transcriber_sample_rate);
  put_u32(at, transcriber_sample_rate * 2);
  put_u16(at, 2);   // bytes per frame
  put_u16(at, 16);  // bits per sample
  put_tag(at, "data");
  put_u32(at, data_size);
  // On a little-endian machine the samples already lie in memory as the file wants them, so one
  // copy replaces the byte-by-byte loop.
  if constexpr (std::endian::native == std::endian::little) {
    std::vector<std::int16_t> pcm(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) pcm[i] = pcm16(samples[i]);
    if (!pcm.empty()) std::memcpy(at, pcm.data(), pcm.size() * 2);
  } else {
    for (float x : samples) put_u16(at, static_cast<std::uint16_t>(pcm16(x)));
  }
  return bytes;
}

std::expected<void, std::string> write_wav(const std::filesystem::path& path, std::span<const float> samples) {
  const std::string bytes = wav_bytes(samples);
  auto failed = [](int e) {
    return std::unexpected(fmt::format("cannot write WAV: {}",
                                       e ? std::generic_category().message(e) : std::string("write failed")));
  };
  // Cleared first so that an error left by an earlier call is not reported as the reason for this
  // one.
  errno = 0;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return failed(errno);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Pushes buffered bytes out now, so that a failure such as a full disk shows in the check that
  // follows.
  out.flush();
  if (!out) return failed(errno);
  out.close();
  if (!out) return failed(errno);
  return {};
}

std::string temp_file_stem(std::chrono::system_clock::time_point now) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
  // A clock set before 1970 counts as 0, which keeps a minus sign out of the name.
  return fmt::format("vorn-zelk-voice-{}-{}", os::process_id(), ns > 0 ? static_cast<std::uint64_t>(ns) : 0u);
}

}  // namespace zelk
