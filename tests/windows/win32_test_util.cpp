/*
 * Gives the Windows tests private folders, whole-file reads and writes that go straight to the
 * Win32 API, and a second process to act against the files under test. The second process is
 * started from the test program's own folder through one shared routine. It is either run to its
 * end for its exit code, or kept alive with a library loaded while two named events carry the
 * signals "loaded" and "let go".
 */
#include "tests/windows/win32_test_util.h"

#include <gtest/gtest.h>

namespace vek::wintest {

std::string programFolder() {
  char name[MAX_PATH];
  const DWORD n = ::GetModuleFileNameA(nullptr, name, sizeof name);
  std::string path(name, n);
  // Adding 1 keeps the backslash: in "C:\t\a.exe" the last one is at index 4, so the first five
  // characters, "C:\t\", remain.
  return path.substr(0, path.find_last_of('\\') + 1);
}

TempFolder::TempFolder() {
  char base[MAX_PATH];
  ::GetTempPathA(sizeof base, base);
  for (unsigned n = ::GetTickCount() ^ ::GetCurrentProcessId();; ++n) {
    path_ = std::string(base) + "vek-test-" + std::to_string(n) + "\\";
    // Creation fails on a name that exists, so a folder left by another run is not taken over; the
    // loop moves on to the next number.
    if (::CreateDirectoryA(path_.c_str(), nullptr)) return;
  }
}

TempFolder::~TempFolder() {
  WIN32_FIND_DATAA entry{};
  HANDLE search = ::FindFirstFileA((path_ + "*").c_str(), &entry);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = path_ + entry.cFileName;
      ::SetFileAttributesA(name.c_str(), FILE_ATTRIBUTE_NORMAL);
      ::DeleteFileA(name.c_str());
    } while (::FindNextFileA(search, &entry));
    ::FindClose(search);
  }
  ::RemoveDirectoryA(path_.c_str());
}

void writeFile(const std::string& path, const std::string& bytes) {
  HANDLE h = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  // A failed ASSERT leaves only this helper; the calling test is marked as failed but continues.
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
  DWORD put = 0;
  EXPECT_TRUE(::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) && put == bytes.size());
  ::CloseHandle(h);
}

std::string readFile(const std::string& path) {
  // All three share flags are needed to read a file that someone else holds open for writing;
  // without FILE_SHARE_WRITE this open would itself be refused.
  HANDLE h = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "<unreadable>";
  std::string bytes;
  char chunk[65536];
  DWORD got = 0;
  while (::ReadFile(h, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
  ::CloseHandle(h);
  return bytes;
}

namespace {

bool startOther(const std::string& arguments, PROCESS_INFORMATION& process) {
  std::string command = "\"" + programFolder() + "vek_other_process.exe\" " + arguments;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  // CreateProcessA wants a writable command line, hence data() on a local string. Handles are not
  // inherited, so the child does not keep the test's files open.
  if (::CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return true;
  }
  ADD_FAILURE() << "cannot start " << command;
  return false;
}

}  // namespace

LibraryHolder::LibraryHolder(const std::string& path) {
  const std::string name =
      "vek-holder-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(::GetTickCount());
  ready_ = ::CreateEventA(nullptr, TRUE, FALSE, (name + "-ready").c_str());
  done_ = ::CreateEventA(nullptr, TRUE, FALSE, (name + "-done").c_str());
  if (!startOther("hold \"" + path + "\" " + name + "-ready " + name + "-done", process_)) return;
  // Waiting on the process as well ends the wait if the holder exits early; the result is then
  // WAIT_OBJECT_0 + 1 and the check fails instead of hanging.
  HANDLE either[] = {ready_, process_.hProcess};
  EXPECT_EQ(::WaitForMultipleObjects(2, either, FALSE, INFINITE), WAIT_OBJECT_0) << "the holder did not load " << path;
}

LibraryHolder::~LibraryHolder() {
  ::SetEvent(done_);
  if (process_.hProcess != nullptr) {
    ::WaitForSingleObject(process_.hProcess, INFINITE);
    ::CloseHandle(process_.hThread);
    ::CloseHandle(process_.hProcess);
  }
  ::CloseHandle(ready_);
  ::CloseHandle(done_);
}

DWORD otherProcess(const std::string& arguments) {
  PROCESS_INFORMATION process{};
  // A failed start has already been recorded as a test failure, so a test that merely expects a
  // non-zero code cannot pass because of this value.
  if (!startOther(arguments, process)) return 0xFFFFFFFF;
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0xFFFFFFFF;
  ::GetExitCodeProcess(process.hProcess, &code);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return code;
}

}  // namespace vek::wintest
