// Two copies of the program under Wine: the instance flag and the overlay window search.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

// One running stand-in copy (instance_copy.exe) with pipes to its standard input and output.
class Copy {
 public:
  // Both pipes are created inheritable, then this side's ends are taken out of inheritance again.
  // The child would otherwise hold a writing end of its own standard input and see no end of file
  // there.
  Copy() {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    // The quotes keep a test folder with blanks in its path as one argument. CreateProcessW may
    // write into its command line, hence a changeable string.
    std::wstring line = L"\"" + (std::filesystem::path(self).parent_path() / L"instance_copy.exe").wstring() + L"\"";
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE in_read, out_write;
    CreatePipe(&in_read, &in_, &sa, 0);
    CreatePipe(&out_, &out_write, &sa, 0);
    SetHandleInformation(in_, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(out_, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in_read;
    si.hStdOutput = out_write;
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    started_ = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi_);
    // The child has its own duplicates by now. If this side kept out_write open, ReadFile in ask
    // would wait forever once the copy had ended.
    CloseHandle(in_read);
    CloseHandle(out_write);
  }
  ~Copy() { quit(); }
  bool started() const { return started_; }

  // One line out, one line back. Reading byte by byte stops exactly at the line end, so nothing of
  // a later answer is swallowed. Carriage returns are dropped because the copy's text-mode output
  // ends lines with CR LF.
  std::string ask(const std::string& command) {
    std::string line = command + "\n";
    DWORD n = 0;
    if (!WriteFile(in_, line.data(), static_cast<DWORD>(line.size()), &n, nullptr)) return "write failed";
    std::string answer;
    char c;
    while (ReadFile(out_, &c, 1, &n, nullptr) && n == 1 && c != '\n')
      if (c != '\r') answer += c;
    return answer;
  }

  // Ends the copy and waits until its process is gone.
  void quit() {
    if (!started_) return;
    // The copy gives no answer to this command; ask returns an empty string when the pipe breaks
    // as the process ends.
    ask("quit");
    WaitForSingleObject(pi_.hProcess, INFINITE);
    CloseHandle(pi_.hProcess);
    CloseHandle(pi_.hThread);
    CloseHandle(in_);
    CloseHandle(out_);
    // Makes a second call, such as the one from the destructor, do nothing.
    started_ = false;
  }

 private:
  HANDLE in_ = nullptr, out_ = nullptr;
  PROCESS_INFORMATION pi_{};
  bool started_ = false;
};

TEST(InstallInfoTwoCopies, FlagAndWindowSearch) {
  auto first = std::make_unique<Copy>();
  ASSERT_TRUE(first->started());
  EXPECT_EQ(first->ask("flag"), "false") << "the first copy finds no other";
  EXPECT_EQ(first->ask("detect"), "false");
  ASSERT_EQ(first->ask("window"), "ok");
  EXPECT_EQ(first->ask("detect"), "false") << "its own overlay is skipped";

  auto second = std::make_unique<Copy>();
  ASSERT_TRUE(second->started());
  EXPECT_EQ(second->ask("flag"), "true") << "the second copy finds the first's flag";
  EXPECT_EQ(second->ask("detect"), "true") << "through the flag alone, before any overlay of its own";
  EXPECT_EQ(first->ask("detect"), "false") << "the second copy has no overlay yet";
  ASSERT_EQ(second->ask("window"), "ok");
  EXPECT_EQ(first->ask("detect"), "true") << "the first copy finds the second's overlay";

  // Destroying the object waits for the process to end, so the next question surely meets a system
  // without the first copy.
  first.reset();
  EXPECT_EQ(second->ask("detect"), "true") << "the flag does not change after the first copy ended";
  second.reset();

  Copy later;
  ASSERT_TRUE(later.started());
  EXPECT_EQ(later.ask("flag"), "false") << "after both ended the flag is free again";
  ASSERT_EQ(later.ask("window"), "ok");
  EXPECT_EQ(later.ask("detect"), "false");
}

}  // namespace
