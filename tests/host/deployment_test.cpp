// Deployment of the carried libraries: the folder, the file names and numbers,
// the checks of existing files, the errors, and writes that fail half way.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>

#include "host/host_error.h"
#include "host/mp3_class.h"
#include "host/mp3_class2.h"
#include "platform/library.h"
#include "platform/path_map.h"
#include "platform/sys_calls.h"
#include "tests/host/host_fixture.h"
#include "tests/support/file_bytes.h"
#include "tests/support/seam_fault.h"

namespace vek::host::test {
namespace {

namespace fs = std::filesystem;
using vek::test::Bytes;
using vek::test::fileExists;
using vek::test::readFile;
using vek::test::writeFile;

// Follows symbolic links. On failure it records a test failure and returns a zeroed struct, so the
// caller carries on with zeros.
struct stat statOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st;
}

// The mask drops the file type and keeps the permission, set-id and sticky bits, so a plain
// private folder compares equal to 0700.
mode_t modeOf(const std::string& path) { return statOf(path).st_mode & 07777; }

// Gives an empty string when no mapped drive holds the path, which then shows up as a mismatch in
// the caller's comparison.
std::string windowsOf(const std::string& posixPath) {
  auto path = platform::toWindowsPath(posixPath);
  return path ? *path : std::string();
}

// The directory iterator yields entries in no particular order, so a caller expecting more than
// one name has to sort. It throws if the folder does not exist.
std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  return names;
}

// A private folder VekSoftware in `home` holding `bytes` under `name`.
void predeploy(const TempHome& home, const std::string& name, const Bytes& bytes) {
  // The folder is made private because a host refuses one that group or others can write to. A
  // failed assertion leaves only this helper, not the test that called it.
  ASSERT_EQ(::mkdir(home.deployed().c_str(), 0700), 0);
  writeFile(home.deployed(name), bytes);
}

// Holds a file open, so its inode stays taken: a later file at the path is a
// rewrite exactly when its inode differs from the witness's. (Not a second
// name: a file with two links is rewritten before it is loaded.)
class Witness {
 public:
  // If the file cannot be opened, fstat fails on the descriptor -1 and the expectation reports the
  // path.
  explicit Witness(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    struct stat st {};
    EXPECT_EQ(::fstat(fd_, &st), 0) << path;
    inode_ = st.st_ino;
  }
  // Closing lets the file system hand the inode number out again, so a witness must live until the
  // comparison is done.
  ~Witness() { ::close(fd_); }
  // A copy would close the same descriptor a second time.
  Witness(const Witness&) = delete;
  Witness& operator=(const Witness&) = delete;
  ino_t inode() const { return inode_; }

 private:
  int fd_;
  ino_t inode_ = 0;
};

// Callers pass the text with its trailing blank, so the message has a blank before the comma, as
// in "Unexpected error , please contact the developer".
std::string support(const std::string& text) { return text + ", please contact the developer " + kTestSupport; }

TEST(EngineDeployment, FirstHostCreatesPrivateFolderThenWritesAndLoadsInstanceOne) {
  vek::test::TempDir dir;
  const std::string temp = dir.file("user/temp");  // missing, and so is its parent
  vek::test::ScopedTmpdir tmpdir(temp);
  // The instance count is shared by the hosts of the process, so the tests compare against its
  // value at the start, not against fixed numbers.
  const int32_t countBefore = InstanceCount();

  MP3Class host(environment());
  host.Init(false);

  const std::string file = temp + "/VekSoftware/zoraz3ada100s_instance-1.dll";
  EXPECT_TRUE(host.IsLoaded());
  // The levels above the deployment folder that had to be created are private too, not just the
  // last one.
  EXPECT_EQ(modeOf(dir.file("user")), 0700u);
  EXPECT_EQ(modeOf(temp + "/VekSoftware"), 0700u);
  EXPECT_EQ(readFile(file), embeddedBytes(kTestEngine));
  // Two views of one file: the POSIX path the module was really loaded from, and the Windows path
  // the host reports.
  EXPECT_EQ(loadedFrom(host), file);
  EXPECT_EQ(host.libraryPath(), windowsOf(file));
  EXPECT_EQ(DeployFolder(), windowsOf(temp + "/VekSoftware") + "\\");
  EXPECT_EQ(InstanceCount(), countBefore + 1);
  // That is the name the encoder host uses for its shared file; an engine host must not create it.
  EXPECT_FALSE(fileExists(temp + "/VekSoftware/zoraz3ada100.dll"));

  host.Deinit();
  EXPECT_FALSE(host.IsLoaded());
  EXPECT_EQ(InstanceCount(), countBefore);
  EXPECT_EQ(readFile(file), embeddedBytes(kTestEngine));  // the file stays
}

// Unlike the engine, the encoder library has a fixed name without an instance number. The one used
// here has no interface1, and this host still counts as loaded.
TEST(EncoderDeployment, FirstHostWritesTheSharedFileAndNeverChecksAgain) {
  TempHome home;
  MP3Class2 host(environment());
  host.Init(false);

  const std::string file = home.deployed("zoraz3ada100.dll");
  EXPECT_TRUE(host.IsLoaded());
  EXPECT_EQ(host.libraryPath(), windowsOf(file));
  EXPECT_EQ(readFile(file), embeddedBytes(kNoInterface));
  // An exact list, so it also shows that no temporary file is left beside the library.
  EXPECT_EQ(namesIn(home.deployed()), std::vector<std::string>{"zoraz3ada100.dll"});

  writeFile(file, "changed");
  // The host is already loaded, so this run must return without comparing or rewriting the file;
  // the changed bytes have to survive it.
  host.Init(false);
  EXPECT_EQ(readFile(file), vek::test::bytesOf("changed"));
}

TEST(EngineDeployment, SecondLiveHostHasItsOwnFileAndItsOwnEngineState) {
  TempHome home;
  MP3Class first(environment());
  MP3Class second(environment());
  first.Init(false);
  second.Init(false);

  EXPECT_EQ(fileName(second.libraryPath()), "zoraz3ada100s_instance-2.dll");
  EXPECT_EQ(loadedFrom(second), home.deployed("zoraz3ada100s_instance-2.dll"));
  // The loader returns the same module for a file that is already open, so separate engine state
  // requires a separate file for each live host.
  EXPECT_NE(first.libraryHandle(), second.libraryHandle());
  setValue(first, 11);
  // Both values are set before either is read. With shared state the first host would answer 22
  // instead of 11.
  setValue(second, 22);
  EXPECT_EQ(getValue(first), 11);
  EXPECT_EQ(getValue(second), 22);
  second.Deinit();
  first.Deinit();
}

TEST(EngineDeployment, AfterAllAreReleasedANewHostReusesNumberOneWithoutRewriting) {
  TempHome home;
  const std::string file = home.deployed("zoraz3ada100s_instance-1.dll");
  platform::ModuleHandle oldHandle = nullptr;
  {
    MP3Class a(environment());
    MP3Class b(environment());
    a.Init(false);
    b.Init(false);
    oldHandle = a.libraryHandle();
    a.Deinit();
    b.Deinit();
  }
  // With no reference left the old module is gone, so the third host below has to load the file
  // anew.
  EXPECT_EQ(platform::libraryReferences(oldHandle), 0);
  // Opened after both hosts let go and before the next one starts, so it pins the very file the
  // first host deployed.
  const Witness deployed(file);

  MP3Class c(environment());
  c.Init(false);
  EXPECT_EQ(fileName(c.libraryPath()), "zoraz3ada100s_instance-1.dll");
  EXPECT_TRUE(c.IsLoaded());
  EXPECT_EQ(statOf(file).st_ino, deployed.inode());  // a rewrite always makes a new file
  EXPECT_EQ(loadedFrom(c), file);
  c.Deinit();
}

// prepare receives the embedded engine and returns the bytes to be found on disk; rewritten says
// whether Init has to replace that file.
struct ExistingFileCase {
  const char* name;
  std::function<Bytes(Bytes)> prepare;
  bool rewritten;
};

void PrintTo(const ExistingFileCase& c, std::ostream* os) { *os << c.name; }

class ExistingEngineFile : public ::testing::TestWithParam<ExistingFileCase> {};

// Plants a file under the name instance one will use, runs Init and compares inodes. The content
// ends up equal to the resource in every case, so only the inode shows whether a rewrite took
// place.
TEST_P(ExistingEngineFile, IsCheckedAndRewrittenFromTheResourceOnlyWhenItDiffers) {
  TempHome home;
  const std::string name = "zoraz3ada100s_instance-1.dll";
  predeploy(home, name, GetParam().prepare(embeddedBytes(kTestEngine)));
  const Witness before(home.deployed(name));

  MP3Class host(environment());
  host.Init(false);
  EXPECT_EQ(readFile(home.deployed(name)), embeddedBytes(kTestEngine));
  EXPECT_EQ(statOf(home.deployed(name)).st_ino != before.inode(), GetParam().rewritten);
  // Storing 5 and reading it back shows that the file was not just put in place but loaded as a
  // working engine.
  EXPECT_EQ(setValue(host, 5), 0);
  EXPECT_EQ(getValue(host), 5);
  host.Deinit();
}

INSTANTIATE_TEST_SUITE_P(Cases, ExistingEngineFile,
                         ::testing::Values(ExistingFileCase{"Intact", [](Bytes b) { return b; }, false},
                                           ExistingFileCase{"OneByteChanged",
                                                            [](Bytes b) {
                                                              // Flips one bit in the middle and keeps the length,
                                                              // so comparing sizes would not notice the change.
                                                              b[b.size() / 2] ^= 0x01;
                                                              return b;
                                                            },
                                                            true},
                                           ExistingFileCase{"ZeroLength", [](Bytes) { return Bytes(); }, true},
                                           ExistingFileCase{"FromAnotherBuild",
                                                            [](Bytes) { return embeddedBytes(kNoInterface); }, true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct StemCase {
  const char* root;
  const char* file;
};

void PrintTo(const StemCase& c, std::ostream* os) { *os << c.root; }

class EngineFileStem : public ::testing::TestWithParam<StemCase> {};

// Passes the root name to the host's environment and checks the name both as reported by the host
// and as loaded.
TEST_P(EngineFileStem, FollowsTheModuleRootName) {
  TempHome home;
  MP3Class host(environment({{1, kTestEngine}}, GetParam().root));
  host.Init(false);
  EXPECT_EQ(fileName(host.libraryPath()), GetParam().file);
  EXPECT_EQ(loadedFrom(host), home.deployed(GetParam().file));
  host.Deinit();
}

// Only the exact lower-case "vek" gets the prefix, giving encode_ocx_vek_instance-1.dll. "Vek" and
// "VEK" are used as they stand, so the comparison must respect case.
INSTANTIATE_TEST_SUITE_P(Cases, EngineFileStem,
                         ::testing::Values(StemCase{"vek", "encode_ocx_vek_instance-1.dll"},
                                           StemCase{"Vek", "Vek_instance-1.dll"}, StemCase{"VEK", "VEK_instance-1.dll"},
                                           StemCase{"zoraz3ada100s", "zoraz3ada100s_instance-1.dll"}),
                         [](const auto& info) { return std::string(info.param.root); });

// resources maps resource numbers to embedded libraries, and prepare sets up the folder before the
// host exists. The message is a function because the folder's path is known only once the home has
// been created.
struct FailureCase {
  const char* name;
  std::map<int32_t, int32_t> resources;
  std::function<void(const TempHome&)> prepare;
  int32_t number;
  std::function<std::string(const TempHome&)> message;
  // True for a library that loads but lacks interface1: the host then keeps the module open
  // although Init raised.
  bool moduleStaysLoaded = false;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

std::string folderMessage(const TempHome& home) {
  return "Unable to create the destination folder " + home.windows() + "VekSoftware\\";
}

class EngineInitFailure : public ::testing::TestWithParam<FailureCase> {};

// Prepares the home, expects Init to raise, then checks what the failed run leaves behind: not
// loaded, counted once, and a module handle only where the case says so.
TEST_P(EngineInitFailure, RaisesItsNumberAndMessageAndLeavesTheHostUnloaded) {
  const FailureCase& c = GetParam();
  TempHome home;
  c.prepare(home);
  const int32_t countBefore = InstanceCount();

  MP3Class host(environment(c.resources));
  try {
    host.Init(false);
    FAIL() << "Init raised nothing";
  } catch (const HostError& e) {
    EXPECT_EQ(e.number(), c.number);
    EXPECT_EQ(e.description(), c.message(home));
  }
  EXPECT_FALSE(host.IsLoaded());
  // The host is counted although Init failed, so a later retry must not count it again.
  EXPECT_EQ(host.counted(), 1);
  EXPECT_EQ(InstanceCount(), countBefore + 1);
  EXPECT_EQ(host.libraryHandle() != nullptr, c.moduleStaysLoaded);
  if (c.moduleStaysLoaded) {
    EXPECT_EQ(platform::libraryReferences(host.libraryHandle()), 1);
  }

  if (c.number == kErrorFolder) {
    // The encoder host refuses the same folder, and neither wrote anything.
    MP3Class2 encoder(environment(c.resources));
    try {
      encoder.Init(false);
      ADD_FAILURE() << "the encoder host's Init raised nothing";
    } catch (const HostError& e) {
      EXPECT_EQ(e.number(), kErrorFolder);
      EXPECT_EQ(e.description(), c.message(home));
    }
    EXPECT_FALSE(encoder.IsLoaded());
    // When a plain file has the folder's name there is nothing to list. For the symbolic link both
    // calls follow it, so this looks into the link's target and shows that nothing was written
    // there.
    if (fs::is_directory(home.deployed())) {
      EXPECT_TRUE(namesIn(home.deployed()).empty());
    }
  }
}

// The four folder cases carry resource 2 as well, since the encoder host is tried on the same
// folder. In the other three the folder is usable and the failure comes from the resource itself.
INSTANTIATE_TEST_SUITE_P(
    Cases, EngineInitFailure,
    ::testing::Values(FailureCase{"FileOccupiesTheFolderName",
                                  {{1, kTestEngine}, {2, kNoInterface}},
                                  [](const TempHome& home) { writeFile(home.deployed(), "a file"); },
                                  kErrorFolder,
                                  folderMessage},
                      FailureCase{"FolderWritableByOthers",
                                  {{1, kTestEngine}, {2, kNoInterface}},
                                  [](const TempHome& home) {
                                    ASSERT_EQ(::mkdir(home.deployed().c_str(), 0700), 0);
                                    // mkdir would filter the mode through the umask, where 022
                                    // turns 0777 into 0755; chmod sets exactly the bits the case
                                    // needs.
                                    ASSERT_EQ(::chmod(home.deployed().c_str(), 0777), 0);
                                  },
                                  kErrorFolder,
                                  folderMessage},
                      FailureCase{"FolderWritableByGroup",
                                  {{1, kTestEngine}, {2, kNoInterface}},
                                  [](const TempHome& home) {
                                    ASSERT_EQ(::mkdir(home.deployed().c_str(), 0700), 0);
                                    // Others have no access at all here, so write permission for
                                    // the group has to be enough for the refusal.
                                    ASSERT_EQ(::chmod(home.deployed().c_str(), 0770), 0);
                                  },
                                  kErrorFolder,
                                  folderMessage},
                      FailureCase{"FolderIsASymlink",
                                  {{1, kTestEngine}, {2, kNoInterface}},
                                  [](const TempHome& home) {
                                    const std::string real = home.dir().file("elsewhere");
                                    // The target is private and would be accepted under its own
                                    // name, which leaves the link as the sole reason for refusing
                                    // it.
                                    ASSERT_EQ(::mkdir(real.c_str(), 0700), 0);
                                    ASSERT_EQ(::symlink(real.c_str(), home.deployed().c_str()), 0);
                                  },
                                  kErrorFolder,
                                  folderMessage},
                      FailureCase{"ResourceIsNotALibrary",
                                  {{1, kNotALibrary}},
                                  [](const TempHome&) {},
                                  kErrorLibrary,
                                  [](const TempHome&) { return support("Error loading a required dll "); }},
                      FailureCase{"NoResource",
                                  {},
                                  [](const TempHome&) {},
                                  kErrorLibrary,
                                  [](const TempHome&) { return support("Error loading a required dll "); }},
                      FailureCase{"LibraryWithoutInterface1",
                                  {{1, kNoInterface}},
                                  [](const TempHome&) {},
                                  kErrorLibrary,
                                  [](const TempHome&) {
                                    return support("Error locating the interface1 function on a required dll ");
                                  },
                                  true}),
    [](const auto& info) { return std::string(info.param.name); });

// A file whose content cannot be read cannot be compared either. Init then has to give up with an
// error and must not overwrite it.
TEST(EngineInitFailure, ExistingFileThatCannotBeReadRaises5001AndStays) {
  TempHome home;
  const std::string name = "zoraz3ada100s_instance-1.dll";
  predeploy(home, name, {1, 2, 3});
  MP3Class host(environment());
  {
    // The replaced call is confined to this block; the readFile at the end of the test needs a
    // working read.
    platform::SysCallsOverride restore;
    // The comma expression sets errno first and then yields -1, which is how a failing read
    // reports itself.
    platform::sys().read = [](int, void*, size_t) -> ssize_t { return errno = EIO, -1; };
    try {
      host.Init(false);
      FAIL() << "Init raised nothing";
    } catch (const HostError& e) {
      EXPECT_EQ(e.number(), kErrorUnexpected);
      EXPECT_EQ(e.description(), support("Unexpected error "));
    }
  }
  EXPECT_FALSE(host.IsLoaded());
  EXPECT_EQ(host.libraryHandle(), nullptr);
  EXPECT_EQ(readFile(home.deployed(name)), (Bytes{1, 2, 3}));
}

TEST(EngineInitFailure, NoTemporaryFolderRaises70AndCreatesNothing) {
  vek::test::TempDir dir;
  ASSERT_EQ(::mkdir(dir.file("drive").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(dir.file("outside").c_str(), 0700), 0);
  // Drive Z covers only "drive", while the temporary folder lies in its sibling "outside", so its
  // path cannot be expressed in Windows form.
  vek::test::ScopedEnv drive("VEK_DRIVE_Z", dir.file("drive").c_str());
  vek::test::ScopedTmpdir tmpdir(dir.file("outside"));  // no drive holds it: no Windows form

  MP3Class host(environment());
  try {
    host.Init(false);
    FAIL() << "Init raised nothing";
  } catch (const HostError& e) {
    EXPECT_EQ(e.number(), kErrorFolder);
    // With no temporary folder to put in front, the message names the bare folder.
    EXPECT_EQ(e.description(), "Unable to create the destination folder VekSoftware\\");
  }
  EXPECT_TRUE(namesIn(dir.file("drive")).empty());
  EXPECT_TRUE(namesIn(dir.file("outside")).empty());
}

// A plain file in the folder's place makes the first runs fail. Once it is removed the same host
// object can be used again, still as instance one.
TEST(EngineDeployment, FailedFirstRunCountsOnceAndTheRetryLoads) {
  TempHome home;
  writeFile(home.deployed(), "a file");
  const int32_t countBefore = InstanceCount();
  MP3Class host(environment());
  EXPECT_THROW(host.Init(false), HostError);
  EXPECT_THROW(host.Init(false), HostError);
  // Two failed runs raise the count by one in total, not by one each.
  EXPECT_EQ(InstanceCount(), countBefore + 1);

  fs::remove(home.deployed());
  host.Init(false);
  EXPECT_TRUE(host.IsLoaded());
  EXPECT_EQ(InstanceCount(), countBefore + 1);
  EXPECT_EQ(fileName(host.libraryPath()), "zoraz3ada100s_instance-1.dll");
  host.Deinit();
  EXPECT_EQ(InstanceCount(), countBefore);
}

TEST(EngineDeployment, ForcedRunRechecksTheFileAndDeinitClosesEveryOpen) {
  TempHome home;
  const std::string file = home.deployed("zoraz3ada100s_instance-1.dll");
  MP3Class host(environment());
  host.Init(false);
  const platform::ModuleHandle handle = host.libraryHandle();
  // Leaves a mark in the first module's state, so that a fresh module can be told from it below.
  EXPECT_EQ(setValue(host, 7), 0);

  // Damage the file the way another writer would: a new file renamed over it
  // (writing into a mapped library in place would break this process).
  writeFile(file + ".new", "damaged");
  // The rename only points the name at a new file. The loaded module stays mapped to the old one,
  // whose content is untouched.
  fs::rename(file + ".new", file);
  host.Init(false);  // loaded: returns at once
  EXPECT_EQ(readFile(file), vek::test::bytesOf("damaged"));

  // The re-run writes the file anew and loads that file: a module of its own,
  // since the first one is another file (the one that was checked then).
  host.Init(true);
  EXPECT_EQ(readFile(file), embeddedBytes(kTestEngine));
  EXPECT_NE(host.libraryHandle(), handle);
  EXPECT_EQ(loadedFrom(host), file);
  // The value is 0 and not the 7 stored before: the new module starts with state of its own.
  EXPECT_EQ(getValue(host), 0);
  // The forced run does not close the first module, so both are open now with one reference each,
  // and Deinit has to release the two of them.
  EXPECT_EQ(platform::libraryReferences(handle), 1);
  EXPECT_EQ(platform::libraryReferences(host.libraryHandle()), 1);
  const platform::ModuleHandle second = host.libraryHandle();
  host.Deinit();
  EXPECT_EQ(platform::libraryReferences(handle), 0);
  EXPECT_EQ(platform::libraryReferences(second), 0);
}

TEST(EngineDeployment, HostWithoutInterface1ClosesItsModuleWhenDestroyed) {
  TempHome home;
  platform::ModuleHandle handle = nullptr;
  {
    MP3Class host(environment({{1, kNoInterface}}));
    EXPECT_THROW(host.Init(false), HostError);
    EXPECT_THROW(host.Init(false), HostError);  // loads it once more
    handle = host.libraryHandle();
    // The file is intact on the second run, so the loader returns the same module and just counts
    // one more reference.
    EXPECT_EQ(platform::libraryReferences(handle), 2);
    host.Deinit();  // not loaded: does nothing
    EXPECT_EQ(platform::libraryReferences(handle), 2);
  }
  // Deinit skips a host that is not loaded, which leaves it to the destructor to close both opens.
  EXPECT_EQ(platform::libraryReferences(handle), 0);
}

// The parameter says whether a damaged library already lies in the folder when the run starts.
class FailingWrites : public ::testing::TestWithParam<bool> {};

// Whatever file system call of platform/ fails (open, write, fsync, close,
// rename, mkdir, unlink: each in turn), the library file is absent, the old
// file or a whole copy of the resource, no partial copy is left behind, and
// the next run loads a whole copy.
TEST_P(FailingWrites, NeverLeaveAPartialLibrary) {
  using vek::test::SeamCall;
  const bool damagedFileFirst = GetParam();
  const std::string name = "zoraz3ada100s_instance-1.dll";
  Bytes damaged = embeddedBytes(kTestEngine);
  // The length stays the same and only the first byte differs, so the host has to look at the
  // content to notice the damage.
  damaged[0] ^= 0xFF;

  // Optionals, because each round needs a new home and a new host. The host is declared last and
  // so is destroyed first, before the folder its library lies in.
  std::optional<TempHome> home;
  std::optional<MP3Class> host;
  vek::test::FaultRun run;
  run.prepare = [&] {
    // The previous host has to go before emplace replaces the home it was using.
    host.reset();
    home.emplace();
    if (damagedFileFirst) predeploy(*home, name, damaged);
    host.emplace(environment());
  };
  // Init may succeed in spite of the fault; if it raises, only these error numbers are accepted,
  // and 5001 only where an old file has to be read.
  run.act = [&] {
    try {
      host->Init(false);
    } catch (const HostError& e) {
      // 5001 when the damaged file cannot be read for its checksum.
      EXPECT_TRUE(e.number() == kErrorFolder || e.number() == kErrorLibrary ||
                  (damagedFileFirst && e.number() == kErrorUnexpected))
          << e.description();
    }
  };
  run.check = [&](int failAt) {
    SCOPED_TRACE("failing call " + std::to_string(failAt));
    // The folder may be absent, for example when creating it was the call that failed.
    if (fs::is_directory(home->deployed())) {
      for (const auto& entry : fs::directory_iterator(home->deployed())) {
        const Bytes bytes = readFile(entry.path());
        if (entry.path().filename() == name) {
          EXPECT_TRUE(bytes == embeddedBytes(kTestEngine) || (damagedFileFirst && bytes == damaged))
              << "the library is neither the old file nor the new one";
        } else {
          // Another name may stay behind, but only as an empty file; one with content would be a
          // partial copy.
          EXPECT_TRUE(bytes.empty()) << "partial copy left in " << entry.path();
        }
      }
    }
    // If the faulty run got as far as loading, this returns at once. Otherwise it is the retry
    // that must succeed on whatever the failure left in the folder.
    host->Init(false);
    EXPECT_TRUE(host->IsLoaded());
    EXPECT_EQ(readFile(home->deployed(name)), embeddedBytes(kTestEngine));
    host->Deinit();
  };
  const int total = vek::test::failEachCallInTurn({SeamCall::Open, SeamCall::Write, SeamCall::Fsync, SeamCall::Close,
                                                   SeamCall::Rename, SeamCall::Mkdir, SeamCall::Unlink},
                                                  run);
  host.reset();
  // Keeps the test from passing emptily if hardly any of the listed calls were reached.
  EXPECT_GT(total, 3);
}

INSTANTIATE_TEST_SUITE_P(Cases, FailingWrites, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "OverDamagedFile" : "IntoNewFolder"; });

// Both sums start at 0, where the usual Adler-32 starts the first at 1, so empty data gives 0. For
// "abc" the first sum is 97 + 98 + 99 = 294 (0x126) and the second 97 + 195 + 294 = 586 (0x24A),
// together 0x024A0126.
TEST(Checksum, IsTheSystemsOwnAdler32) {
  const struct {
    Bytes data;
    int32_t sum;
  } cases[] = {
      {{}, 0},
      {vek::test::bytesOf("abc"), 0x024A0126},
      {Bytes(1000, 97), 0x67AF7AED},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DeploymentHost::Adler32(c.data), c.sum) << c.data.size() << " bytes";
  }
}

// The sums as the system defines them, with a division per byte.
int32_t referenceAdler32(const Bytes& data) {
  int32_t s1 = 0, s2 = 0;
  for (const uint8_t b : data) {
    s1 += b;
    // The second sum must take the first one before that is reduced. In the case of 1000 bytes of
    // 97 above, the first sum passes 65531 once; reducing it too early would make the upper half
    // 0x67A6 instead of 0x67AF.
    s2 += s1;
    // Only values above the modulus are reduced, so exactly 65531 stays as it is and does not
    // become 0. The input of 65531 ones ends on this very value.
    if (s1 > 65531) s1 %= 65531;
    if (s2 > 32761) s2 %= 32761;
  }
  // The second sum is at most 32761 (0x7FF9), so the top bit stays clear and the result is never
  // negative. The shift is done unsigned.
  return static_cast<int32_t>((static_cast<uint32_t>(s2) & 0xFFFFu) << 16 | (static_cast<uint32_t>(s1) & 0xFFFFu));
}

// Long runs of 0xFF drive both sums to their largest values, where a reduction
// must take the remainder, not just one modulus.
TEST(Checksum, EqualsTheDefinitionOnEveryKindOfData) {
  // A fixed seed makes the generator produce the same data on each run, so a failure can be
  // repeated.
  std::mt19937 random(7);
  // At its largest the second sum reaches 32761 + 65531 + 255 = 98547, just over three times its
  // modulus. Subtracting 32761 once would leave 65786, still too large.
  std::vector<Bytes> inputs = {Bytes(300000, 0xFF), Bytes(300000, 0x00), Bytes(65531, 1), Bytes(70000, 0xFE)};
  for (std::size_t size : {1u, 257u, 4096u, 100000u, 1u << 20}) {
    Bytes data(size);
    for (auto& b : data) b = static_cast<uint8_t>(random());
    inputs.push_back(std::move(data));
  }
  for (const Bytes& data : inputs) {
    EXPECT_EQ(DeploymentHost::Adler32(data), referenceAdler32(data)) << data.size() << " bytes";
  }
}

TEST(Checksum, OfFilesAndResources) {
  TempHome home;
  MP3Class host(environment({{1, kNotALibrary}}));
  writeFile(home.dir().file("abc"), "abc");
  EXPECT_EQ(host.Adler32file(home.dir().windows("abc")), 0x024A0126);
  EXPECT_EQ(host.ExtractResAdler32(1), DeploymentHost::Adler32(embeddedBytes(kNotALibrary)));
  // A resource that does not exist gives 0, the same sum as empty data, and raises nothing.
  EXPECT_EQ(host.ExtractResAdler32(2), 0);
  try {
    // A file that does not exist raises an error, unlike an absent resource, so it cannot be
    // mistaken for an empty one.
    host.Adler32file(home.dir().windows("missing"));
    FAIL() << "no error for a missing file";
  } catch (const HostError& e) {
    EXPECT_EQ(e.number(), kErrorUnexpected);
  }
}

TEST(ExtractRes, WritesAWholeCopyOrNothingAndNeverRaises) {
  TempHome home;
  MP3Class host(environment({{1, kNotALibrary}}));
  host.ExtractRes(home.dir().windows("copy.dll"), 1);
  host.ExtractRes(home.dir().windows("none.dll"), 2);                // no such resource
  host.ExtractRes(home.dir().windows("missing") + "\\copy.dll", 1);  // no such folder

  // A bare name is written through the current folder, never through the
  // root of the drive (here a drive whose folder does not exist).
  const fs::path cwd = fs::current_path();
  // Checked before the current folder is changed: the assertion returns from the test, which would
  // skip the restoring line below.
  ASSERT_EQ(::mkdir(home.dir().file("cwd").c_str(), 0700), 0);
  fs::current_path(home.dir().file("cwd"));
  {
    // Points the drive at a folder that does not exist, so a bare name resolved through the
    // drive's root could not produce the file expected below.
    vek::test::ScopedEnv drive("VEK_DRIVE_Z", home.dir().file("no-drive").c_str());
    host.ExtractRes("bare.dll", 1);
  }
  // The current folder belongs to the whole process, so it has to be put back for the tests that
  // follow.
  fs::current_path(cwd);

  EXPECT_EQ(readFile(home.dir().file("copy.dll")), embeddedBytes(kNotALibrary));
  EXPECT_EQ(readFile(home.dir().file("cwd/bare.dll")), embeddedBytes(kNotALibrary));
  EXPECT_EQ(namesIn(home.dir().file("cwd")), std::vector<std::string>{"bare.dll"});
  std::vector<std::string> names = namesIn(home.dir().path());
  std::sort(names.begin(), names.end());
  // The full list shows what was not created: no none.dll, no folder "missing" made along the way,
  // and no temporary file.
  EXPECT_EQ(names, (std::vector<std::string>{"copy.dll", "cwd"}));
}

TEST(CreateNewDirectory, MakesEveryMissingLevelAndLeavesExistingOnes) {
  TempHome home;
  MP3Class host(environment());
  EXPECT_FALSE(host.CreateNewDirectory(""));

  ASSERT_EQ(::mkdir(home.dir().file("open").c_str(), 0700), 0);
  // Sets the mode regardless of the umask. An existing folder must keep its 0755 and not be
  // narrowed to the 0700 that new ones get.
  ASSERT_EQ(::chmod(home.dir().file("open").c_str(), 0755), 0);
  EXPECT_TRUE(host.CreateNewDirectory(home.dir().windows("open")));
  EXPECT_EQ(modeOf(home.dir().file("open")), 0755u);

  EXPECT_TRUE(host.CreateNewDirectory(home.dir().windows("a") + "\\b\\c"));
  EXPECT_EQ(modeOf(home.dir().file("a/b/c")), 0700u);
  // The outermost new level is checked as well, since private permissions on the last level alone
  // would leave the ones above it open.
  EXPECT_EQ(modeOf(home.dir().file("a")), 0700u);

  writeFile(home.dir().file("plain"), "x");
  // The name exists but is not a folder, so the answer is false, without an exception.
  EXPECT_FALSE(host.CreateNewDirectory(home.dir().windows("plain")));
}

}  // namespace
}  // namespace vek::host::test
