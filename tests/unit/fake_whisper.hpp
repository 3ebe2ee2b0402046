#pragma once
// Where the stand-in transcriber (fake_whisper.cpp) lies: next to the test executable.
#include <filesystem>

#include "os/known_folders.hpp"
#include "os/process.hpp"

namespace testing_support {

inline std::filesystem::path fake_whisper_path() {
  return os::executable_path()->parent_path() / os::executable_name("fake_whisper");
}

}  // namespace testing_support
