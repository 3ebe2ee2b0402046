// The wide command line, so that arguments outside the ANSI code page arrive whole.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include <string>
#include <vector>

int fake_main(const std::vector<std::string>& argv);

int wmain(int argc, wchar_t** argv) {
  // Bytes as written, as on Linux: no LF to CR LF translation.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<std::size_t>(n > 0 ? n - 1 : 0), '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, s.data(), n, nullptr, nullptr);
    args.push_back(std::move(s));
  }
  return fake_main(args);
}
