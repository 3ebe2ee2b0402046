/*
 * Declares the catalogue row and the status record that the status query and the download share. A
 * name is resolved to a row once, and the remaining calls take that row, so they cannot fail on an
 * unknown name.
 */
#pragma once
// The speech models the transcriber can use, where their files live, and their status.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/record.hpp"
#include "shell/app.hpp"
#include "voice/state.hpp"

namespace zelk {

// The views own nothing: whoever builds a row must keep its text alive, as the string literals of
// the catalogue do.
struct ModelSpec {
  std::string_view name;
  std::string_view file_name;
  std::string_view url;
  std::string_view digest;  // SHA-256, lower-case hex
  // The exact length in bytes; a file of any other length counts as incomplete.
  std::uint64_t size;
};

std::span<const ModelSpec> model_catalogue();

struct VoiceModelStatus {
  std::string model;
  bool downloaded = false;
  std::string path;
  std::uint64_t size_bytes = 0;
  bool downloading = false;
};
SHELL_RECORD(VoiceModelStatus, model, downloaded, path, size_bytes, downloading)

// An absent name is the default model, "small".
std::expected<std::reference_wrapper<const ModelSpec>, std::string> model_spec(
    const std::optional<std::string>& name);
// Gives the place where the file belongs, whether or not it exists.
std::expected<std::filesystem::path, std::string> model_path(const shell::App& app, const ModelSpec& spec);
bool model_file_complete(const std::filesystem::path& path, const ModelSpec& spec);
std::expected<VoiceModelStatus, std::string> model_status(const shell::App& app, const VoiceState& state,
                                                          const ModelSpec& spec);
std::expected<VoiceModelStatus, std::string> voice_model_status(const shell::App& app,
                                                                const VoiceState& state,
                                                                const std::optional<std::string>& model);

}  // namespace zelk
