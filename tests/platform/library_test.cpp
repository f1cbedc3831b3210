/*
 * Loads copies of one small library and tells modules apart by its `bumpCounter`, which returns 1
 * on the first call in a fresh module and counts up from there. The first tests load by path with
 * `LoadLibraryA`. The later ones open a `LibraryFile`, which records what is wrong with the file,
 * and move it into `LoadLibraryFile`, which takes over the descriptor and gives null for a file at
 * fault. A successful load is paired with a `FreeLibrary`. The build supplies the library's path
 * in `VEK_TEST_GLOBALS_LIBRARY`.
 */
#include "platform/library.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "platform/path_map.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace vek::platform {
namespace {

using Bump = int32_t (*)();

TEST(Library, TwoCopiesUnderTwoNamesKeepSeparateGlobals) {
  test::TempDir dir;
  // Real copies are needed, not links: the loader recognises a library by the file behind the
  // name, so two links to one file would give one module and one counter.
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
  // A shared counter would give 3 here, after the two calls through `bumpOne`.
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
  // Leaves the counter at 1. If the module survived the frees below, the call after reloading
  // would return 2.
  EXPECT_EQ(bump(), 1);
  // Free until it fails, as a Windows caller does: two successes, then refusal
  // without any further dlclose.
  EXPECT_TRUE(FreeLibrary(first));
  EXPECT_TRUE(FreeLibrary(first));
  EXPECT_FALSE(FreeLibrary(first));
  EXPECT_EQ(libraryReferences(first), 0);
  // Loading again gives a fresh module: its global starts over.
  ModuleHandle again = LoadLibraryA(dir.windows("lib.dll"));
  // The function is looked up again because `bump` points into a module that has been closed and
  // may no longer be mapped.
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

// One row of the table: `make` receives the path of an acceptable private copy and changes it in
// one way, and `fault` is what opening it must then report.
struct FileCase {
  const char* name;
  std::function<void(const test::TempDir&, const std::string& path)> make;
  LibraryFault fault;
};

TEST(LibraryFile, OpensWithoutFollowingAndChecksWhatItOpened) {
  const FileCase cases[] = {
      {"a private copy", [](const test::TempDir&, const std::string&) {}, LibraryFault::None},
      {"writable by group", [](const test::TempDir&, const std::string& p) { ::chmod(p.c_str(), 0620); },
       LibraryFault::WritableByOthers},
      {"writable by others", [](const test::TempDir&, const std::string& p) { ::chmod(p.c_str(), 0602); },
       LibraryFault::WritableByOthers},
      {"a second name", [](const test::TempDir& d, const std::string& p) { ::link(p.c_str(), d.file("b").c_str()); },
       LibraryFault::ExtraLinks},
      {"a symlink to a private copy",
       [](const test::TempDir& d, const std::string& p) {
         // The good library is kept behind the link, so the symlink itself is the only possible
         // reason for the refusal.
         std::filesystem::rename(p, d.file("real.dll"));
         ::symlink(d.file("real.dll").c_str(), p.c_str());
       },
       LibraryFault::NotRegular},
      {"a folder",
       [](const test::TempDir&, const std::string& p) {
         std::filesystem::remove(p);
         ::mkdir(p.c_str(), 0700);
       },
       LibraryFault::NotRegular},
      {"a FIFO (the open does not wait for a writer)",
       [](const test::TempDir&, const std::string& p) {
         std::filesystem::remove(p);
         ::mkfifo(p.c_str(), 0600);
       },
       LibraryFault::NotRegular},
      {"missing", [](const test::TempDir&, const std::string& p) { std::filesystem::remove(p); },
       LibraryFault::Missing},
  };
  // Each row gets a new folder and a copy set to 0600 before `make` runs, so neither an earlier
  // row nor the mode of the built library can decide the result.
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const std::string path = dir.file("lib.dll");
    std::filesystem::copy_file(VEK_TEST_GLOBALS_LIBRARY, path);
    ::chmod(path.c_str(), 0600);
    c.make(dir, path);
    LibraryFile file = LibraryFile::open(dir.windows("lib.dll"));
    EXPECT_EQ(file.fault(), c.fault);
    // A file at fault is passed on as well: the refusal must hold in the loader even when the
    // caller ignores `fault()`.
    ModuleHandle module = LoadLibraryFile(std::move(file));
    EXPECT_EQ(module != nullptr, c.fault == LibraryFault::None);
    if (module != nullptr) {
      EXPECT_TRUE(FreeLibrary(module));
    }
  }
}

TEST(LibraryFile, AnotherUsersFileIsRefused) {
  // Only root can give a file away. The mode set below, 0644, grants no write access to group or
  // others, which leaves the owner as the one fault to report.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the file away";
  test::TempDir dir;
  std::filesystem::copy_file(VEK_TEST_GLOBALS_LIBRARY, dir.file("lib.dll"));
  ASSERT_EQ(::chown(dir.file("lib.dll").c_str(), 65534, 65534), 0);
  ::chmod(dir.file("lib.dll").c_str(), 0644);
  EXPECT_EQ(LibraryFile::open(dir.windows("lib.dll")).fault(), LibraryFault::OtherOwner);
}

TEST(LibraryFile, LoadsTheFileItHoldsWhateverTheNameMeansByThen) {
  test::TempDir dir;
  std::filesystem::copy_file(VEK_TEST_GLOBALS_LIBRARY, dir.file("lib.dll"));
  ::chmod(dir.file("lib.dll").c_str(), 0600);
  LibraryFile file = LibraryFile::open(dir.windows("lib.dll"));
  ASSERT_TRUE(file.acceptable());
  // Noted before the move, since `file` gives up its descriptor when it is loaded and reports -1
  // from then on.
  const int fd = file.fd();
  // The name now means a file that no loader accepts.
  test::writeFile(dir.file("other"), std::string("not a library"));
  // The rename puts another file under the name while the descriptor still refers to the first
  // one. Writing into `lib.dll` in place would change the held file itself and test something
  // else.
  std::filesystem::rename(dir.file("other"), dir.file("lib.dll"));

  ModuleHandle module = LoadLibraryFile(std::move(file));
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(file.fd(), -1);  // taken over by the module
  auto bump = reinterpret_cast<Bump>(GetProcAddress(module, "bumpCounter"));
  ASSERT_NE(bump, nullptr);
  EXPECT_EQ(bump(), 1);
  // Held open while loaded, closed with the last reference.
  EXPECT_TRUE(std::filesystem::exists("/proc/self/fd/" + std::to_string(fd)));
  EXPECT_TRUE(FreeLibrary(module));
  // Nothing may open a descriptor between the free and this check: it could receive the same
  // number and make the closed file look open.
  EXPECT_FALSE(std::filesystem::exists("/proc/self/fd/" + std::to_string(fd)));
}

// A module that someone else in the process still holds keeps answering to
// the descriptor name it was loaded under after this code closed it; the next
// file that gets that number must still load as itself.
TEST(LibraryFile, AReusedDescriptorNumberNeverGivesTheModuleOfAnEarlierFile) {
  test::TempDir dir;
  for (const char* name : {"one.dll", "two.dll"}) {
    std::filesystem::copy_file(VEK_TEST_GLOBALS_LIBRARY, dir.file(name));
    ::chmod(dir.file(name).c_str(), 0600);
  }
  LibraryFile first = LibraryFile::open(dir.windows("one.dll"));
  const int number = first.fd();
  ModuleHandle one = LoadLibraryFile(std::move(first));
  ASSERT_NE(one, nullptr);
  // A second reference taken directly from the system loader, unknown to `FreeLibrary`. It returns
  // the same handle because it reaches the same file, and it keeps the module loaded after this
  // code lets go.
  void* heldElsewhere = ::dlopen(dir.file("one.dll").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_EQ(heldElsewhere, one);
  auto bumpOne = reinterpret_cast<Bump>(GetProcAddress(one, "bumpCounter"));
  EXPECT_EQ(bumpOne(), 1);
  EXPECT_EQ(bumpOne(), 2);
  EXPECT_TRUE(FreeLibrary(one));  // closes `number`; the module stays

  LibraryFile second = LibraryFile::open(dir.windows("two.dll"));
  // A new descriptor gets the lowest free number, so the second file normally receives the one
  // just closed. Without that the rest would pass and prove nothing, hence the assertion.
  ASSERT_EQ(second.fd(), number) << "the number was not reused: nothing to show";
  ModuleHandle two = LoadLibraryFile(std::move(second));
  ASSERT_NE(two, nullptr);
  EXPECT_NE(two, one);
  auto bumpTwo = reinterpret_cast<Bump>(GetProcAddress(two, "bumpCounter"));
  // If the loader had handed back the earlier module, its counter, already at 2, would return 3.
  EXPECT_EQ(bumpTwo(), 1);
  EXPECT_TRUE(FreeLibrary(two));
  ::dlclose(heldElsewhere);
}

}  // namespace
}  // namespace vek::platform
