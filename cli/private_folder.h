// A private folder (mode 0700) of vek's own in the temporary folder, for the
// segment files of one split encode; it and everything in it are removed
// when the object goes.
#pragma once

#include <string>

namespace vek::cli {

class PrivateFolder {
 public:
  PrivateFolder() = default;
  ~PrivateFolder() { remove(); }
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;

  // Makes a new folder vek-split-XXXXXX in the temporary folder ($TMPDIR, or
  // /tmp/vek-<uid>, as the control uses). Returns the empty text or why not.
  std::string create();
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  // Removes the folder and its files; safe to call more than once.
  void remove();

 private:
  std::string path_;
};

}  // namespace vek::cli
