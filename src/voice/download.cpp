#include "voice/download.hpp"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "os/files.hpp"
#include "os/http_client.hpp"
#include "os/sha256.hpp"
#include "zelk/contract.hpp"

namespace zelk {

namespace {

using Clock = std::chrono::steady_clock;

// The ".part" file behind a 1 MiB write buffer, with the digest computed on the way. While
// the receiving thread fills one buffer, a thread of its own hashes and writes the one filled
// before, so that hashing does not hold up the transfer (two buffers, whatever the size).
class PartFile {
 public:
  explicit PartFile(os::OutputFile file) : file_(std::move(file)) {
    for (auto& b : buffers_) b.reserve(download_write_buffer);
    thread_ = std::thread([this] { work(); });
  }
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;
  ~PartFile() { stop(); }

  std::expected<void, std::string> write(std::string_view bytes) {
    while (!bytes.empty()) {
      auto& buffer = buffers_[filling_];
      const auto take = std::min(download_write_buffer - buffer.size(), bytes.size());
      buffer.append(bytes.substr(0, take));
      bytes.remove_prefix(take);
      if (buffer.size() == download_write_buffer) {
        if (auto handed = hand_over(); !handed) return handed;
      }
    }
    return {};
  }

  struct Finished {
    std::expected<void, std::string> written;  // the system's text for a failed write, sync or close
    std::expected<std::string, std::string> digest;
  };
  // Writes out what is left, forces the data to the disk and closes the file.
  Finished finish() {
    Finished out{{}, std::unexpected(std::string("not finished"))};
    if (!buffers_[filling_].empty()) out.written = hand_over();
    if (out.written) out.written = wait_idle();
    stop();
    if (out.written) out.written = file_.sync();
    if (out.written) out.written = file_.close();
    out.digest = digest_.finish_hex();
    return out;
  }

 private:
  std::expected<void, std::string> wait_idle() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !job_; });
    if (!error_.empty()) return std::unexpected(error_);
    return {};
  }

  // Gives the filled buffer to the thread and goes on with the other one.
  std::expected<void, std::string> hand_over() {
    if (auto idle = wait_idle(); !idle) return idle;
    {
      std::scoped_lock lock(mutex_);
      job_ = true;
      filling_ = 1 - filling_;
    }
    changed_.notify_all();
    return {};
  }

  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return job_ || stopping_; });
      if (!job_) return;
      auto& buffer = buffers_[1 - filling_];
      const bool failed = !error_.empty();
      lock.unlock();
      std::expected<void, std::string> written;
      if (!failed) {
        digest_.update(buffer);
        written = file_.write(buffer);
      }
      buffer.clear();
      lock.lock();
      if (!written) error_ = written.error();
      job_ = false;
      changed_.notify_all();
    }
  }

  void stop() {
    {
      std::scoped_lock lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  os::OutputFile file_;
  os::Sha256 digest_;
  std::array<std::string, 2> buffers_;
  int filling_ = 0;  // the buffer the receiving thread appends to
  std::mutex mutex_;
  std::condition_variable changed_;
  bool job_ = false;  // the other buffer is being hashed and written
  bool stopping_ = false;
  std::string error_;  // the first failed write
  std::thread thread_;
};

void emit_progress(shell::App& app, const ModelSpec& spec, std::uint64_t count) {
  nlohmann::ordered_json payload = DownloadProgress{std::string(spec.name), count, spec.size};
  (void)app.emit(contract::event::voice_download_progress, payload);  // a window that cannot be told is no failure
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
    file.emplace(std::move(*created));  // and its thread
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
  auto finished = file->finish();
  if (!finished.written) return std::unexpected(fmt::format("cannot write model file: {}", finished.written.error()));
  if (count != spec.size) return std::unexpected(fmt::format("download incomplete ({} of {} bytes)", count, spec.size));
  if (!finished.digest || *finished.digest != spec.digest)
    return std::unexpected("downloaded model is corrupted (SHA-256 mismatch)");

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
    auto done = co_await app.runtime().run_blocking(job);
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
