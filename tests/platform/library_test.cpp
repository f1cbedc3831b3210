#include "platform/library.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/path_map.h"
#include "tests/support/temp_dir.h"

namespace vek::platform {
namespace {

using Bump = int32_t (*)();

TEST(Library, TwoCopiesUnderTwoNamesKeepSeparateGlobals) {
  test::TempDir dir;
  std::filesystem::copy_file(VEK_TEST_GLOBALS_LIBRARY, dir.file("one.dll"));
  std::filesystem::copy_file(VEK_TEST_GLOBALS_LIBRARY, dir.file("two.dll"));
  ModuleHandle one = LoadLibraryA(dir.windows("one.dll"));
  ModuleHandle two = LoadLibraryA(dir.windows("two.dll"));
  ASSERT_NE(one, nullptr);
  ASSERT_NE(two, nullptr);
  ASSERT_NE(one, two);
  auto bumpOne = reinterpret_cast<Bump>(GetProcAddress(one, "bumpCounter"));
  auto bumpTwo = reinterpret_cast<Bump>(GetProcAddress(two, "bumpCounter"));
  ASSERT_NE(bumpOne, nullptr);
  EXPECT_EQ(bumpOne(), 1);
  EXPECT_EQ(bumpOne(), 2);
  EXPECT_EQ(bumpTwo(), 1);
  EXPECT_TRUE(FreeLibrary(one));
  EXPECT_TRUE(FreeLibrary(two));
}

TEST(Library, FreeingClosesExactlyAsOftenAsOpened) {
  test::TempDir dir;
  std::filesystem::copy_file(VEK_TEST_GLOBALS_LIBRARY, dir.file("lib.dll"));
  ModuleHandle first = LoadLibraryA(dir.windows("lib.dll"));
  ModuleHandle second = LoadLibraryA(dir.windows("lib.dll"));
  ASSERT_EQ(first, second);
  EXPECT_EQ(libraryReferences(first), 2);
  auto bump = reinterpret_cast<Bump>(GetProcAddress(first, "bumpCounter"));
  EXPECT_EQ(bump(), 1);
  // Free until it fails, as a Windows caller does: two successes, then refusal
  // without any further dlclose.
  EXPECT_TRUE(FreeLibrary(first));
  EXPECT_TRUE(FreeLibrary(first));
  EXPECT_FALSE(FreeLibrary(first));
  EXPECT_EQ(libraryReferences(first), 0);
  // Loading again gives a fresh module: its global starts over.
  ModuleHandle again = LoadLibraryA(dir.windows("lib.dll"));
  auto bumpAgain = reinterpret_cast<Bump>(GetProcAddress(again, "bumpCounter"));
  EXPECT_EQ(bumpAgain(), 1);
  EXPECT_TRUE(FreeLibrary(again));
}

TEST(Library, FailuresReportNull) {
  test::TempDir dir;
  EXPECT_EQ(LoadLibraryA(dir.windows("missing.dll")), nullptr);
  EXPECT_EQ(LoadLibraryA("Q:\\unmapped.dll"), nullptr);
  EXPECT_FALSE(FreeLibrary(nullptr));
  EXPECT_EQ(GetProcAddress(nullptr, "x"), nullptr);
}

}  // namespace
}  // namespace vek::platform
