// The hint after error 70, for each state of the deployment folder.
#include "cli/report/error_report.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace vek::cli {
namespace {

TEST(ErrorHint, NamesTheDeploymentFolderAndWhatIsWrongWithIt) {
  struct Case {
    const char* state;
    std::function<void(const std::string& folder)> make;
    std::string says;
  };
  // Each function puts the folder into one state before the hint is asked for. The expected text
  // starts with a space because it is joined straight onto the folder's path.
  const Case cases[] = {
      {"others may write",
       [](const std::string& f) {
         // The umask can clear bits that mkdir is given: under 022, 0757 would become 0755. Only
         // the chmod makes the mode exact.
         mkdir(f.c_str(), 0700);
         chmod(f.c_str(), 0757);
       },
       " has mode 0757; "},
      {"a file", [](const std::string& f) { test::writeFile(f, std::string("x")); }, " is not a folder; "},
      {"a link", [](const std::string& f) { symlink("/tmp", f.c_str()); }, " is a symbolic link; "},
      {"missing", [](const std::string&) {}, " cannot be made; "},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    // Must be in place before errorHint runs, which looks for the folder under the temporary
    // directory.
    test::ScopedTmpdir tmpdir(dir.path());
    const std::string folder = dir.file("VekSoftware");
    c.make(folder);
    std::string hint = errorHint(kErrorFolder);
    EXPECT_EQ(hint.rfind("vek: the deployment folder " + folder + c.says, 0), 0u) << c.state << ": " << hint;
    EXPECT_NE(hint.find("(mode 0700)"), std::string::npos) << hint;
    EXPECT_EQ(hint.back(), '\n');
  }
  // Other codes get an empty hint, not a general one.
  EXPECT_EQ(errorHint(5), "");
  EXPECT_EQ(errorLine(5, "The input file or path is invalid"), "error 5: The input file or path is invalid\n");
}

}  // namespace
}  // namespace vek::cli
