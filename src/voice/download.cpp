#include "voice/download.hpp"

#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "os/files.hpp"
#include "os/http_client.hpp"
#include "os/sha256.hpp"

namespace zelk {

namespace {

using Clock = std::chrono::steady_clock;

// The ".part" file with a write buffer in front of it.
class PartFile {
 public:
  explicit PartFile(os::OutputFile file) : file_(std::move(file)) { buffer_.reserve(download_write_buffer); }

  std::expected<void, std::string> write(std::string_view bytes) {
    if (buffer_.size() + bytes.size() > download_write_buffer) {
      if (auto flushed = flush(); !flushed) return flushed;
    }
    if (bytes.size() >= download_write_buffer) return file_.write(bytes);
    buffer_.append(bytes);
    return {};
  }

  // Writes out the buffer, forces the data to the disk and closes the file.
  std::expected<void, std::string> finish() {
    if (auto flushed = flush(); !flushed) return flushed;
    if (auto synced = file_.sync(); !synced) return synced;
    return file_.close();
  }

 private:
  std::expected<void, std::string> flush() {
    if (buffer_.empty()) return {};
    auto written = file_.write(buffer_);
    buffer_.clear();
    return written;
  }

  os::OutputFile file_;
  std::string buffer_;
};

void emit_progress(shell::App& app, const ModelSpec& spec, std::uint64_t count) {
  nlohmann::ordered_json payload = DownloadProgress{std::string(spec.name), count, spec.size};
  (void)app.emit(download_progress_event, payload);  // a window that cannot be told is no failure
}

// Removes the ".part" file on every way out except a successful move into place.
struct PartGuard {
  std::filesystem::path path;
  bool keep = false;
  ~PartGuard() {
    if (keep) return;
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
};

// Clears the single-flight flag on every way out, also when the task is dropped.
class FlagGuard {
 public:
  explicit FlagGuard(std::atomic<bool>& flag) : flag_(flag) {}
  FlagGuard(const FlagGuard&) = delete;
  FlagGuard& operator=(const FlagGuard&) = delete;
  ~FlagGuard() { flag_.exchange(false); }

 private:
  std::atomic<bool>& flag_;
};

}  // namespace

std::filesystem::path part_path(const std::filesystem::path& model_path) {
  auto part = model_path;
  part += ".part";
  return part;
}

std::expected<void, std::string> download_model(shell::App& app, const ModelSpec& spec,
                                                const std::filesystem::path& model_path) {
  const auto folder = model_path.parent_path();
  if (folder.empty() || !model_path.has_filename()) return std::unexpected("invalid model path");
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return std::unexpected(fmt::format("cannot create {}: {}", os::path_to_utf8_lossy(folder), ec.message()));

  const auto part = part_path(model_path);
  PartGuard guard{part};

  os::HttpClient client(os::HttpLimits{download_connect_timeout, std::chrono::milliseconds(0), 5, 0,
                                       download_read_timeout});
  os::HttpRequest request;
  request.method = "GET";
  request.url = std::string(spec.url);

  std::optional<PartFile> file;
  os::Sha256 digest;
  std::uint64_t count = 0;
  std::string failure;  // why the sink stopped the transfer
  Clock::time_point last_progress;

  // The ".part" file is made once the reply is known to be good: at its first bytes, or at
  // its end when the body is empty.
  auto start = [&]() -> bool {
    auto created = os::OutputFile::create(part);
    if (!created) {
      failure = fmt::format("cannot create {}: {}", os::path_to_utf8_lossy(part), created.error());
      return false;
    }
    file.emplace(std::move(*created));
    emit_progress(app, spec, 0);
    last_progress = Clock::now() - std::chrono::seconds(1);  // the first piece is always reported
    return true;
  };

  auto sink = [&](std::string_view piece, std::uint64_t received) -> bool {
    if (!file && !start()) return false;
    if (auto written = file->write(piece); !written) {
      failure = fmt::format("cannot write model file: {}", written.error());
      return false;
    }
    digest.update(piece);
    count = received;
    if (count > spec.size) {
      failure = "download is larger than expected";
      return false;
    }
    const auto now = Clock::now();
    if (now - last_progress >= download_progress_interval) {
      emit_progress(app, spec, count);
      last_progress = now;
    }
    return true;
  };

  auto end = client.stream(request, sink, download_read_buffer);
  if (!end) return std::unexpected(fmt::format("download failed: {}", end.error().detail));
  switch (end->end) {
    case os::HttpBodyEnd::stopped: return std::unexpected(failure);
    case os::HttpBodyEnd::failed: return std::unexpected(fmt::format("download interrupted: {}", end->detail));
    case os::HttpBodyEnd::complete:
    case os::HttpBodyEnd::cut_short: break;  // the count tells whether it is all there
  }
  if (!file && !start()) return std::unexpected(failure);

  emit_progress(app, spec, count);
  if (auto finished = file->finish(); !finished)
    return std::unexpected(fmt::format("cannot write model file: {}", finished.error()));
  if (count != spec.size) return std::unexpected(fmt::format("download incomplete ({} of {} bytes)", count, spec.size));
  auto hex = digest.finish_hex();
  if (!hex || *hex != spec.digest) return std::unexpected("downloaded model is corrupted (SHA-256 mismatch)");

  std::filesystem::remove(model_path, ec);  // usually absent; a failure shows in the move
  if (auto moved = os::move_replacing(part, model_path); !moved)
    return std::unexpected(fmt::format("cannot move downloaded model into place: {}", moved.error()));
  guard.keep = true;
  return {};
}

asio::awaitable<std::expected<VoiceModelStatus, std::string>> download_catalogue_model(shell::App& app,
                                                                                       VoiceState& state,
                                                                                       const ModelSpec& spec) {
  bool idle = false;
  if (!state.downloading.compare_exchange_strong(idle, true))
    co_return std::unexpected(std::string("a model download is already in progress"));
  std::optional<FlagGuard> flag(std::in_place, state.downloading);

  auto path = model_path(app, spec);
  if (!path) co_return std::unexpected(path.error());

  if (!model_file_complete(*path, spec)) {
    auto job = [&app, &spec, path = *path] { return download_model(app, spec, path); };
    auto done = co_await app.runtime().run_blocking(std::move(job));
    if (!done) co_return std::unexpected(fmt::format("download task failed: {}", done.error()));
    if (!*done) co_return std::unexpected(done->error());
  }
  flag.reset();  // the answer describes the state after the download
  co_return model_status(app, state, spec);
}

asio::awaitable<std::expected<VoiceModelStatus, std::string>> voice_download_model(
    shell::App& app, VoiceState& state, std::optional<std::string> model) {
  auto spec = model_spec(model);
  if (!spec) co_return std::unexpected(spec.error());
  co_return co_await download_catalogue_model(app, state, spec->get());
}

}  // namespace zelk
