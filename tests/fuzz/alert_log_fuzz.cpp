// The alert log's line formatting, with random times, press numbers and texts.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "alert_key/log.hpp"
#include "os/text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::int64_t ms = 0;
  std::uint64_t press = 0;
  if (size >= 16) {
    std::memcpy(&ms, data, 8);
    std::memcpy(&press, data + 8, 8);
    data += 16;
    size -= 16;
  }
  // Times within what the clock can hold.
  ms %= 4'000'000'000'000'000ll;
  const std::chrono::system_clock::time_point t{std::chrono::milliseconds(ms)};
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto line = zelk::format_log_line(t, press, text);
  // One whole line of UTF-8, never much longer than the longest text it carries.
  if (line.empty() || line.back() != '\n' || line.find('\n') != line.size() - 1) std::abort();
  if (line.find('\r') != std::string::npos || !os::is_valid_utf8(line)) std::abort();
  if (line.size() > zelk::alert_log_max_text_bytes + 64) std::abort();
  if (line[4] != '-' || line[10] != 'T' || line[23] != 'Z') std::abort();
  return 0;
}
