// A private temporary folder for one test, removed with everything in it when
// the object goes out of scope.
#pragma once

#include <string>

namespace vek::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The folder's POSIX path, without a trailing slash.
  const std::string& path() const { return path_; }
  // path() + "/" + name.
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  // The Windows form (Z:\...) of file(name), or of the folder itself when empty.
  std::string windows(const std::string& name = "") const;

 private:
  std::string path_;
};

// Points $TMPDIR at a folder for the lifetime of the object and restores it
// afterwards. Set it before any second thread starts: the environment is not
// guarded against concurrent change.
class ScopedTmpdir {
 public:
  explicit ScopedTmpdir(const std::string& folder);
  ~ScopedTmpdir();
  ScopedTmpdir(const ScopedTmpdir&) = delete;
  ScopedTmpdir& operator=(const ScopedTmpdir&) = delete;

 private:
  bool had_;
  std::string old_;
};

// Sets an environment variable for the lifetime of the object (unset when
// value is null) and restores it afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  bool had_;
  std::string old_;
};

}  // namespace vek::test
