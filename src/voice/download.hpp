#pragma once
// Downloading a model of the catalogue: progress events, size and digest checks, and a
// ".part" file that replaces the model file only once it is complete and verified.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include <asio/awaitable.hpp>

#include "shell/record.hpp"
#include "shell/app.hpp"
#include "voice/catalogue.hpp"

namespace zelk {

inline constexpr std::chrono::seconds download_connect_timeout{20};
inline constexpr std::chrono::seconds download_read_timeout{60};  // the longest wait for data
inline constexpr std::size_t download_read_buffer = 262144;
inline constexpr std::size_t download_write_buffer = 1048576;
inline constexpr std::chrono::milliseconds download_progress_interval{200};

struct DownloadProgress {
  std::string model;
  std::uint64_t downloaded = 0;
  std::uint64_t total = 0;
};
SHELL_RECORD(DownloadProgress, model, downloaded, total)

// The ".part" file beside the model file ("ggml-small.bin.part").
std::filesystem::path part_path(const std::filesystem::path& model_path);

// The blocking download of `spec` to `model_path`; emits progress to every window of `app`.
std::expected<void, std::string> download_model(shell::App& app, const ModelSpec& spec,
                                                const std::filesystem::path& model_path);

// The command's steps for one row: the single-flight flag, the download on the pool for
// blocking work unless the file is already complete, and the status afterwards.
asio::awaitable<std::expected<VoiceModelStatus, std::string>> download_catalogue_model(shell::App& app,
                                                                                       VoiceState& state,
                                                                                       const ModelSpec& spec);

// The command: only rows of the catalogue, by name (absent: "small").
asio::awaitable<std::expected<VoiceModelStatus, std::string>> voice_download_model(
    shell::App& app, VoiceState& state, std::optional<std::string> model);

}  // namespace zelk
