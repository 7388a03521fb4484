// Starts Pd on the control patch in the current directory.
#include <cstdio>
#include <cstdlib>
#include <string>

#ifdef _WIN32
#include <io.h>

// Pd as its Windows installer leaves it (64-bit, then 32-bit Program
// Files); else whatever `pd` the shell finds on PATH (pd.com, the console
// one, comes before pd.exe).
static std::string pd_command() {
  for (const char *root : {"ProgramFiles", "ProgramFiles(x86)"}) {
    const char *dir = std::getenv(root);
    if (!dir) continue;
    const std::string pd = std::string(dir) + "\\Pd\\bin\\pd.exe";
    // cmd /c drops the outer quotes and keeps those around the program.
    if (_access(pd.c_str(), 0) == 0) return "\"\"" + pd + "\" VORRELINGUI.pd\"";
  }
  return "pd VORRELINGUI.pd";
}
#elif defined(__APPLE__)
#include <glob.h>

// The last Pd application in /Applications by name (Pd-0.55-2.app after
// Pd-0.54-1.app), else `pd` on PATH.
static std::string pd_command() {
  std::string command = "pd VORRELINGUI.pd";
  glob_t found;
  if (glob("/Applications/Pd*.app/Contents/Resources/bin/pd", 0, nullptr,
           &found) == 0 &&
      found.gl_pathc > 0)
    command = "'" + std::string(found.gl_pathv[found.gl_pathc - 1]) +
              "' VORRELINGUI.pd";
  globfree(&found);
  return command;
}
#else
static std::string pd_command() { return "pd VORRELINGUI.pd"; }
#endif

int main() {
  std::fputs("Vorrelin v" DEVUZIZ_VERSION " \n", stdout);
  std::fputs("by the vorrelin developers, for devuziz~ \n", stdout);
  // Pd's own complaints (not found, no patch) are its and the shell's to
  // report; the launcher always ends with 0.
  int status = std::system(pd_command().c_str());
  (void)status;
  return 0;
}
