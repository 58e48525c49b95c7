/*
 * Holds the run's title, directory and end request in variables shared by the whole process. Title
 * and directory are derived from the executable's path on first use, unless a setter supplied them
 * earlier. RequestEnd passes its exit code to the end action without storing it, so the action
 * must be set beforehand.
 */
#include "installer/core/Program.h"

#include "base/paths.h"
#include "base/platform.h"

namespace arv {

namespace {
bool titleSet = false;
std::string title;
std::string exeDir;
bool endRequested = false;
std::function<void(int)> endAction;

std::string WithSeparator(const std::string& dir) {
  const char sep = Separator();
  return dir.empty() || dir.back() == sep || dir.back() == '/' ? dir : dir + sep;
}
}  // namespace

std::string ProgramTitleFor(const std::string& executablePath) {
  std::string name = FileNamePart(executablePath);
  // With no full stop, find gives npos and the whole name is kept.
  name = name.substr(0, name.find('.'));
  // Lower case in the ASCII range alone: a name's other characters are left
  // as they are, whatever the code page.
  for (std::size_t i = 1; i < name.size(); ++i)
    if (name[i] >= 'A' && name[i] <= 'Z') name[i] = static_cast<char>(name[i] - 'A' + 'a');
  return name;
}

std::string ProgramTitle() {
  if (!titleSet) SetProgramTitle(ProgramTitleFor(platform::ExecutablePath()));
  return title;
}

void SetProgramTitle(const std::string& value) {
  title = value;
  titleSet = true;
}

std::string ExecutableDirectory() {
  if (exeDir.empty()) exeDir = WithSeparator(DirectoryPart(platform::ExecutablePath()));
  return exeDir;
}

// An empty dir stays empty, which makes the next ExecutableDirectory call derive the path again.
void SetExecutableDirectory(const std::string& dir) { exeDir = WithSeparator(dir); }

void RequestEnd(int exitCode) {
  endRequested = true;
  if (endAction) endAction(exitCode);
}

bool EndRequested() { return endRequested; }
void SetEndAction(std::function<void(int)> action) { endAction = std::move(action); }
void ResetEndRequest() { endRequested = false; }

}  // namespace arv
