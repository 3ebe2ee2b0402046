#include "os/sha256.hpp"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <fmt/format.h>

namespace os {

namespace {
std::string library_error(std::string_view step) {
  const unsigned long code = ERR_get_error();
  char text[256] = {};
  if (code) ERR_error_string_n(code, text, sizeof text);
  return fmt::format("SHA-256 {} failed{}{}", step, code ? ": " : "", text);
}
}  // namespace

struct Sha256::Impl {
  EVP_MD_CTX* ctx = nullptr;
  std::string error;  // the first failure; later steps do nothing
};

Sha256::Sha256() : impl_(std::make_unique<Impl>()) {
  impl_->ctx = EVP_MD_CTX_new();
  if (!impl_->ctx || EVP_DigestInit_ex(impl_->ctx, EVP_sha256(), nullptr) != 1) impl_->error = library_error("start");
}

Sha256::~Sha256() { EVP_MD_CTX_free(impl_->ctx); }

void Sha256::update(std::string_view bytes) {
  if (!impl_->error.empty() || bytes.empty()) return;
  if (EVP_DigestUpdate(impl_->ctx, bytes.data(), bytes.size()) != 1) impl_->error = library_error("update");
}

std::expected<std::string, std::string> Sha256::finish_hex() {
  if (!impl_->error.empty()) return std::unexpected(impl_->error);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (EVP_DigestFinal_ex(impl_->ctx, digest, &n) != 1 || n != 32) {
    impl_->error = library_error("finish");
    return std::unexpected(impl_->error);
  }
  impl_->error = "SHA-256 already finished";
  std::string hex;
  hex.reserve(64);
  for (unsigned int i = 0; i < n; ++i) hex += fmt::format("{:02x}", digest[i]);
  return hex;
}

}  // namespace os
