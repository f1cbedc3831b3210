// Engine hosts on several threads, and hosts released while others are
// loaded: no two live hosts ever share a file or a module.
#include <gtest/gtest.h>

#include <barrier>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/host_error.h"
#include "host/mp3_class.h"
#include "host/mp3_class2.h"
#include "platform/library.h"
#include "tests/host/host_fixture.h"
#include "tests/support/file_bytes.h"

namespace vek::host::test {
namespace {

TEST(HostThreads, HostsStartedTogetherOnEightThreadsGetEightFilesAndModules) {
  constexpr int kThreads = 8;
  TempHome home;  // $TMPDIR is set before any thread starts
  // Holds all threads until their hosts exist, so that the Init calls run at the same time and
  // compete for instance numbers.
  std::barrier start(kThreads);
  std::barrier loaded(kThreads);
  // Sized before the threads start, and each thread writes only its own index, so no lock is
  // needed; the results are read after the joins.
  std::vector<std::string> paths(kThreads);
  std::vector<std::string> sources(kThreads);
  std::vector<platform::ModuleHandle> handles(kThreads);
  std::vector<int32_t> values(kThreads, -1);
  std::vector<int32_t> counts(kThreads, -1);
  std::vector<std::string> errors(kThreads);

  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // i is captured by value, since the loop changes it while earlier threads still run.
    threads.emplace_back([&, i] {
      MP3Class engine(environment());
      MP3Class2 encoder(environment());
      start.arrive_and_wait();
      try {
        engine.Init(false);
        encoder.Init(false);
        setValue(engine, 100 + i);
      } catch (const HostError& e) {
        // Kept for the main thread, because an exception leaving a thread function ends the
        // program. The thread must also still reach the next barrier, or the others would wait
        // there forever.
        errors[i] = e.description();
      }
      loaded.arrive_and_wait();  // every engine set its value before any reads
      if (engine.IsLoaded()) {
        values[i] = getValue(engine);
        sources[i] = loadedFrom(engine);
        paths[i] = engine.libraryPath();
        handles[i] = engine.libraryHandle();
        counts[i] = InstanceCount();
        engine.Deinit();
      }
    });
  }
  for (auto& t : threads) t.join();

  std::set<std::string> names;
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(errors[i], "") << "thread " << i;
    // If two threads shared a module, the later setvalue would overwrite the earlier one and one
    // of them would read the other's number.
    EXPECT_EQ(values[i], 100 + i) << "thread " << i;
    EXPECT_EQ(sources[i], posix(paths[i])) << "thread " << i;
    // The encoder is initialized as well, yet the count is 1, so it covers engine hosts only.
    EXPECT_EQ(counts[i], 1) << "each thread counts its own hosts";
    EXPECT_EQ(platform::libraryReferences(handles[i]), 0);
    names.insert(fileName(paths[i]));
  }
  // Which thread gets which number is open, so the names are compared as a set. A name used twice
  // would leave fewer than eight entries.
  std::set<std::string> expected;
  for (int n = 1; n <= kThreads; ++n) expected.insert("zoraz3ada100s_instance-" + std::to_string(n) + ".dll");
  EXPECT_EQ(names, expected);
  EXPECT_EQ(vek::test::readFile(home.deployed("zoraz3ada100.dll")), embeddedBytes(kNoInterface));
}

TEST(HostThreads, HostReleasedWhileAnotherIsLoadedNeverFreesOrSharesItsModule) {
  TempHome home;
  // Counts are compared with this start value, so hosts counted on this thread earlier do not
  // matter.
  const int32_t countBefore = InstanceCount();
  MP3Class first(environment());
  MP3Class second(environment());
  first.Init(false);
  second.Init(false);
  setValue(first, 11);
  setValue(second, 22);
  const platform::ModuleHandle secondModule = second.libraryHandle();

  // Gives number 1 back while the second host keeps number 2.
  first.Deinit();
  // A new host on another thread, while the second is still loaded.
  std::string path;
  platform::ModuleHandle module = nullptr;
  std::thread other([&] {
    MP3Class third(environment());
    third.Init(false);
    path = third.libraryPath();
    module = third.libraryHandle();
    setValue(third, 33);
    third.Deinit();
  });
  other.join();

  EXPECT_EQ(fileName(path), "zoraz3ada100s_instance-1.dll");
  EXPECT_NE(module, secondModule);
  // Exactly one reference: the third host neither added one to this module nor took the second
  // host's away.
  EXPECT_EQ(platform::libraryReferences(secondModule), 1);
  EXPECT_EQ(getValue(second), 22);

  // And on this thread too: the count says 2, the free number is 1.
  MP3Class fourth(environment());
  // A name made from the count would be instance-2, the file the second host still has loaded.
  fourth.Init(false);
  EXPECT_EQ(InstanceCount(), countBefore + 2);
  EXPECT_EQ(fileName(fourth.libraryPath()), "zoraz3ada100s_instance-1.dll");
  EXPECT_NE(fourth.libraryHandle(), secondModule);
  fourth.Deinit();
  EXPECT_EQ(getValue(second), 22);
  second.Deinit();
}

}  // namespace
}  // namespace vek::host::test
