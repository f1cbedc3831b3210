// See error_report.h. The deployment folder is found as the control finds it
// (vek::deploymentFolderPath), and looked at afresh: the
// hint describes the folder, and the first folder above it that may not hold
// it, as they are when the message is printed.
#include "cli/report/error_report.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <vek/environment.h>

#include "cli/report/failure_causes.h"

namespace vek::cli {

namespace {

// Builds the stderr text for a failed request: the error line itself and, where a cause can be
// found, a hint with a remedy. errorHint asks for measured causes first and turns to the
// deployment folder only for kErrorFolder. That path reports the first thing that applies: no
// usable temporary folder, a fault in a level above the deployment folder, or a fault in the
// folder itself. An empty text means there is no hint to print.
constexpr const char* kMustBe = "it must be a folder of yours that group and others cannot write (mode 0700)";

constexpr const char* kAboveMustBe =
    "every folder above it must belong to you or to root and be writable by neither group nor "
    "others unless it is sticky (as /tmp is)";

std::string modeText(uint32_t mode) {
  // The mask drops the file type and keeps the permission, set-id and sticky bits, so 040775 gives
  // "0775"; four digits and the terminator fit the buffer.
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// A level above the deployment folder that may not hold it.
std::string levelAboveHint(const std::string& folder, const vek::FolderChainCheck& check) {
  std::string problem;
  std::string action = "point TMPDIR at another folder";
  switch (check.fault) {
    case vek::FolderFault::OtherOwner:
      problem = " belongs to another user (uid " + std::to_string(check.owner) + ")";
      break;
    case vek::FolderFault::WritableByOthers:
      problem = " has mode " + modeText(check.mode) + " without the sticky bit";
      // The general advice stays as the alternative, because chmod works only for the owner of the
      // level or root.
      action = "run 'chmod go-w " + check.level + "', or " + action;
      break;
    case vek::FolderFault::ForeignLink:
      problem = " is a symbolic link of another user (uid " + std::to_string(check.owner) + ")";
      break;
    case vek::FolderFault::LinkLoop: problem = " leads through too many symbolic links"; break;
    case vek::FolderFault::NotAFolder: problem = " is not a folder"; break;
    default: problem = " cannot be looked at"; break;
  }
  return "vek: the folder " + check.level + " above the deployment folder " + folder + problem + "; " + kAboveMustBe +
         ": " + action;
}

// How a place for the temporary folder was passed over, for the line that
// lists them all.
std::string refusalText(const vek::TemporaryFolderChoice& c) {
  using R = vek::TemporaryFolderRefusal;
  // Each text continues the name from choiceName, so it brings its own leading space or colon.
  switch (c.refusal) {
    case R::None: return " can be used";
    case R::Unset: return " is not set";
    case R::Missing: return " does not exist and cannot be made";
    case R::NotAFolder: return " is not a folder";
    case R::OtherOwner:
      return (c.level.empty() ? std::string() : ": " + c.level) + " belongs to user " + std::to_string(c.owner) +
             " (only that user or root can remove it)";
    case R::WritableByOthers: return " has mode " + modeText(c.mode) + ", so others may write it";
    case R::UnsafeAbove: return " lies under " + c.level + ", which others may change";
    case R::NoExec: return " is on a file system mounted noexec: libraries cannot be loaded from it";
    case R::NoWindowsForm:
      return " lies outside every mapped drive (see VEK_DRIVE_Z) or has a name the code page cannot express";
  }
  return {};
}

std::string choiceName(const vek::TemporaryFolderChoice& c) {
  using S = vek::TemporaryFolderSource;
  switch (c.source) {
    // An empty path leaves just the variable's name, which reads on as "$TMPDIR is not set".
    case S::Tmpdir: return c.path.empty() ? "$TMPDIR" : "$TMPDIR (" + c.path + ")";
    case S::RuntimeDir: return c.path.empty() ? "$XDG_RUNTIME_DIR" : "$XDG_RUNTIME_DIR (" + c.path + ")";
    case S::PerUser: return c.path;
    case S::Cache: return c.path.empty() ? "the cache folder (no $HOME)" : c.path;
  }
  return c.path;
}

// No place may hold the libraries: each one and why, and what to do.
std::string noTemporaryFolderHint() {
  std::string line = "vek: no temporary folder can hold the libraries:";
  const auto choices = vek::temporaryFolderChoices();
  for (std::size_t i = 0; i < choices.size(); ++i) {
    line += (i == 0 ? " " : "; ") + choiceName(choices[i]) + refusalText(choices[i]);
  }
  return line +
         "; set TMPDIR to a folder of yours that group and others cannot write (mode 0700), on a file "
         "system that allows executing programs";
}

std::string deploymentFolderHint() {
  const std::string temp = vek::temporaryFolder();
  if (temp.empty()) return noTemporaryFolderHint();
  std::string folder = vek::deploymentFolderPath().value_or("");
  if (folder.empty()) return {};

  // The whole way from the root, as the control checks it: a level above the
  // folder at fault is named as such.
  const vek::FolderChainCheck check = vek::checkFolderChain(folder);
  // A fault at the folder itself, or a missing folder, is left to the checks below, which give a
  // remedy for each case.
  if (!check.trusted() && !check.atFolder && check.fault != vek::FolderFault::Missing) {
    return levelAboveHint(folder, check);
  }

  std::string problem, action = "point TMPDIR at another folder";
  struct stat st {};
  // lstat looks at a link itself, not its target, so a symbolic link is reported as one even when
  // it leads to a good folder. The first match in this chain wins, so the order decides which of
  // several faults is named.
  if (::lstat(folder.c_str(), &st) != 0) {
    std::string parent = folder.substr(0, folder.rfind('/'));
    problem = " cannot be made";
    // For a folder directly under the root, such as "/x", the cut at the last slash leaves an
    // empty parent, shown as "/".
    action = "check that you may write in " + (parent.empty() ? "/" : parent) + ", or " + action;
  } else if (S_ISLNK(st.st_mode)) {
    problem = " is a symbolic link";
    action = "remove it, or " + action;
  } else if (!S_ISDIR(st.st_mode)) {
    problem = " is not a folder";
    action = "remove it, or " + action;
  } else if (st.st_uid != ::geteuid()) {
    problem = " belongs to another user";
    action = "point TMPDIR at a folder of yours";
  } else if ((st.st_mode & 022) != 0) {
    // 022 covers the write bits of group and others: 0775 leaves 020 and lands here, while 0755
    // leaves 0 and passes.
    problem = " has mode " + modeText(st.st_mode);
    action = "run 'chmod 0700 " + folder + "'";
  } else {
    // Nothing wrong was found, so the line only names the folder and the rules it must meet, with
    // no action.
    return "vek: the deployment folder is " + folder + "; " + kMustBe + ", and " + kAboveMustBe;
  }
  return "vek: the deployment folder " + folder + problem + "; " + kMustBe + ": " + action;
}

}  // namespace

std::string errorLine(int32_t number, const std::string& message) {
  return "error " + std::to_string(number) + ": " + message + "\n";
}

std::string errorHint(int32_t number) {
  if (auto cause = temporaryFolderCause(number)) return *cause + "\n";
  // Tried for every number, and ahead of the folder hint. This text already ends its own line,
  // unlike the cause above and the hint below, so no newline is added.
  if (std::string descriptors = descriptorCause(); !descriptors.empty()) return descriptors;
  if (number != kErrorFolder) return {};
  std::string hint = deploymentFolderHint();
  // An empty hint must stay empty, or the caller would print a blank line.
  return hint.empty() ? hint : hint + "\n";
}

}  // namespace vek::cli
