// "setid3v2" on a 100 MB MP3-like file against two plain copies of the same
// file, in the same run and folder. The goal: within 1.2 times the copies.
//
// "setid3v2" copies the audio twice: once into its temporary file (no sync:
// the file is read back at once), once over the target through CopyFileA,
// which syncs the copy to disk before it renames it into place. So the
// baseline that does the same work is one plain copy plus one CopyFileA; the
// ratios against two plain copies (no sync) and two CopyFileA copies (two
// syncs) are printed too, and "setid3v2" with its sync skipped (fsync made a
// no-op through the system-call seam) against two plain copies.
//
//   bench_setid3v2 [folder] [megabytes] [runs]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/tags/tag_commands.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/path_map.h"
#include "platform/sys_calls.h"

namespace {

using vek::platform::File;

int32_t call(std::string_view keyword, const std::string& text) {
  for (const auto& command : vek::tags::tagCommands()) {
    if (command.keyword == keyword) return command.run(reinterpret_cast<intptr_t>(text.c_str()), 0, 0);
  }
  std::fprintf(stderr, "no command %.*s\n", static_cast<int>(keyword.size()), keyword.data());
  std::exit(2);
}

std::string windows(const std::string& posix) {
  auto w = vek::platform::toWindowsPath(posix);
  if (!w) {
    std::fprintf(stderr, "no Windows form for %s\n", posix.c_str());
    std::exit(2);
  }
  return *w;
}

// An old 2.3 tag with a carried frame, then `bytes` of frame-like audio.
void makeMp3(const std::string& path, std::size_t bytes) {
  File out = File::openPosix(path, File::Mode::CreateTruncate);
  std::vector<uint8_t> tag = {'I', 'D', '3', 3, 0, 0, 0, 0, 0x10, 0};              // size 2048
  const std::vector<uint8_t> priv = {'P', 'R', 'I', 'V', 0, 0, 0x07, 0xF6, 0, 0};  // body 2038
  tag.insert(tag.end(), priv.begin(), priv.end());
  tag.resize(10 + 2048, 'p');
  std::mt19937 random(42);
  std::vector<uint8_t> block(1 << 20);
  if (!out.writeAll(tag.data(), tag.size())) std::exit(2);
  for (std::size_t done = 0; done < bytes; done += block.size()) {
    for (std::size_t i = 0; i < block.size(); i += 4) {
      const uint32_t r = random();
      std::copy_n(reinterpret_cast<const uint8_t*>(&r), 4, &block[i]);
    }
    for (std::size_t i = 0; i < block.size(); i += 418) {  // 128 kbit/s frame headers
      block[i] = 0xFF;
      block[i + 1] = 0xFB;
    }
    if (!out.writeAll(block.data(), std::min(block.size(), bytes - done))) std::exit(2);
  }
  if (!out.close()) std::exit(2);
}

// A plain copy: read and write in 64 KiB blocks, no sync.
void plainCopy(const std::string& from, const std::string& to) {
  File in = File::openPosix(from, File::Mode::Read);
  File out = File::openPosix(to, File::Mode::CreateTruncate);
  std::vector<char> block(1 << 16);
  for (int64_t n; (n = in.read(block.data(), block.size())) > 0;) {
    if (!out.writeAll(block.data(), static_cast<std::size_t>(n))) std::exit(2);
  }
  if (!out.close()) std::exit(2);
}

void copyFileA(const std::string& from, const std::string& to) {
  if (!vek::platform::CopyFileA(windows(from), windows(to), false)) std::exit(2);
}

double seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = argc > 1 ? argv[1] : std::filesystem::temp_directory_path().string();
  const std::size_t megabytes = argc > 2 ? std::stoul(argv[2]) : 100;
  const int runs = argc > 3 ? std::stoi(argv[3]) : 5;
  const std::string work = folder + "/vek-bench-setid3v2";
  std::filesystem::remove_all(work);
  std::filesystem::create_directories(work + "/deploy");
  const std::string mp3 = work + "/song.mp3", copy1 = work + "/copy1.mp3", copy2 = work + "/copy2.mp3";
  makeMp3(mp3, megabytes << 20);

  call("definetempfolder", windows(work + "/deploy"));
  const std::vector<std::string> fields = {"Composer", "OriginalArtist", "Copyright", "URL",    "EncodedBy", "Comment",
                                           "Genre",    "Year",           "Album",     "Artist", "Title",     "Track"};
  for (const auto& field : fields) call("wv2" + field, field + " text");

  // Warm the page cache, and leave the tag at the size every later run keeps.
  if (call("setid3v2", windows(mp3)) != 0) return 2;
  plainCopy(mp3, copy1);

  std::vector<double> tag, tagNoSync, plainPlain, plainCopyFile, copyFileCopyFile;
  for (int run = 0; run < runs; ++run) {
    tag.push_back(seconds([&] {
      if (call("setid3v2", windows(mp3)) != 0) std::exit(2);
    }));
    {
      vek::platform::SysCallsOverride restore;
      vek::platform::sys().fsync = [](int) { return 0; };
      tagNoSync.push_back(seconds([&] {
        if (call("setid3v2", windows(mp3)) != 0) std::exit(2);
      }));
    }
    plainPlain.push_back(seconds([&] {
      plainCopy(mp3, copy1);
      plainCopy(mp3, copy2);
    }));
    plainCopyFile.push_back(seconds([&] {
      plainCopy(mp3, copy1);
      copyFileA(mp3, copy2);
    }));
    copyFileCopyFile.push_back(seconds([&] {
      copyFileA(mp3, copy1);
      copyFileA(mp3, copy2);
    }));
  }
  call("v2cleanup", "");
  std::filesystem::remove_all(work);

  const double t = median(tag);
  std::printf("file: %zu MB in %s, median of %d runs\n", megabytes, folder.c_str(), runs);
  std::printf("setid3v2 (temp copy in 64 KiB blocks, no sync; CopyFileA over the target, synced): %.3f s\n", t);
  std::printf("two plain copies (64 KiB blocks, no sync):        %.3f s  ratio %.2f\n", median(plainPlain),
              t / median(plainPlain));
  std::printf("one plain copy + one CopyFileA (one sync):        %.3f s  ratio %.2f  <- same work, goal <= 1.2\n",
              median(plainCopyFile), t / median(plainCopyFile));
  std::printf("two CopyFileA copies (each synced):               %.3f s  ratio %.2f\n", median(copyFileCopyFile),
              t / median(copyFileCopyFile));
  std::printf("setid3v2 with sync skipped:                       %.3f s  ratio %.2f  against two plain copies\n",
              median(tagNoSync), median(tagNoSync) / median(plainPlain));
  return 0;
}
