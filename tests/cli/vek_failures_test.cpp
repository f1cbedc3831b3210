// vek on real failures, run as a user would run it: inputs that are not
// regular files, a file-size limit, refused settings, names that differ by
// letter case, tags asked of files that are not MP3 files, and a priority the
// process may not take. Every case once hung, killed vek, destroyed a file or
// said nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>

#include <vek/file_sharing.h>

#include "cli/input/wav_file.h"
#include "tests/cli/run_process.h"
#include "tests/support/file_bytes.h"
#include "tests/support/mp3_probe.h"
#include "tests/support/temp_dir.h"

namespace vek::test {
namespace {

namespace fs = std::filesystem;

const std::string kVek = VEK_INSTALLED_PROGRAM;

// `text` as a regular expression that matches it alone.
std::string literal(const std::string& text) {
  static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
  return std::regex_replace(text, special, R"(\$&)");
}

// A failure and the lines vek must print for it: `command` runs in a shell
// (so that it can set a limit or close a descriptor first), `err` is a
// regular expression for the whole of stderr.
struct FailureCase {
  std::string command;
  std::string err;
};

struct Bounded {
  ProcessResult result;
  bool hung = false;  // killed after the time given
};

class VekFailures : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(mkdir(tmp_.c_str(), 0700), 0); }

  ProcessOptions options() const { return isolatedVek(dir_.path(), tmp_); }

  // Runs `argv` (vek's path first) in the test's folder; a run longer than
  // `seconds` is killed and marked hung. The bound only catches a run that
  // waits for good: under ThreadSanitizer on a loaded machine a plain run
  // has taken over 20 s.
  Bounded run(const std::vector<std::string>& argv, int seconds = 120) {
    ChildProcess child(argv, options());
    const auto start = std::chrono::steady_clock::now();
    child.waitForStderr(std::string("\x01 never printed"), seconds * 1000);
    Bounded b;
    b.hung = std::chrono::steady_clock::now() - start >= std::chrono::seconds(seconds);
    if (b.hung) child.signal(SIGKILL);
    b.result = child.wait();
    return b;
  }

  ProcessResult vek(std::vector<std::string> args) {
    args.insert(args.begin(), kVek);
    return run(args).result;
  }

  // vek under a shell's `ulimit -f` (1024-byte blocks), in a child of its own.
  ProcessResult vekLimited(int kilobytes, const std::string& args) {
    return run({"/bin/sh", "-c", "ulimit -f " + std::to_string(kilobytes) + " && exec " + kVek + " " + args}).result;
  }

  std::string wav(const std::string& name, double seconds) {
    EXPECT_EQ(cli::writeExampleWav(dir_.file(name), seconds), "");
    return dir_.file(name);
  }

  // Every file under the test's folder but the deployed libraries.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir_.path())) {
      const std::string p = e.path().string();
      if (p.find("/VekSoftware") == std::string::npos) names.push_back(p.substr(dir_.path().size() + 1));
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // Runs each case's command (prlimit sets a limit in bytes, whatever the
  // shell's unit) with vek for "VEK" and checks exit 1 and its
  // lines; `env` is added to the environment.
  void expectLines(const std::vector<FailureCase>& cases,
                   const std::vector<std::pair<std::string, std::string>>& env = {}) {
    for (const FailureCase& c : cases) {
      SCOPED_TRACE(c.command);
      std::string command = c.command;
      command.replace(command.find("VEK"), 3, kVek);
      ProcessOptions o = options();
      for (const auto& [name, value] : env) o.env.push_back({name, value});
      ChildProcess child({"/bin/sh", "-c", command}, o);
      child.waitForStderr(std::string("\x01 never printed"), 20000);
      if (child.running()) child.signal(SIGKILL);
      ProcessResult r = child.wait();
      EXPECT_EQ(r.exitCode, 1) << r.err;
      EXPECT_TRUE(std::regex_match(r.err, std::regex(c.err))) << r.err;
    }
  }

  TempDir dir_;
  std::string tmp_ = dir_.file("tmp");
};

TEST_F(VekFailures, EveryCommandRefusesAFifoAtOnce) {
  ASSERT_EQ(::mkfifo(dir_.file("pipe").c_str(), 0600), 0);
  const std::vector<std::vector<std::string>> commands = {
      {"tag", "show", "pipe"},   {"tag", "show", "pipe", "--json"}, {"tag", "set", "pipe", "--title", "x"},
      {"tag", "remove", "pipe"}, {"tag", "remove", "pipe", "--v1"}, {"encode", "pipe", "out.mp3"},
  };
  for (auto args : commands) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    args.insert(args.begin(), kVek);
    Bounded b = run(args, 60);
    ASSERT_FALSE(b.hung) << "waited on the FIFO";
    EXPECT_EQ(b.result.exitCode, 1) << b.result.err;
    EXPECT_EQ(b.result.err.rfind("error ", 0), 0u) << b.result.err;
  }
  EXPECT_FALSE(fileExists(dir_.file("out.mp3")));
}

// ulimit -f: the write past the limit fails and is reported with its code
// (107 for an encode, 6 for a tag rewrite); vek is not killed by SIGXFSZ and
// leaves no temporary behind.
TEST_F(VekFailures, AFileSizeLimitIsReportedNotFatal) {
  wav("in.wav", 12.0);
  ASSERT_EQ(vek({"encode", "--quiet", "in.wav", "song.mp3"}).exitCode, 0);  // deploys, unlimited
  const Bytes song = readFile(dir_.file("song.mp3"));
  ASSERT_GT(song.size(), 150u * 1024u);

  ProcessResult encode = vekLimited(64, "encode --quiet in.wav out.mp3");
  EXPECT_EQ(encode.exitCode, 1) << encode.err;
  EXPECT_EQ(encode.err.rfind("error 107: ", 0), 0u) << encode.err;

  ProcessResult tag = vekLimited(64, "tag set song.mp3 --v2 --title Limited");
  EXPECT_EQ(tag.exitCode, 1) << tag.err;
  EXPECT_EQ(tag.err.rfind("error 6: ", 0), 0u) << tag.err;
  EXPECT_EQ(readFile(dir_.file("song.mp3")), song);
  EXPECT_EQ(leftovers(), (std::vector<std::string>{"in.wav", "out.mp3", "song.mp3", "tmp"}));
}

TEST_F(VekFailures, ARefusedBitRateLeavesTheOutputAlone) {
  wav("in.wav", 1.0);
  writeFile(dir_.file("keep.mp3"), std::string("an earlier encode"));
  for (const char* option : {"-b", "-B"}) {
    ProcessResult r = vek({"encode", "in.wav", "keep.mp3", option, "130"});
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320"), std::string::npos) << r.err;
    ProcessResult batch = vek({"batch", "-o", "out", "in.wav", option, "130"});
    EXPECT_EQ(batch.exitCode, 2) << batch.err;
  }
  EXPECT_EQ(readFile(dir_.file("keep.mp3")), bytesOf("an earlier encode"));
  EXPECT_FALSE(fileExists(dir_.file("out")));
}

// On a case-sensitive file system two names that differ by case are two files.
TEST_F(VekFailures, NamesThatDifferByCaseAreTwoFiles) {
  wav("Song.wav", 1.0);
  const Bytes input = readFile(dir_.file("Song.wav"));
  ProcessResult r = vek({"encode", "--quiet", "Song.wav", "SONG.WAV"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(readFile(dir_.file("Song.wav")), input);
  EXPECT_TRUE(probeMp3(dir_.file("SONG.WAV")).decoded);
  // One file under two names is still refused.
  fs::create_hard_link(dir_.file("Song.wav"), dir_.file("other.wav"));
  EXPECT_EQ(vek({"encode", "--quiet", "Song.wav", "other.wav"}).exitCode, 1);
  EXPECT_EQ(readFile(dir_.file("Song.wav")), input);
}

TEST_F(VekFailures, TagSetRefusesOtherContainersUnlessForced) {
  wav("tw.wav", 0.5);
  const std::string pad(200, '\0');
  writeFile(dir_.file("tw.aiff"),
            "FORM\0\0\0\xc0"
            "AIFF" +
                pad);
  writeFile(dir_.file("tw.flac"), "fLaC\0\0\0\x22" + pad);
  writeFile(dir_.file("tw.ogg"), "OggS\0\x02" + pad);
  writeFile(dir_.file("tw.m4a"), std::string("\0\0\0\x20"
                                             "ftypM4A ",
                                             12) +
                                     pad);
  for (const char* name : {"tw.wav", "tw.aiff", "tw.flac", "tw.ogg", "tw.m4a"}) {
    SCOPED_TRACE(name);
    const Bytes before = readFile(dir_.file(name));
    ProcessResult r = vek({"tag", "set", name, "--title", "x"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("not an MP3 file"), std::string::npos) << r.err;
    EXPECT_EQ(readFile(dir_.file(name)), before);
  }
  const Bytes wavBefore = readFile(dir_.file("tw.wav"));
  ProcessResult forced = vek({"tag", "set", "tw.wav", "--v1", "--title", "x", "--force"});
  EXPECT_EQ(forced.exitCode, 0) << forced.err;
  EXPECT_EQ(readFile(dir_.file("tw.wav")).size(), wavBefore.size() + 128);
  // An MP3 file, with or without an ID3v2 tag, is no other container.
  ASSERT_EQ(vek({"encode", "--quiet", "tw.wav", "tw.mp3"}).exitCode, 0);
  EXPECT_EQ(vek({"tag", "set", "tw.mp3", "--title", "x"}).exitCode, 0);
  EXPECT_EQ(vek({"tag", "set", "tw.mp3", "--title", "y"}).exitCode, 0);
}

// Without CAP_SYS_NICE the system refuses the high class silently: vek says
// so, once, also for a batch, and encodes.
TEST_F(VekFailures, HighPriorityWithoutTheRightWarnsOnce) {
  if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no setpriv to drop CAP_SYS_NICE";
  wav("a.wav", 0.5);
  wav("b.wav", 0.5);
  const std::string warning = "vek: warning: cannot raise the priority without CAP_SYS_NICE; encoding at normal\n";
  const std::vector<std::string> drop = {"/usr/bin/setpriv", "--inh-caps", "-sys_nice",
                                         "--bounding-set",   "-sys_nice",  kVek};
  auto without = [&](std::vector<std::string> args) {
    args.insert(args.begin(), drop.begin(), drop.end());
    return run(args).result;
  };
  ProcessResult one = without({"encode", "--quiet", "a.wav", "a.mp3", "-p", "high"});
  EXPECT_EQ(one.exitCode, 0) << one.err;
  EXPECT_EQ(one.err, warning);
  ProcessResult batch = without({"batch", "--quiet", "-j", "2", "-o", "out", "a.wav", "b.wav", "-p", "high"});
  EXPECT_EQ(batch.exitCode, 0) << batch.err;
  EXPECT_EQ(batch.err, warning);
  // Other classes need no right; with the right, high is taken silently.
  EXPECT_EQ(without({"encode", "--quiet", "a.wav", "a.mp3", "-p", "normal"}).err, "");
  if (::geteuid() == 0) {
    EXPECT_EQ(vek({"encode", "--quiet", "a.wav", "a.mp3", "-p", "high"}).err, "");
  }
}

// The control's numbers and messages stay; vek's line after them names the
// measured cause and the path.
TEST_F(VekFailures, HintsNameTheMeasuredCause) {
  wav("in.wav", 0.5);
  struct Case {
    std::string tmpdir;
    std::string error;  // the control's line, kept
    std::string hint;   // in vek's line after it
  };
  const auto folderOf = [&](std::size_t length) {
    std::string path = dir_.file("t");
    path += std::string(length - path.size(), 'a');
    fs::create_directories(path);
    return path;
  };
  writeFile(dir_.file("afile"), std::string("not a folder"));
  const Case cases[] = {
      {folderOf(232), "error 5007: Error loading a required dll", "no temporary file name can be made"},
      {folderOf(252), "error 5007: Error loading a required dll", "no temporary file name can be made"},
      {folderOf(256), "error 70: ", "characters; the control takes at most 255"},
      {dir_.file("afile"), "error 70: ", "(" + dir_.file("afile") + ") is a file, not a folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tmpdir.size());
    ProcessOptions o = options();
    o.env.push_back({"TMPDIR", c.tmpdir});
    ProcessResult r = runProcess({kVek, "tag", "show", "in.wav"}, o);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err.rfind(c.error, 0), 0u) << r.err;
    EXPECT_NE(r.err.find("\nvek: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.hint), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("check that you may write in"), std::string::npos) << r.err;
  }
}

// Out of memory while reading a tag: a 200 MB tag (a sparse file) under a
// 150 MB limit, in a shell of its own. (A sanitizer's shadow memory does not
// fit under such a limit.)
TEST_F(VekFailures, OutOfMemoryWhileReadingATagIsNamed) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitized vek cannot start under ulimit -v";
#endif
  const std::string big = dir_.file("big.mp3");
  const uint32_t size = 200u << 20;
  std::string header("ID3\x03\0\0", 6);
  for (int shift : {21, 14, 7, 0}) header += static_cast<char>((size >> shift) & 0x7F);
  writeFile(big, header);
  fs::resize_file(big, size + 1000);
  ProcessResult r = run({"/bin/sh", "-c", "ulimit -v 150000 && exec " + kVek + " tag show big.mp3"}).result;
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("error 1: cannot open 'big.mp3' for reading"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("memory limit of 146 MB"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("check that it exists"), std::string::npos) << r.err;
}

TEST_F(VekFailures, AFullDiskWhileDeployingIsNamed) {
  const std::string small = dir_.file("small");
  fs::create_directory(small);
  if (::geteuid() != 0 || std::system(("mount -t tmpfs -o size=128k tmpfs " + small + " 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "no small file system can be mounted here";
  }
  wav("in.wav", 0.5);
  ProcessOptions o = options();
  o.env.push_back({"TMPDIR", small});
  ProcessResult r = runProcess({kVek, "tag", "show", "in.wav"}, o);
  std::system(("umount " + small).c_str());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err.rfind("error 5007: Error loading a required dll", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("vek: the file system of " + small + "/VekSoftware has "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(" KB free; the libraries need up to "), std::string::npos) << r.err;
}

// A user (65534) whose output folder refuses files: the hint names the folder
// and its mode.
TEST_F(VekFailures, AReadOnlyOutputFolderIsNamed) {
  if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs root and setpriv";
  ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
  wav("in.wav", 0.5);
  ASSERT_EQ(::chmod(dir_.file("in.wav").c_str(), 0644), 0);
  const std::string userTmp = dir_.file("usertmp");
  fs::create_directory(dir_.file("ro"));
  ASSERT_EQ(::chmod(dir_.file("ro").c_str(), 0555), 0);
  fs::create_directory(userTmp);
  ASSERT_EQ(::chown(userTmp.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod(userTmp.c_str(), 0700), 0);
  ProcessOptions o = options();
  o.env.push_back({"TMPDIR", userTmp});
  const std::vector<std::string> asUser = {"/usr/bin/setpriv", "--reuid", "65534",  "--regid", "65534",
                                           "--clear-groups",   kVek,      "encode", "--quiet", "in.wav"};
  auto encodeTo = [&](const std::string& output) {
    std::vector<std::string> argv = asUser;
    argv.push_back(output);
    return runProcess(argv, o);
  };
  ProcessResult existing = encodeTo("ro/out.mp3");
  EXPECT_EQ(existing.err, "error 111: Cannot create destination folder\nvek: you may not write in " + dir_.file("ro") +
                              " (mode 0555, owner uid 0)\n");
  ProcessResult missing = encodeTo("ro/sub/out.mp3");
  EXPECT_EQ(missing.err, "error 111: Cannot create destination folder\nvek: " + dir_.file("ro/sub") +
                             " does not exist and cannot be made: you may not write in " + dir_.file("ro") +
                             " (mode 0555, owner uid 0)\n");
  ProcessResult file = encodeTo("in.wav/out.mp3");
  EXPECT_EQ(file.err,
            "error 111: Cannot create destination folder\nvek: " + dir_.file("in.wav") + " is a file, not a folder\n");
}

// Each failure's lines name what vek can see of its cause, with a step the
// user can take: the control's number and message stay first.
TEST_F(VekFailures, EachFailureNamesItsCause) {
  wav("in.wav", 30.0);                                                      // long enough for a split encode
  ASSERT_EQ(vek({"encode", "--quiet", "in.wav", "song.mp3"}).exitCode, 0);  // deploys, unlimited
  fs::create_directory(dir_.file("folder"));
  ASSERT_EQ(::mkfifo(dir_.file("pipe").c_str(), 0600), 0);
  fs::create_directory(dir_.file("fifos"));
  ASSERT_EQ(::mkfifo(dir_.file("fifos/in.mp3").c_str(), 0600), 0);
  // Every name of the engine's test file taken, as another user could.
  const std::string shared = dir_.file("shared");
  fs::create_directory(shared);
  for (unsigned number = 1; number <= 0xFFFF; ++number) {
    char name[16];
    std::snprintf(name, sizeof name, "vek%X.tmp", number);
    writeFile(shared + "/" + name, std::string());
  }
  // Another program's session on song.mp3 for the tag commands.
  vek::FileSessionLock held;
  ASSERT_EQ(held.acquire(dir_.file("song.mp3")), vek::SessionLockResult::Locked);

  const std::string notAFile = "it is not a regular file \\(a FIFO, a device or a socket\\)";
  const std::string fifoOutput =
      "error 104: Cannot create the destination mp3 file\nvek: cannot write 'pipe': " + notAFile +
      literal("; to write into it, give '-' and redirect standard output\n");
  const std::string inUse = "vek: 'song\\.mp3' is in use[^\n]*\n";
  std::vector<FailureCase> cases = {
      {"exec VEK encode absent.wav out.mp3",
       literal("error 5: The input file or path is invalid\nvek: cannot read 'absent.wav': it does not exist\n")},
      {"exec VEK encode folder out.mp3",
       literal("error 5: The input file or path is invalid\nvek: cannot read 'folder': it is a folder\n")},
      {"exec VEK encode --quiet -j 1 in.wav pipe", fifoOutput},
      {"exec VEK encode --quiet in.wav pipe", fifoOutput},
      {"exec VEK batch --quiet -o fifos in.wav",
       literal("[1/1] in.wav: error 104: Cannot create the destination mp3 file\nvek: cannot write 'fifos/in.mp3': ") +
           notAFile + literal("; move it away, or choose another output folder\n")},
      {"exec VEK encode --quiet in.wav - >&-",
       literal("vek: standard output is closed, so the MP3 cannot be written to it: give an output file instead of "
               "'-', or start vek with standard output open\n")},
      {"exec VEK encode --quiet -j 1 in.wav shared/out.mp3",
       literal("error 111: Cannot create destination folder\nvek: every name of the engine's test file, vek1.tmp to "
               "vekFFFF.tmp, is taken in " +
               shared +
               ", so it cannot check that it may write there: move those files away (another user may own them), or "
               "write the MP3 into another folder\n")},
      {"exec prlimit --fsize=65536 VEK encode --quiet -j 1 in.wav out.mp3",
       literal("error 107: Output file write error\nvek: no file may grow past the file-size limit of 64 KB (ulimit "
               "-f): raise it ('ulimit -f unlimited')\n")},
      {"exec prlimit --fsize=65536 VEK encode --quiet - out.mp3 < in.wav",
       literal("vek: cannot write the copy of standard input into " + tmp_ + "/") + "[^\n]+" +
           literal(": File too large; raise the file-size limit ('ulimit -f unlimited')\n")},
      {"exec VEK tag set song.mp3 --title x",
       literal("error 5: cannot open 'song.mp3' for writing: it is in use\n") + inUse},
      {"exec VEK tag set song.mp3 --v1 --title x",
       literal("error 1: cannot open 'song.mp3' for writing: it is in use\n") + inUse},
      {"exec VEK tag remove song.mp3", literal("error 5: cannot open 'song.mp3' for writing: it is in use\n") + inUse},
  };
  // A sanitizer's own runtime needs more descriptors than that.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  cases.push_back({"exec prlimit --nofile=8 VEK encode --quiet -j 1 in.wav out.mp3",
                   // The engine's open, or vek's own before it (a conversion), runs out.
                   "(error 1(01|11)|vek: cannot convert 'in.wav'): [^\n]+\nvek: only [0-9] of the 8 file descriptors "
                   "that 'ulimit -n' allows are free, too few "
                   "to open the files vek needs: raise the limit \\('ulimit -n 1024'\\)\n"});
#endif
  expectLines(cases);
  EXPECT_FALSE(fileExists(dir_.file("shared/out.mp3")));
}

// A full file system, as the temporary folder and as the output's: a small
// tmpfs with the libraries deployed in it and all but 100 KB filled.
TEST_F(VekFailures, AFullFileSystemIsNamed) {
  const std::string small = dir_.file("small");
  fs::create_directory(small);
  if (::geteuid() != 0 || std::system(("mount -t tmpfs -o size=64m tmpfs " + small + " 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "no small file system can be mounted here";
  }
  // Unmounted however the test ends, so that its folder can go.
  struct Unmount {
    std::string at;
    ~Unmount() { std::system(("umount " + at).c_str()); }
  } unmount{small};
  wav("in.wav", 30.0);
  ProcessOptions o = options();
  o.env.push_back({"TMPDIR", small});
  ASSERT_EQ(runProcess({kVek, "tag", "show", "in.wav"}, o).exitCode, 0);  // deploys
  const std::string fill =
      "head -c $(( ($(df -k --output=avail " + small + " | tail -1) - 100) * 1024 )) /dev/zero > " + small + "/filler";
  ASSERT_EQ(std::system(fill.c_str()), 0);
  const std::string free = "has [0-9]+ KB free: ";
  const std::vector<FailureCase> cases = {
      {"exec VEK encode --quiet in.wav - > /dev/null",
       literal("error 107: Output file write error\nvek: no space left on the device: the file system of " + small +
               " (the temporary folder, which holds the MP3 on its way to standard output) ") +
           free + literal("free some space there, or point TMPDIR at another folder\n")},
      // Through a pipe, whose size vek cannot know beforehand: a regular
      // file on standard input is measured and refused before any write.
      {"cat in.wav | exec VEK encode --quiet - out.mp3",
       literal("vek: cannot write the copy of standard input into " + small + "/") + "[^\n]+" +
           literal(": No space left on device; free some space there, or point TMPDIR at another folder\n")},
      {"exec VEK encode --quiet -j 1 in.wav small/out.mp3",
       literal("error 107: Output file write error\nvek: no space left on the device: the file system of " + small +
               " ") +
           free + literal("free some space there, or write the MP3 to another file system\n")},
  };
  expectLines(cases, {{"TMPDIR", small}});
}

}  // namespace
}  // namespace vek::test
