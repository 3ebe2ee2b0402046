#pragma once
// SHA-256 computed piece by piece, from the system's cryptography library.
#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace os {

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(std::string_view bytes);
  // The digest of everything given, as 64 lower-case hexadecimal digits; ends the computation.
  // An error is the library's text (it also covers a failed start or update).
  std::expected<std::string, std::string> finish_hex();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace os
