#include "os/sha256.hpp"

#include <windows.h>

#include <bcrypt.h>

#include <fmt/format.h>

namespace os {

namespace {
std::string status_error(std::string_view step, NTSTATUS status) {
  return fmt::format("SHA-256 {} failed: NTSTATUS 0x{:08x}", step, static_cast<unsigned long>(status));
}

// One algorithm provider for the whole process: opening one is the expensive step.
BCRYPT_ALG_HANDLE provider(NTSTATUS& status) {
  static NTSTATUS opened = 0;
  static BCRYPT_ALG_HANDLE alg = [] {
    BCRYPT_ALG_HANDLE h = nullptr;
    opened = BCryptOpenAlgorithmProvider(&h, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
    return BCRYPT_SUCCESS(opened) ? h : nullptr;
  }();
  status = opened;
  return alg;
}
}  // namespace

struct Sha256::Impl {
  BCRYPT_HASH_HANDLE hash = nullptr;
  std::string error;  // the first failure; later steps do nothing
};

Sha256::Sha256() : impl_(std::make_unique<Impl>()) {
  NTSTATUS status = 0;
  BCRYPT_ALG_HANDLE alg = provider(status);
  if (!alg) {
    impl_->error = status_error("start", status);
    return;
  }
  status = BCryptCreateHash(alg, &impl_->hash, nullptr, 0, nullptr, 0, 0);
  if (!BCRYPT_SUCCESS(status)) {
    impl_->hash = nullptr;
    impl_->error = status_error("start", status);
  }
}

Sha256::~Sha256() {
  if (impl_->hash) BCryptDestroyHash(impl_->hash);
}

void Sha256::update(std::string_view bytes) {
  while (impl_->error.empty() && !bytes.empty()) {
    const ULONG n = bytes.size() > 0x40000000u ? 0x40000000u : static_cast<ULONG>(bytes.size());
    NTSTATUS status = BCryptHashData(impl_->hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())), n, 0);
    if (!BCRYPT_SUCCESS(status)) impl_->error = status_error("update", status);
    bytes.remove_prefix(n);
  }
}

std::expected<std::string, std::string> Sha256::finish_hex() {
  if (!impl_->error.empty()) return std::unexpected(impl_->error);
  UCHAR digest[32];
  NTSTATUS status = BCryptFinishHash(impl_->hash, digest, sizeof digest, 0);
  if (!BCRYPT_SUCCESS(status)) {
    impl_->error = status_error("finish", status);
    return std::unexpected(impl_->error);
  }
  impl_->error = "SHA-256 already finished";
  std::string hex;
  hex.reserve(64);
  for (UCHAR b : digest) hex += fmt::format("{:02x}", b);
  return hex;
}

}  // namespace os
