// Load on one host: eight controls on the host's user-interface thread
// encode at once, round after round, while that same thread reads, writes
// and removes tags through them between the timer ticks. Every job ends with
// its own code (success, an invalid WAV file, a refused bit rate, a cancel),
// every tag operation succeeds and reads back what it wrote, each engine
// copy's counted allocator is back at zero, and once the controls are gone no
// file descriptor or thread is left behind (and, under AddressSanitizer, no
// leak).
#include <dlfcn.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <vek/VekEncode.h>

#include "tests/support/file_bytes.h"
#include "tests/support/main_context.h"
#include "tests/support/mp3_probe.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wav_fixture.h"

namespace vek::test {
namespace {

namespace fs = std::filesystem;

constexpr int kControls = 8;
constexpr int kRounds = 3;

struct Recorder : VekEncodeEvents {
  std::vector<int32_t> codes;
  int finished = 0;
  int32_t progress = -1;
  void ErrorCode(int32_t& number, std::string&) override { codes.push_back(number); }
  void Finished() override { ++finished; }
  void Progress(int32_t& percent) override { progress = percent; }
};

size_t entriesOf(const char* folder) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// The number of threads of this process once it has stopped changing: a
// worker that has stored its job's result may still be on its way out.
size_t settledThreads(size_t expected) {
  for (int i = 0; i < 200 && entriesOf("/proc/self/task") != expected; ++i) g_usleep(10000);
  return entriesOf("/proc/self/task");
}

// "v2cleanup" sent straight to every engine copy that a control has loaded
// (found by their deployed files): the number of counted buffers each still
// holds once the fields are released. The control sends the same command
// around every tag method, so sending it between them changes nothing.
std::vector<int32_t> buffersStillTaken(const std::string& deployFolder) {
  std::vector<int32_t> counts;
  for (const auto& entry : fs::directory_iterator(deployFolder)) {
    if (entry.path().filename().string().find("_instance-") == std::string::npos) continue;
    void* module = ::dlopen(entry.path().c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (module == nullptr) continue;  // a copy no control has loaded now
    using Entry = int32_t (*)(const char*, intptr_t, intptr_t, intptr_t);
    const auto interface1 = reinterpret_cast<Entry>(::dlsym(module, "interface1"));
    if (interface1 != nullptr) counts.push_back(interface1("v2cleanup", 0, 0, 0));
    ::dlclose(module);
  }
  return counts;
}

// What one control is asked to do in a round, and the code its job must end with.
enum class Job { Encode, InvalidWav, RefusedBitrate, Cancelled };

int32_t codeOf(Job job) {
  switch (job) {
    case Job::Encode: return 0;
    case Job::InvalidWav: return 102;
    case Job::RefusedBitrate: return 108;
    case Job::Cancelled: return 112;
  }
  return -1;
}

}  // namespace

TEST(Load, EightControlsEncodeRoundAfterRoundWhileTheUiThreadTagsFiles) {
  TempDir dir;
  ScopedTmpdir tmpdir(dir.path());
  MainContext context;
  writeToneWav(dir.file("short.wav"), 2, 44100, 44100);
  writeToneWav(dir.file("long.wav"), 2, 44100, 44100 * 120);
  writeFile(dir.file("bad.wav"), "RIFF....WAVEfmt but not a header");
  for (int k = 0; k < kControls; ++k) writeFile(dir.file("tagged" + std::to_string(k) + ".mp3"), Bytes(20000, 0x5A));

  // ThreadSanitizer starts a helper thread with the first thread a process
  // starts: start and join one first, so that the helper is counted before.
  std::thread([] {}).join();
  const size_t fdsBefore = entriesOf("/proc/self/fd");
  const size_t threadsBefore = entriesOf("/proc/self/task");
  {
    std::vector<Recorder> events(kControls);
    std::vector<std::unique_ptr<VekEncode>> controls;
    for (int i = 0; i < kControls; ++i) controls.push_back(std::make_unique<VekEncode>(&events[i]));

    int tagSteps = 0;
    for (int round = 0; round < kRounds; ++round) {
      SCOPED_TRACE(testing::Message() << "round " << round);
      std::vector<Job> jobs(kControls);
      std::vector<bool> cancelled(kControls, false);
      for (auto& e : events) e.progress = -1;
      for (int i = 0; i < kControls; ++i) {
        jobs[i] = static_cast<Job>((i + round) % 4);
        const std::string out = dir.windows("out" + std::to_string(i) + ".mp3");
        switch (jobs[i]) {
          case Job::Encode:
            controls[i]->MP3Encode(dir.windows("short.wav"), out, 128, "joint", "normal", i % 2, 320);
            break;
          case Job::InvalidWav:
            controls[i]->MP3Encode(dir.windows("bad.wav"), out, 128, "joint", "normal", 0, 320);
            break;
          case Job::RefusedBitrate:
            controls[i]->MP3Encode(dir.windows("short.wav"), out, 144, "stereo", "high", 0, 320);
            break;
          case Job::Cancelled:
            controls[i]->MP3Encode(dir.windows("long.wav"), out, 192, "joint", "normal", 1, 320);
            break;
        }
      }

      // The user-interface thread: timer ticks, cancels, and tag work on
      // the same controls while their jobs run.
      const gint64 end = g_get_monotonic_time() + 300 * G_USEC_PER_SEC;
      const auto allFinished = [&] {
        for (const auto& e : events) {
          if (e.finished != round + 1) return false;
        }
        return true;
      };
      while (!allFinished()) {
        ASSERT_LT(g_get_monotonic_time(), end) << "the jobs did not end";
        pumpEvents(std::chrono::milliseconds(5));
        for (int i = 0; i < kControls; ++i) {
          if (jobs[i] == Job::Cancelled && !cancelled[i] && events[i].progress >= 1 && events[i].finished == round) {
            controls[i]->MP3EncodeCancel();
            cancelled[i] = true;
          }
        }
        const int k = tagSteps % kControls;
        VekEncode& control = *controls[(tagSteps / kControls) % kControls];
        const std::string file = dir.windows("tagged" + std::to_string(k) + ".mp3");
        const std::string title = "Title " + std::to_string(tagSteps);
        std::string track, readTitle, artist, album, year, genre, comment, encodedBy, url, copyright, original,
            composer;
        int32_t v1Track = 0, v1Genre = 0;
        switch (tagSteps % 3) {
          case 0:
            EXPECT_EQ(control.Write_ID3_v2_tag(file, "1", title, "Artist", "Album", "2024", "Genre", "Comment",
                                               "Encoder", "http://x/", "Copyright", "Original", "Composer"),
                      0);
            EXPECT_EQ(control.Read_ID3_v2_tag(file, track, readTitle, artist, album, year, genre, comment, encodedBy,
                                              url, copyright, original, composer),
                      0);
            EXPECT_EQ(readTitle, title);
            break;
          case 1:
            EXPECT_EQ(control.Write_ID3_v1_tag(file, 7, title, "Artist", "Album", "2024", 17, "Comment"), 0);
            EXPECT_EQ(control.Read_ID3_v1_tag(file, v1Track, readTitle, artist, album, year, v1Genre, comment), 0);
            EXPECT_EQ(readTitle, title);
            EXPECT_EQ(v1Track, 7);
            break;
          case 2:
            EXPECT_EQ(control.Remove_ID3V2_tag(file), 0);
            EXPECT_EQ(control.Remove_ID3V1_tag(file), 0);
            EXPECT_EQ(readFile(dir.file("tagged" + std::to_string(k) + ".mp3")), Bytes(20000, 0x5A));
            break;
        }
        ++tagSteps;
      }
      pumpEvents(std::chrono::milliseconds(0));

      for (int i = 0; i < kControls; ++i) {
        SCOPED_TRACE(testing::Message() << "control " << i);
        ASSERT_EQ(events[i].codes.size(), static_cast<size_t>(round + 1));
        EXPECT_EQ(events[i].codes.back(), codeOf(jobs[i]));
        if (jobs[i] == Job::Encode || jobs[i] == Job::Cancelled) {
          const Mp3Probe probe = probeMp3(dir.file("out" + std::to_string(i) + ".mp3"));
          EXPECT_TRUE(probe.decoded) << probe.error;
        }
      }
      for (const int32_t taken : buffersStillTaken(dir.file("VekSoftware"))) EXPECT_EQ(taken, 0);
      EXPECT_EQ(buffersStillTaken(dir.file("VekSoftware")).size(), static_cast<size_t>(kControls));
      // Every job has ended: no worker is left running.
      EXPECT_EQ(settledThreads(threadsBefore), threadsBefore);
    }
    std::cout << "[ load     ] " << kRounds << " rounds of " << kControls << " jobs, " << tagSteps
              << " tag steps on the user-interface thread meanwhile\n";
  }
  const size_t fdsAfter = entriesOf("/proc/self/fd");
  const size_t threadsAfter = settledThreads(threadsBefore);
  std::cout << "[ load     ] file descriptors " << fdsBefore << " before, " << fdsAfter << " after; threads "
            << threadsBefore << " before, " << threadsAfter << " after\n";
  EXPECT_EQ(fdsAfter, fdsBefore);
  EXPECT_EQ(threadsAfter, threadsBefore);
}

}  // namespace vek::test
