#pragma once
// Child processes: one program run to its end with its output captured.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace os {

struct ProcessResult {
  // The exit code; on Linux a process ended by a signal gives 128 plus the signal number.
  std::uint32_t exit_code = 0;
  std::string out;  // standard output, whole
  std::string err;  // standard error, whole
};

// Runs `program` with `args` (UTF-8, no shell: each one reaches the child as it is) in
// `working_dir` (the current folder when empty), with no standard input and no console
// window, and waits for its end without a time limit. Both output streams are read at
// the same time, so a child that fills one pipe never blocks the other. An error is the
// system's text when the program cannot be started.
std::expected<ProcessResult, std::string> run_process(const std::filesystem::path& program,
                                                      std::span<const std::string> args,
                                                      const std::filesystem::path& working_dir);

// The number of logical processors this process may run on, or nothing when unknown.
std::optional<unsigned> available_processors();

// A program's file name on this platform: "name.exe" on Windows, "name" elsewhere.
std::string executable_name(std::string_view stem);

}  // namespace os
