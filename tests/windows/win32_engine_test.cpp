// vuvevid.dll loaded by a program: unloading it while a job runs.
#include <gtest/gtest.h>

#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wav_fixture.h"
#include "tests/windows/win32_test_util.h"

namespace vek {
namespace {

using Entry = LRESULT(CALLBACK*)(HWND, UINT, WPARAM, LPARAM);

LRESULT call(Entry entry, const char* command, const std::string& a = "", const std::string& b = "") {
  return entry(reinterpret_cast<HWND>(const_cast<char*>(command)),
               static_cast<UINT>(reinterpret_cast<UINT_PTR>(a.c_str())), reinterpret_cast<WPARAM>(b.c_str()), 0);
}

// The host frees the engine while its worker encodes: FreeLibrary returns at
// once (the worker's own reference keeps the module mapped until the worker
// ends), instead of the unload waiting in the loader for the worker, which
// needs the loader to end.
TEST(Win32Engine, FreeingTheEngineWhileItEncodesNeitherWaitsNorUnmapsTheWorker) {
  test::TempDir temp;
  test::ScopedTmpdir tmp(temp.path());
  ASSERT_TRUE(::CreateDirectoryA(temp.windows("VekSoftware").c_str(), nullptr));
  ASSERT_TRUE(::CopyFileA((wintest::programFolder() + "zoraz3ada100.dll").c_str(),
                          temp.windows("VekSoftware\\zoraz3ada100.dll").c_str(), TRUE));
  const std::string engineCopy = temp.windows("vuvevid-unload.dll");
  ASSERT_TRUE(::CopyFileA((wintest::programFolder() + "vuvevid.dll").c_str(), engineCopy.c_str(), TRUE));
  // A minute of audio: the job is still running when the engine is freed.
  test::writeToneWav(temp.file("long.wav"), 2, 44100, 44100 * 60);

  HMODULE engine = ::LoadLibraryA(engineCopy.c_str());
  ASSERT_NE(engine, nullptr);
  auto entry = reinterpret_cast<Entry>(reinterpret_cast<void*>(::GetProcAddress(engine, "interface1")));
  ASSERT_NE(entry, nullptr);
  ASSERT_EQ(call(entry, "passfiles", temp.windows("long.wav"), temp.windows("long.mp3")), 0);
  ASSERT_EQ(call(entry, "intreturn"), 1000) << "the job runs";

  EXPECT_TRUE(::FreeLibrary(engine));
  EXPECT_NE(::GetModuleHandleA(engineCopy.c_str()), nullptr) << "the running worker keeps its module";
  // The job runs to its end, and then the worker lets the module go.
  const DWORD start = ::GetTickCount();
  while (::GetModuleHandleA(engineCopy.c_str()) != nullptr && ::GetTickCount() - start < 100000) ::Sleep(10);
  EXPECT_EQ(::GetModuleHandleA(engineCopy.c_str()), nullptr) << "the module went with the worker";
  EXPECT_GT(test::readFile(temp.file("long.mp3")).size(), 100000u) << "the whole minute was encoded";
}

}  // namespace
}  // namespace vek
