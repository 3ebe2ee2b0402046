// Model download throughput against `curl -o` of the same file from the stand-in server on
// loopback, and SHA-256 speed against `sha256sum`, in the same run.
//
// Usage: voice_download [megabytes] [rounds]   (default 200 MB, 5 rounds; run it through
// bench/voice_download.sh). The download writes through its buffer, hashes, syncs and
// renames, as it does for a real model; curl only writes (a second baseline adds the sync).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "alert_request_server.hpp"
#include "os/sha256.hpp"
#include "support.hpp"
#include "voice/download.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Bytes that do not compress and do not repeat within a piece.
void make_file(const fs::path& p, std::uint64_t size) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  std::mt19937_64 rng(20261231);
  std::vector<std::uint64_t> block(1 << 17);
  for (std::uint64_t done = 0; done < size;) {
    for (auto& w : block) w = rng();
    const auto n = std::min<std::uint64_t>(size - done, block.size() * 8);
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n));
    done += n;
  }
}

std::string sha256_of(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::vector<char> buf(262144);
  os::Sha256 h;
  while (in.read(buf.data(), static_cast<std::streamsize>(buf.size())) || in.gcount() > 0)
    h.update(std::string_view(buf.data(), static_cast<std::size_t>(in.gcount())));
  return h.finish_hex().value();
}

int run(const std::string& cmd) { return std::system(cmd.c_str()); }

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t megabytes = argc > 1 ? std::stoull(argv[1]) : 200;
  const int rounds = argc > 2 ? std::stoi(argv[2]) : 5;
  const std::uint64_t size = megabytes * 1000 * 1000;

  testing_support::TempDir work;
  const auto served = work.path() / "served";
  fs::create_directories(served);
  const auto file = served / "model.bin";
  fmt::print("making a {} MB file\n", megabytes);
  make_file(file, size);
  const std::string digest = sha256_of(file);

  // --- SHA-256: this service over data in memory vs sha256sum over the file (in the page cache) ---
  {
    std::string data(size, '\0');
    std::ifstream(file, std::ios::binary).read(data.data(), static_cast<std::streamsize>(size));
    run(fmt::format("cat '{}' > /dev/null", file.string()));
    std::vector<double> ours, theirs;
    for (int r = 0; r < rounds; ++r) {
      auto t = Clock::now();
      os::Sha256 h;
      for (std::uint64_t at = 0; at < size; at += 262144) h.update(std::string_view(data).substr(at, 262144));
      if (h.finish_hex().value() != digest) return 1;
      ours.push_back(seconds_since(t));
      t = Clock::now();
      run(fmt::format("sha256sum '{}' > /dev/null", file.string()));
      theirs.push_back(seconds_since(t));
    }
    const double mb = static_cast<double>(size) / 1e6;
    fmt::print("sha256: ours {:.0f} MB/s, sha256sum {:.0f} MB/s, ratio {:.2f}\n", mb / median(ours),
               mb / median(theirs), median(theirs) / median(ours));
  }

  // --- download: download_model (buffer, hash, sync, rename) vs curl -o ---
  testing_support::StandInServer server(served.string());
  testing_support::TestApp t;
  const std::string url = server.url() + "/files/model.bin";
  const std::string name = "bench", file_name = "ggml-bench.bin";
  const zelk::ModelSpec spec{name, file_name, url, digest, size};
  const auto target = work.path() / "models" / "ggml-bench.bin";
  const auto curl_target = work.path() / "curl.bin";
  std::vector<double> ours, theirs, theirs_synced;
  for (int r = 0; r < rounds; ++r) {
    // Alternate the order, so neither always runs on a warmer machine.
    auto ours_once = [&] {
      fs::remove(target);
      auto start = Clock::now();
      auto done = zelk::download_model(t.app(), spec, target);
      ours.push_back(seconds_since(start));
      if (!done) {
        fmt::print(stderr, "download failed: {}\n", done.error());
        std::exit(1);
      }
    };
    auto curl_once = [&] {
      fs::remove(curl_target);
      auto start = Clock::now();
      if (run(fmt::format("curl -s -f -o '{}' '{}'", curl_target.string(), url)) != 0) std::exit(1);
      theirs.push_back(seconds_since(start));
      // The same with the file forced to the disk, as the download does before its rename.
      fs::remove(curl_target);
      start = Clock::now();
      if (run(fmt::format("curl -s -f -o '{0}' '{1}' && sync '{0}'", curl_target.string(), url)) != 0) std::exit(1);
      theirs_synced.push_back(seconds_since(start));
    };
    if (r % 2) {
      curl_once();
      ours_once();
    } else {
      ours_once();
      curl_once();
    }
  }
  const double mb = static_cast<double>(size) / 1e6;
  const double ratio = median(theirs) / median(ours);
  fmt::print("download: ours {:.0f} MB/s (hashing, synced), curl -o {:.0f} MB/s, throughput ratio {:.2f} (goal >= 0.9)\n",
             mb / median(ours), mb / median(theirs), ratio);
  fmt::print("          curl -o then sync of the file {:.0f} MB/s, throughput ratio {:.2f}\n", mb / median(theirs_synced),
             median(theirs_synced) / median(ours));
  return 0;
}
