// Resources embedded at build time, and the default environment that reads
// them from the module's own resources and names files after the module.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "host/embedded_resources.h"
#include "host/host_environment.h"
#include "tests/host/host_fixture.h"
#include "tests/support/file_bytes.h"
#include "vek_build_settings.h"

namespace vek::host::test {
namespace {

using vek::test::readFile;

// Compares each embedded copy byte for byte with its file on disk; embeddedBytes gives an empty
// vector for a missing resource, so that also shows as a mismatch.
TEST(EmbeddedResources, CarryTheFilesAsTheyWereWhenBuilt) {
  EXPECT_EQ(embeddedBytes(kTestEngine), readFile(VEK_TEST_ENGINE_FILE));
  EXPECT_EQ(embeddedBytes(kNotALibrary), readFile(VEK_NOT_A_LIBRARY_FILE));
  EXPECT_FALSE(embeddedResource(4).has_value());
  EXPECT_FALSE(embeddedResource(0).has_value());
  EXPECT_FALSE(embeddedResource(kTestEngine, 6).has_value());  // another resource type
}

// Just the last extension goes, so libx.so.1 keeps its ".so". A dot in a folder name must not
// count: "/opt/vek.d/vek" gives vek. Both slash kinds end a folder.
TEST(ModuleRootName, IsTheFileNameWithoutFolderAndExtension) {
  const struct {
    const char* path;
    const char* root;
  } cases[] = {
      {"/opt/vek/zoraz3ada100s.so", "zoraz3ada100s"},
      {"zoraz3ada100s.so", "zoraz3ada100s"},
      {"/opt/vek.d/vek", "vek"},
      {"/opt/lib/libx.so.1", "libx.so"},
      {"C:\\Program Files\\vek.ocx", "vek"},
  };
  for (const auto& c : cases) EXPECT_EQ(moduleRootName(c.path), c.root) << c.path;
}

TEST(DefaultEnvironment, OfThisProgram) {
  const HostEnvironment env = HostEnvironment::thisModule();
  // The root name follows the test executable's own file name, so renaming that target breaks this
  // line.
  EXPECT_EQ(env.rootName, "host_tests");
  EXPECT_EQ(env.supportAddress, vek::settings::kSupportAddress);
  auto engine = env.resource(kTestEngine);
  ASSERT_TRUE(engine.has_value());
  EXPECT_EQ(std::vector<uint8_t>(engine->begin(), engine->end()), readFile(VEK_TEST_ENGINE_FILE));
}

TEST(DefaultEnvironment, ReadsTheModulesOwnResourcesAndRootName) {
  TempHome home;
  void* module = ::dlopen(VEK_PROBE_MODULE_FILE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << ::dlerror();
  // dlsym gives an untyped pointer, so this signature has to match vek_probe_deploy by hand.
  auto probe = reinterpret_cast<int32_t (*)(char*, size_t)>(::dlsym(module, "vek_probe_deploy"));
  ASSERT_NE(probe, nullptr);

  char out[2048];
  // On a HostError the probe returns the negated number and puts the description in out, which is
  // then printed here.
  EXPECT_EQ(probe(out, sizeof out), 4321) << out;
  // The engine's file name contains vek, the root name of the module's file, while the encoder
  // library's name is the same one that hosts with the fixture's root name use.
  EXPECT_EQ(std::string(out), home.windows() + "VekSoftware\\encode_ocx_vek_instance-1.dll\n" + home.windows() +
                                  "VekSoftware\\zoraz3ada100.dll");
  EXPECT_EQ(readFile(home.deployed("encode_ocx_vek_instance-1.dll")), embeddedBytes(kTestEngine));
  EXPECT_EQ(readFile(home.deployed("zoraz3ada100.dll")), embeddedBytes(kNoInterface));
  ::dlclose(module);
}

}  // namespace
}  // namespace vek::host::test
