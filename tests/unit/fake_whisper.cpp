// A stand-in for the transcriber, for the output and exit-code cases of its run and for
// the child-process tests. Portable C++ only, so that it builds for Linux and Windows.
//
//   fake_whisper @FILE          reads its arguments from FILE (relative to the working folder);
//                               the value after "-m" picks what it does (see below)
//   fake_whisper --argv A B...  writes each argument followed by a NUL byte on stdout
//   fake_whisper --cwd          writes the working folder on stdout
//   fake_whisper --stdin        writes how many bytes standard input gave before its end
//   fake_whisper --big N CODE   writes N bytes to stdout and N to stderr in alternating
//                               64 KiB pieces, then ends with CODE
//   fake_whisper --exit CODE    ends with CODE (unsigned, decimal or 0x hex)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

[[noreturn]] void exit_with(const std::string& text) {
  // The full 32 bits reach the parent on Windows; Linux keeps the low 8.
  const unsigned long code = std::stoul(text, nullptr, 0);
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(static_cast<int>(static_cast<unsigned>(code)));
}

void write(std::FILE* f, const std::string& s) { std::fwrite(s.data(), 1, s.size(), f); }

int big(std::size_t n, const std::string& code) {
  const std::size_t piece = 64 * 1024;
  std::string out_piece(piece, 'o'), err_piece(piece, 'e');
  for (std::size_t done = 0; done < n; done += piece) {
    const std::size_t len = std::min(piece, n - done);
    std::fwrite(out_piece.data(), 1, len, stdout);
    std::fflush(stdout);
    std::fwrite(err_piece.data(), 1, len, stderr);
    std::fflush(stderr);
  }
  exit_with(code);
}

std::vector<std::string> read_arguments(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot open arguments file %s\n", file.c_str());
    std::exit(90);
  }
  std::stringstream ss;
  ss << in.rdbuf();
  std::vector<std::string> args;
  std::string line;
  std::istringstream lines(ss.str());
  while (std::getline(lines, line)) args.push_back(line);
  return args;
}

std::string value_after(const std::vector<std::string>& args, const std::string& flag) {
  for (std::size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == flag) return args[i + 1];
  return {};
}

int transcriber(const std::string& args_file) {
  const auto args = read_arguments(args_file);
  const std::string mode = value_after(args, "-m");
  const std::string wav = value_after(args, "-f");
  if (!std::filesystem::is_regular_file(wav)) {
    std::fprintf(stderr, "no audio file %s in the working folder\n", wav.c_str());
    return 91;
  }
  if (mode == "three-lines") {
    write(stdout, "  [BLANK_AUDIO] \r\n\r\n   Help me at the station.  \r\n");
    return 0;
  }
  if (mode == "blank-only") {
    write(stdout, "[BLANK_AUDIO]\n  [BLANK_AUDIO]  \n[blank_audio]\n");
    return 0;
  }
  if (mode == "five-errors") {
    write(stderr, "first\n second\n\n   \nthird \r\n  fourth\r\nfifth line\n");
    return 1;
  }
  if (mode == "silent-failure") return 1;
  if (mode.rfind("exit-", 0) == 0) {
    write(stderr, "ending with " + mode.substr(5) + "\n");
    exit_with(mode.substr(5));
  }
  if (mode.rfind("big-", 0) == 0) return big(std::stoul(mode.substr(4)), "0");
  // Echo: the arguments as read, one per line, so a test sees what arrived.
  for (const auto& a : args) write(stdout, a + "\n");
  return 0;
}

}  // namespace

// The arguments as UTF-8, the program's own name first (from the per-OS entry point).
int fake_main(const std::vector<std::string>& argv) {
  const auto argc = static_cast<int>(argv.size());
  if (argc < 2) return 64;
  const std::string first = argv[1];
  if (first.size() > 1 && first[0] == '@') return transcriber(first.substr(1));
  if (first == "--argv") {
    for (int i = 2; i < argc; ++i) {
      write(stdout, argv[static_cast<std::size_t>(i)]);
      std::fputc('\0', stdout);
    }
    return 0;
  }
  if (first == "--cwd") {
    const auto cwd = std::filesystem::current_path().u8string();
    write(stdout, std::string(cwd.begin(), cwd.end()));
    return 0;
  }
  if (first == "--stdin") {
    std::size_t n = 0;
    char buf[4096];
    while (std::size_t got = std::fread(buf, 1, sizeof buf, stdin)) n += got;
    write(stdout, std::to_string(n));
    return 0;
  }
  if (first == "--big" && argc == 4) return big(std::stoul(argv[2]), argv[3]);
  if (first == "--exit" && argc == 3) exit_with(argv[2]);
  return 64;
}
