/*
 * Runs the text helpers over tables of inputs and expected outputs, with the bytes written as
 * escapes so that the source file's encoding plays no part.
 */
#include <gtest/gtest.h>

#include "os/text.hpp"

TEST(Text, TrimUnicodeWhiteSpace) {
  // Literals are split after an escape because a hex escape takes in every hex digit that follows:
  // "\xA0a" would be one escape.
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
    // Text is valid exactly when the lossy conversion leaves it unchanged.
    EXPECT_EQ(os::is_valid_utf8(in), in == out);
  }
}

TEST(Text, LossyUtf16) {
  // Validity has its own column, as UTF-16 input cannot be compared with UTF-8 output. For the
  // pair, 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which takes four bytes.
  struct Row {
    std::u16string in;
    std::string out;
    bool valid;
  };
  const Row rows[] = {
      {u"plain", "plain", true},
      {u"", "", true},
      {u"\u00e9\u4e2d", "\xC3\xA9\xE4\xB8\xAD", true},
      {{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80", true},             // a pair
      {{u'a', 0xD83D}, "a\xEF\xBF\xBD", false},                  // high surrogate at the end
      {{0xDE00, u'b'}, "\xEF\xBF\xBD" "b", false},              // lone low surrogate
      {{0xD83D, 0xD83D, 0xDE00}, "\xEF\xBF\xBD\xF0\x9F\x98\x80", false},  // high, then a pair
      {{0xFFFF}, "\xEF\xBF\xBF", true},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(os::utf16_lossy(r.in), r.out) << r.out;
    EXPECT_EQ(os::is_valid_utf16(r.in), r.valid) << r.out;
  }
}
