/*
 * Resolves a model name to a row of a fixed table, derives the file's place from that row and
 * judges by the file's size whether the model is present. The status command chains these steps
 * and passes the first error text on unchanged. Nothing here writes to the disk or changes the
 * shared state.
 */
#include "voice/catalogue.hpp"

#include <array>

#include <fmt/format.h>

#include "os/files.hpp"

namespace zelk {

namespace {
// The first row is the default for an absent name, so the order matters. The table lasts as long
// as the program, which keeps the spans and references handed out below valid.
constexpr std::array<ModelSpec, 2> catalogue{{
    {"small", "ggml-small.bin",
     "https://huggingface.co/ggerganov/whisper.cpp/resolve/main/ggml-small.bin",
     "1be3a9b2063867b937e64e2ec7483364a79917e157fa98c5d94b5c1fffea987b", 487601967},
    {"base", "ggml-base.bin",
     "https://huggingface.co/ggerganov/whisper.cpp/resolve/main/ggml-base.bin",
     "60ed5bc3dd14eea856493d334349b405782ddcaf0028d4b5df4088345fba2efe", 147951465},
}};
}  // namespace

std::span<const ModelSpec> model_catalogue() { return catalogue; }

std::expected<std::reference_wrapper<const ModelSpec>, std::string> model_spec(
    const std::optional<std::string>& name) {
  if (!name) return std::cref(catalogue[0]);
  // The match is exact, including case.
  for (const auto& row : catalogue)
    if (row.name == *name) return std::cref(row);
  return std::unexpected(fmt::format("unknown voice model '{}'", *name));
}

std::expected<std::filesystem::path, std::string> model_path(const shell::App& app, const ModelSpec& spec) {
  auto dir = app.path().app_data_dir();
  if (!dir) return std::unexpected(fmt::format("cannot locate app data folder: {}", dir.error()));
  return *dir / "models" / std::filesystem::path(std::string(spec.file_name));
}

// Compares the size alone and does not read the digest; download_model checks that before it moves
// a file to this path. A missing file, a folder or a failed query gives false, without an
// exception.
bool model_file_complete(const std::filesystem::path& path, const ModelSpec& spec) {
  std::error_code ec;
  auto st = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::is_regular_file(st)) return false;
  auto size = std::filesystem::file_size(path, ec);
  return !ec && size == spec.size;
}

std::expected<VoiceModelStatus, std::string> model_status(const shell::App& app, const VoiceState& state,
                                                          const ModelSpec& spec) {
  auto path = model_path(app, spec);
  if (!path) return std::unexpected(path.error());
  VoiceModelStatus s;
  s.downloaded = model_file_complete(*path, spec);
  s.path = os::path_to_utf8_lossy(*path);
  s.model = std::string(spec.name);
  s.size_bytes = spec.size;
  // One flag serves the whole catalogue, so this is also true while a different model is being
  // downloaded.
  s.downloading = state.downloading.load();
  return s;
}

std::expected<VoiceModelStatus, std::string> voice_model_status(const shell::App& app,
                                                                const VoiceState& state,
                                                                const std::optional<std::string>& model) {
  auto spec = model_spec(model);
  if (!spec) return std::unexpected(spec.error());
  return model_status(app, state, spec->get());
}

}  // namespace zelk
