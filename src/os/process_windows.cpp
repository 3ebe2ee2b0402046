#include "os/process.hpp"

#include <windows.h>

#include <system_error>
#include <thread>
#include <vector>

#include "os/windows_text.hpp"

namespace os {

namespace {

std::string error_text(DWORD code) { return std::system_category().message(static_cast<int>(code)); }

struct Handle {
  HANDLE h = nullptr;
  Handle() = default;
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { reset(); }
  void reset() {
    if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
    h = nullptr;
  }
};

// One argument as the C runtime's command-line parser reads it back: quoted when it holds
// a blank, a tab or a quote (or is empty); backslashes doubled only before a quote.
void append_quoted(std::wstring& line, const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') line.append(backslashes * 2 + 1, L'\\');
    else line.append(backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

void read_all(HANDLE h, std::string& into) {
  char buf[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(h, buf, sizeof buf, &got, nullptr) || got == 0) return;
    into.append(buf, got);
  }
}

// A pipe whose write end alone the child inherits.
bool make_pipe(Handle& read_end, Handle& write_end) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  if (!CreatePipe(&read_end.h, &write_end.h, &sa, 0)) return false;
  return SetHandleInformation(read_end.h, HANDLE_FLAG_INHERIT, 0) != 0;
}

}  // namespace

std::expected<ProcessResult, std::string> run_process(const std::filesystem::path& program,
                                                      std::span<const std::string> args,
                                                      const std::filesystem::path& working_dir) {
  std::error_code ec;
  const auto exe = std::filesystem::absolute(program, ec);
  if (ec) return std::unexpected(ec.message());

  Handle out_r, out_w, err_r, err_w;
  if (!make_pipe(out_r, out_w) || !make_pipe(err_r, err_w)) return std::unexpected(error_text(GetLastError()));

  std::wstring line;
  append_quoted(line, exe.native());
  for (const auto& a : args) {
    line += L' ';
    append_quoted(line, win::widen(a));
  }

  // No input: the null device, at its end at once. (A missing handle is not enough: a
  // runtime may then fall back to a console or the host's own input and wait.)
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  Handle in;
  in.h = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
  if (in.h == INVALID_HANDLE_VALUE) {
    in.h = nullptr;
    return std::unexpected(error_text(GetLastError()));
  }

  // Only these three handles are inherited, so that a child started at the same time by
  // another thread cannot keep this child's pipes open.
  HANDLE inherit[3] = {in.h, out_w.h, err_w.h};
  SIZE_T attr_size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &attr_size);
  std::vector<char> attr_buf(attr_size);
  auto* attrs = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attr_buf.data());
  if (!InitializeProcThreadAttributeList(attrs, 1, 0, &attr_size)) return std::unexpected(error_text(GetLastError()));
  struct AttrGuard {
    LPPROC_THREAD_ATTRIBUTE_LIST a;
    ~AttrGuard() { DeleteProcThreadAttributeList(a); }
  } attr_guard{attrs};
  if (!UpdateProcThreadAttribute(attrs, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherit, sizeof inherit, nullptr,
                                 nullptr))
    return std::unexpected(error_text(GetLastError()));

  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.StartupInfo.hStdInput = in.h;
  si.StartupInfo.hStdOutput = out_w.h;
  si.StartupInfo.hStdError = err_w.h;
  si.lpAttributeList = attrs;

  PROCESS_INFORMATION pi{};
  const std::wstring dir = working_dir.empty() ? std::wstring() : working_dir.native();
  if (!CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, TRUE,
                      CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT, nullptr,
                      dir.empty() ? nullptr : dir.c_str(), &si.StartupInfo, &pi))
    return std::unexpected(error_text(GetLastError()));
  Handle process, thread;
  process.h = pi.hProcess;
  thread.h = pi.hThread;
  in.reset();
  out_w.reset();
  err_w.reset();

  ProcessResult result;
  // Standard error on a thread of its own, standard output here: neither pipe can fill up.
  std::thread err_reader([&] { read_all(err_r.h, result.err); });
  read_all(out_r.h, result.out);
  err_reader.join();

  WaitForSingleObject(process.h, INFINITE);
  DWORD code = 0;
  if (!GetExitCodeProcess(process.h, &code)) return std::unexpected(error_text(GetLastError()));
  result.exit_code = code;
  return result;
}

std::optional<unsigned> available_processors() {
  DWORD_PTR process_mask = 0, system_mask = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask) && process_mask != 0) {
    unsigned n = 0;
    for (DWORD_PTR m = process_mask; m; m &= m - 1) ++n;
    // A mask covers one processor group; a process may run on all groups of a larger system.
    const DWORD all = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    return all > n && process_mask == system_mask ? static_cast<unsigned>(all) : n;
  }
  const DWORD all = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  if (all > 0) return static_cast<unsigned>(all);
  return std::nullopt;
}

std::string executable_name(std::string_view stem) { return std::string(stem) + ".exe"; }

}  // namespace os
