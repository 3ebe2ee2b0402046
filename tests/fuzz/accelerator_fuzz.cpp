// The accelerator text parser, on any text.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "os/hotkey.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = os::parse_accelerator(text);
  if (!parsed) {
    if (parsed.error().empty()) std::abort();  // an error always says something
    return 0;
  }
  if (parsed->key.empty() || (parsed->modifiers & ~15u) != 0) std::abort();
  // What was accepted reads the same again when spelled in its own names.
  std::string again;
  const char* names[] = {"Control", "Alt", "Shift", "Super"};
  for (unsigned bit = 0; bit < 4; ++bit)
    if (parsed->modifiers & (1u << bit)) again += std::string(names[bit]) + "+";
  again += parsed->key;
  const auto second = os::parse_accelerator(again);
  if (!second || second->modifiers != parsed->modifiers || second->key != parsed->key) std::abort();
  return 0;
}
