// The host layer on Windows, in a test module that carries both libraries as
// its resources (type 10, ids 1 and 2) as the control does: deployment into
// GetTempPathA + "VekSoftware\", the engine loaded from the file that was
// checked, the call bridge through CallWindowProcA, and other processes that
// try to change or hold the deployed files.
#include <gtest/gtest.h>

#include "host/embedded_resources.h"
#include "host/mp3_class.h"
#include "host/mp3_class2.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wav_fixture.h"
#include "tests/windows/win32_test_util.h"

namespace vek::host {
namespace {

using test::ScopedTmpdir;
using test::TempDir;

// A private temporary folder (TMP), so each test deploys into a folder of its own.
class Win32Host : public ::testing::Test {
 protected:
  TempDir temp_;
  ScopedTmpdir tmp_{temp_.path()};
  std::string deployed(const std::string& name) const { return temp_.windows("VekSoftware\\" + name); }
};

std::string bytesOf(std::span<const uint8_t> bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string moduleFile(platform::ModuleHandle module) {
  char name[MAX_PATH];
  const DWORD n = ::GetModuleFileNameA(static_cast<HMODULE>(module), name, sizeof name);
  return std::string(name, n);
}

TEST_F(Win32Host, TheTestModuleCarriesBothLibrariesAsResources) {
  const auto engine = embeddedResource(kEngineResource);
  const auto encoder = embeddedResource(kEncoderResource);
  ASSERT_TRUE(engine && encoder);
  EXPECT_EQ(bytesOf(*engine), wintest::readFile(wintest::programFolder() + "vuvevid.dll"));
  EXPECT_EQ(bytesOf(*encoder), wintest::readFile(wintest::programFolder() + "zoraz3ada100.dll"));
  EXPECT_FALSE(embeddedResource(3).has_value());
}

TEST_F(Win32Host, InitDeploysLoadsAndTheBridgeEncodes) {
  MP3Class2 encoderHost;
  encoderHost.Init(false);
  MP3Class engineHost;
  engineHost.Init(false);
  ASSERT_TRUE(engineHost.IsLoaded());
  EXPECT_EQ(DeployFolder(), temp_.windows() + "\\VekSoftware\\");
  EXPECT_EQ(engineHost.libraryPath(), deployed("win32_host_test_instance-1.dll"));
  EXPECT_EQ(moduleFile(engineHost.libraryHandle()), engineHost.libraryPath());
  EXPECT_EQ(wintest::readFile(deployed("zoraz3ada100.dll")), bytesOf(*embeddedResource(kEncoderResource)));

  test::writeToneWav(temp_.file("in.wav"), 2, 44100, 44100);
  EXPECT_EQ(engineHost.CallWindowLONG("bitrate", 160, 0, 0), 0);
  EXPECT_EQ(engineHost.CallWindow("passfiles", temp_.windows("in.wav"), temp_.windows("out.mp3"), ""), 0);
  int32_t state;
  while ((state = engineHost.CallWindowLONG("intreturn", 0, 0, 0)) == 1000) ::Sleep(5);
  EXPECT_EQ(state, 0);
  const test::Bytes mp3 = test::readFile(temp_.file("out.mp3"));
  ASSERT_GT(mp3.size(), 4u);
  EXPECT_EQ(mp3[0], 0xFF);
  EXPECT_EQ(mp3[1] & 0xE0, 0xE0) << "an MPEG audio frame first";
  engineHost.Deinit();
}

TEST_F(Win32Host, EveryHostLoadsACopyOfItsOwnAsASeparateModule) {
  MP3Class first;
  MP3Class second;
  first.Init(false);
  second.Init(false);
  EXPECT_NE(first.libraryPath(), second.libraryPath());
  EXPECT_NE(first.libraryHandle(), second.libraryHandle());
  EXPECT_EQ(InstanceCount(), 2);
  second.Deinit();
  first.Deinit();
}

// Another process tries to rewrite and to replace the deployed engine copy
// at the moment its bytes are compared with the resource (the resource is
// read then, while the host holds the checked file): both are refused, and
// the module loaded is that file, with our bytes.
TEST_F(Win32Host, TheCopyCheckedIsTheCopyLoaded) {
  {
    MP3Class deployer;
    deployer.Init(false);
    deployer.Deinit();
  }
  const std::string copy = deployed("win32_host_test_instance-1.dll");
  const std::string stranger = temp_.windows("stranger.dll");
  wintest::writeFile(stranger, "MZ not our library");
  std::vector<DWORD> writes;
  std::vector<DWORD> replaces;
  HostEnvironment env = HostEnvironment::thisModule();
  const ResourceReader real = env.resource;
  env.resource = [&](int32_t id) {
    if (id == kEngineResource) {
      writes.push_back(wintest::otherProcess("write \"" + copy + "\""));
      replaces.push_back(wintest::otherProcess("replace \"" + copy + "\" \"" + stranger + "\""));
    }
    return real(id);
  };
  MP3Class host(env);
  host.Init(false);
  ASSERT_FALSE(writes.empty()) << "the check read the resource";
  for (DWORD w : writes) EXPECT_EQ(w, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  for (DWORD r : replaces) EXPECT_NE(r, 0u);
  ASSERT_TRUE(host.IsLoaded());
  EXPECT_EQ(moduleFile(host.libraryHandle()), copy);
  EXPECT_EQ(wintest::readFile(copy), bytesOf(*embeddedResource(kEngineResource)));
  host.Deinit();
  // Unheld and unloaded, the same attack gets through: the refusals above
  // were the host's doing.
  EXPECT_EQ(wintest::otherProcess("write \"" + copy + "\""), 0u);
}

// A copy that another process has loaded cannot be rewritten; when it equals
// the resource it is used as it is.
TEST_F(Win32Host, ACopyLoadedByAnotherProcessThatIsRightIsUsed) {
  MP3Class2 encoderHost;
  encoderHost.Init(false);
  const std::string encoder = deployed("zoraz3ada100.dll");
  wintest::LibraryHolder holder(encoder);
  EXPECT_EQ(wintest::otherProcess("write \"" + encoder + "\""), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  MP3Class2 again;
  again.Init(true);
  EXPECT_TRUE(again.IsLoaded());
  MP3Class engineHost;
  engineHost.Init(false);
  test::writeToneWav(temp_.file("in.wav"), 1, 22050, 11025);
  EXPECT_EQ(engineHost.CallWindow("passfiles", temp_.windows("in.wav"), temp_.windows("out.mp3"), ""), 0);
  int32_t state;
  while ((state = engineHost.CallWindowLONG("intreturn", 0, 0, 0)) == 1000) ::Sleep(5);
  EXPECT_EQ(state, 0) << "the engine bound the held encoder";
  engineHost.Deinit();
}

}  // namespace
}  // namespace vek::host
