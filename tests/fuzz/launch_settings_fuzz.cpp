// The launch settings' strict reader, on any bytes.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "lib/launch_settings.hpp"
#include "os/text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto value = zelk::parse_launch_settings(text);
  // A value is read only from valid UTF-8 without a byte-order mark.
  if (value && (!os::is_valid_utf8(text) || text.starts_with("\xEF\xBB\xBF"))) std::abort();
  return 0;
}
