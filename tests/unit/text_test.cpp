#include <gtest/gtest.h>

#include "os/text.hpp"

TEST(Text, TrimUnicodeWhiteSpace) {
  const std::pair<std::string, std::string> cases[] = {
      {"  a b  ", "a b"},
      {"\t\n\v\f\ra\r\n", "a"},
      {"\xC2\xA0" "a" "\xE3\x80\x80", "a"},                 // no-break space, ideographic space
      {"\xE2\x80\x8B" "a", "\xE2\x80\x8B" "a"},             // zero-width space is not white space
      {"\xC2\x85\xE2\x80\xA8\xE2\x80\xAF" "x", "x"},
      {"   ", ""},
      {"", ""},
      {"\xC3\xA9", "\xC3\xA9"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(os::trim_unicode_white_space(in), out) << in;
}

TEST(Text, LossyUtf8) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
      {"a\xff" "b", "a\xEF\xBF\xBD" "b"},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},             // overlong
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"\xE2\x82", "\xEF\xBF\xBD"},                         // cut short
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(os::utf8_lossy(in), out);
    EXPECT_EQ(os::is_valid_utf8(in), in == out);
  }
}
