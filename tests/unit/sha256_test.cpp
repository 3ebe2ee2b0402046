/*
 * Checks the incremental SHA-256 against known digests, with the data fed whole and in pieces, and
 * that one computation can be finished only once.
 */
#include <gtest/gtest.h>

#include <string>

#include "os/sha256.hpp"

namespace {
// Empty data makes no update() call, so that case finishes a fresh computation. substr() clips the
// last piece: 56 bytes in pieces of 63 are one update. A failed finish gives "failed", which can't
// equal a digest.
std::string digest_in_pieces(const std::string& data, std::size_t piece) {
  os::Sha256 h;
  for (std::size_t at = 0; at < data.size(); at += piece) h.update(std::string_view(data).substr(at, piece));
  return h.finish_hex().value_or("failed");
}
}  // namespace

TEST(Sha256, KnownDigests) {
  struct Case {
    std::string data, hex;
  };
  // The last entry passes its length because a plain literal would end at its leading NUL.
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      {std::string("\0\xff\x80", 3), "f742b965f156c10374bc23aea96e3a8aff8facd6fc079defeaa30219ad86f211"},
  };
  for (const auto& c : cases) {
    // Whole, and in pieces that do and do not line up with the 64-byte blocks.
    for (std::size_t piece : {std::size_t{1} << 30, std::size_t{1}, std::size_t{63}, std::size_t{64},
                              std::size_t{262144}})
      EXPECT_EQ(digest_in_pieces(c.data, piece), c.hex) << c.data.size() << " bytes in pieces of " << piece;
  }
}

TEST(Sha256, FinishesOnce) {
  os::Sha256 h;
  h.update("abc");
  ASSERT_TRUE(h.finish_hex());
  EXPECT_FALSE(h.finish_hex()) << "a second digest of a finished computation";
}
