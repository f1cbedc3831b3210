// The Win32 backend of platform/ on the real services: share modes that
// another process meets, the crash-safe replace over a held file, loading
// what was checked, the temporary folder and the code page.
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/code_page.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/library.h"
#include "platform/replace_file.h"
#include "platform/temp_path.h"
#include "tests/windows/win32_test_util.h"

namespace vek {
namespace {

using platform::File;
using wintest::otherProcess;
using wintest::readFile;
using wintest::TempFolder;
using wintest::writeFile;

// The macro is a signed long literal; as a DWORD it compares with exit codes without a
// signed/unsigned mismatch.
constexpr DWORD kSharingViolation = ERROR_SHARING_VIOLATION;

TEST(Win32ShareModes, AWriterKeepsOtherWritersOutButNotReaders) {
  TempFolder folder;
  const std::string path = folder / "held.mp3";
  writeFile(path, "old");
  File writer = File::open(path, File::Mode::ReadWriteExisting);
  ASSERT_TRUE(writer.isOpen());

  // Share modes bind each handle, not each process, so a second open from this same process is
  // refused just as another process is; here the refusal arrives as a null-like File plus EBUSY in
  // errno.
  File second = File::open(path, File::Mode::CreateTruncate);
  EXPECT_FALSE(second.isOpen());
  EXPECT_EQ(errno, EBUSY);
  EXPECT_EQ(otherProcess("write \"" + path + "\""), kSharingViolation);
  EXPECT_TRUE(File::open(path, File::Mode::Read).isOpen());
  EXPECT_EQ(readFile(path), "old") << "a refused truncation left the file as it was";

  writer.close();
  // The same command now succeeds, which shows that the open writer caused the refusal above and
  // not the path or the helper program.
  EXPECT_EQ(otherProcess("write \"" + path + "\""), 0u);
}

TEST(Win32ShareModes, NoOtherProcessReplacesAFileWhileItsWriterHoldsIt) {
  TempFolder folder;
  const std::string path = folder / "held.mp3";
  const std::string other = folder / "other.mp3";
  writeFile(path, "ours");
  writeFile(other, "theirs");
  File writer = File::open(path, File::Mode::ReadWriteExisting);
  ASSERT_TRUE(writer.isOpen());
  // Only a non-zero code is asked for, since the test does not depend on which error the replace
  // meets. The read that follows proves the name still leads to the original bytes.
  EXPECT_NE(otherProcess("replace \"" + path + "\" \"" + other + "\""), 0u);
  EXPECT_EQ(readFile(path), "ours");
}

TEST(Win32Replace, TheNewContentReplacesTheHeldTargetWhole) {
  TempFolder folder;
  const std::string path = folder / "song.mp3";
  // The old text is longer than the new on purpose: writing "new" over its first three bytes
  // without truncating would leave "new content", and the final comparison would catch that.
  writeFile(path, "old content");
  ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_ARCHIVE);
  File target = File::open(path, File::Mode::ReadWriteExisting);
  ASSERT_TRUE(target.isOpen());
  std::string tempName;
  File content;
  // ASSERT, because the later steps need an open temporary; 0 is the failure value here, as with
  // the system's GetTempFileName.
  ASSERT_NE(platform::createTempFile(folder.path(), "vek", tempName, content), 0u);
  ASSERT_TRUE(content.writeAll("new", 3));

  ASSERT_TRUE(platform::replaceLockedFile(content, target, std::string_view(path))) << errno;
  target.close();
  EXPECT_EQ(readFile(path), "new");
  EXPECT_EQ(::GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u) << "the hidden copy's attribute stayed";
  // Only the target and the temporary are left: the hidden copy was moved.
  WIN32_FIND_DATAA entry{};
  // The search also returns hidden files, so a leftover copy whose name starts with a dot and
  // contains "vek-" would be found. An invalid handle therefore means nothing matched, and
  // otherwise the message names the leftover.
  HANDLE search = ::FindFirstFileA((folder.path() + ".*vek-*").c_str(), &entry);
  EXPECT_EQ(search, INVALID_HANDLE_VALUE) << entry.cFileName;
  if (search != INVALID_HANDLE_VALUE) ::FindClose(search);
}

// A copy of the encoder library in a folder of the test's own.
std::string copyOfEncoder(const TempFolder& folder) {
  const std::string copy = folder / "zoraz3ada100.dll";
  // TRUE makes the copy fail if the name already exists. EXPECT is used because a function that
  // returns a value cannot contain a gtest ASSERT.
  EXPECT_TRUE(::CopyFileA((wintest::programFolder() + "zoraz3ada100.dll").c_str(), copy.c_str(), TRUE));
  return copy;
}

TEST(Win32Library, ALoadedLibraryCannotBeRewritten) {
  TempFolder folder;
  const std::string copy = copyOfEncoder(folder);
  platform::ModuleHandle module = platform::LoadLibraryA(copy);
  ASSERT_NE(module, nullptr);
  // No file handle of the test is open on the copy at this point; the loaded image itself makes
  // Windows refuse write access.
  EXPECT_EQ(otherProcess("write \"" + copy + "\""), kSharingViolation);
  EXPECT_FALSE(File::open(copy, File::Mode::CreateTruncate).isOpen());
  EXPECT_EQ(errno, EBUSY);
  EXPECT_TRUE(platform::FreeLibrary(module));
  EXPECT_FALSE(platform::FreeLibrary(module)) << "one reference taken, one dropped";
}

// The order is the point of this test: open and read the file, let another process try to alter
// it, then load it through the same LibraryFile and compare the bytes on disk with those read at
// the start. The delete that succeeds comes last because it removes the copy.
TEST(Win32Library, TheCheckedFileIsHeldFromTheCheckUntilItIsLoaded) {
  TempFolder folder;
  const std::string copy = copyOfEncoder(folder);
  const std::string stranger = folder / "stranger.dll";
  writeFile(stranger, "not a library");

  platform::LibraryFile checked = platform::LibraryFile::open(copy);
  ASSERT_TRUE(checked.acceptable());
  const auto bytes = checked.readAll();
  ASSERT_TRUE(bytes.has_value());
  // Another process tries to change the file between the check and the load.
  EXPECT_EQ(otherProcess("write \"" + copy + "\""), kSharingViolation);
  EXPECT_EQ(otherProcess("delete \"" + copy + "\""), kSharingViolation);
  EXPECT_NE(otherProcess("replace \"" + copy + "\" \"" + stranger + "\""), 0u);

  // The LibraryFile is moved into the loader, so the object that was checked is the one handed on;
  // `checked` must not be used after this line.
  platform::ModuleHandle module = platform::LoadLibraryFile(std::move(checked));
  ASSERT_NE(module, nullptr);
  EXPECT_NE(platform::GetProcAddress(module, "beInitStream"), nullptr);
  EXPECT_EQ(readFile(copy), std::string(bytes->begin(), bytes->end())) << "our bytes are the ones loaded";
  EXPECT_TRUE(platform::FreeLibrary(module));
  EXPECT_EQ(otherProcess("delete \"" + copy + "\""), 0u) << "free again once unloaded";
}

TEST(Win32Library, AFolderIsNoLibrary) {
  TempFolder folder;
  // The folder's path ends in a backslash, and substr drops that one character, so "vek-test-7\"
  // is opened as "vek-test-7". The fault must then say that something is there but is not a
  // regular file, as opposed to Missing below.
  platform::LibraryFile file = platform::LibraryFile::open(folder.path().substr(0, folder.path().size() - 1));
  EXPECT_EQ(file.fault(), platform::LibraryFault::NotRegular);
  EXPECT_EQ(platform::LibraryFile::open(folder / "none.dll").fault(), platform::LibraryFault::Missing);
}

TEST(Win32TempPath, IsTheSystemsTemporaryFolder) {
  char expected[MAX_PATH + 1];
  // The count excludes the terminating null, so building the string from n characters gives
  // exactly the path.
  const DWORD n = ::GetTempPathA(sizeof expected, expected);
  const std::string folder = platform::GetTempPathA();
  EXPECT_EQ(folder, std::string(expected, n));
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '\\');
  EXPECT_NE(::GetFileAttributesA(folder.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
}

TEST(Win32TempPath, TemporaryFilesAreNewAndUnique) {
  TempFolder folder;
  std::string first;
  std::string second;
  // With 0 as the number the function picks a unique one and creates the file, which is why the
  // attribute query below finds it. Of "vekxyz" only "vek" reaches the name.
  ASSERT_NE(platform::GetTempFileNameA(folder.path(), "vekxyz", 0, first), 0u);
  File held;
  ASSERT_NE(platform::createTempFile(folder.path(), "vek", second, held), 0u);
  EXPECT_NE(first, second);
  EXPECT_EQ(first.rfind(folder.path() + "vek", 0), 0u) << "three characters of the prefix: " << first;
  EXPECT_NE(::GetFileAttributesA(first.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(held.writeAll("x", 1));
  EXPECT_EQ(otherProcess("write \"" + second + "\""), kSharingViolation) << "the temporary is ours alone to write";
  EXPECT_EQ(platform::GetTempFileNameA(folder / "missing", "vek", 0, first), 0u);
}

TEST(Win32CodePage, ANameThePageCannotExpressIsRefusedNeverBestFitted) {
  // Stops the test under another code page, because the expected bytes below, such as 0xE9 for the
  // accented e, hold only for 1252.
  ASSERT_EQ(::GetACP(), 1252u) << "the tests' prefix runs with the Western page";
  EXPECT_EQ(platform::nameToAnsi("caf\xC3\xA9"), std::optional<std::string>("caf\xE9"));
  // U+0100 has a best fit ('A') in 1252, U+03A9 (Omega) has none.
  EXPECT_EQ(platform::nameToAnsi("\xC4\x80.mp3"), std::nullopt);
  EXPECT_EQ(platform::nameToAnsi("\xCE\xA9.mp3"), std::nullopt);
  // Replacement goes by character, not by byte: each two-byte UTF-8 sequence becomes a single
  // question mark, so five input bytes give three.
  EXPECT_EQ(platform::toAnsi("\xC4\x80-\xCE\xA9"), "?-?");
  // Byte 0x80 is the euro sign in 1252, U+20AC, which takes three bytes in UTF-8.
  EXPECT_EQ(platform::fromAnsi("caf\xE9 \x80"), "caf\xC3\xA9 \xE2\x82\xAC");
  EXPECT_EQ(platform::ansiCodePageName(), "CP1252");
  // The leading 'a' is expressible and is passed over. Bytes CE A9 decode to 0x0E * 64 + 0x29 =
  // 0x3A9, the code point shown in the message.
  EXPECT_EQ(platform::firstUnexpressible("a\xCE\xA9"), std::optional<std::string>("'\xCE\xA9' (U+03A9)"));
}

// The C runtime's stat gives every file inode 0 here: two files must still
// be told apart, and one file found under two spellings.
TEST(Win32SameFile, FilesAreToldApartByTheirIdentityNotTheirInode) {
  TempFolder folder;
  writeFile(folder / "in.wav", "a");
  writeFile(folder / "out.mp3", "b");
  ::CreateDirectoryA((folder / "sub").c_str(), nullptr);
  // The answer has three states: true, false, and nullopt when a file is absent and there is no
  // identity to compare. A caller must not read nullopt as "different".
  EXPECT_EQ(platform::sameFile(folder / "in.wav", folder / "out.mp3"), false);
  EXPECT_EQ(platform::sameFile(folder / "in.wav", folder / "IN.WAV"), true);
  EXPECT_EQ(platform::sameFile(folder / "in.wav", folder / "sub\\..\\in.wav"), true);
  EXPECT_EQ(platform::sameFile(folder / "in.wav", folder / "absent.mp3"), std::nullopt);
  // Neither file exists here, so this comparison can rest only on the names, where Windows ignores
  // case.
  EXPECT_TRUE(platform::sameFileName(folder / "absent.mp3", folder / "ABSENT.mp3"));
  EXPECT_FALSE(platform::sameFileName(folder / "absent.mp3", folder / "absent2.mp3"));
}

}  // namespace
}  // namespace vek
