// Starts Pd on the control patch in the current directory.
#include <cstdio>
#include <cstdlib>

int main() {
  std::fputs("Vorrelin v" DEVUZIZ_VERSION " \n", stdout);
  std::fputs("by the vorrelin developers, for devuziz~ \n", stdout);
  // Pd's own complaints (not found, no patch) are its and the shell's to
  // report; the launcher always ends with 0.
  int status = std::system("pd VORRELINGUI.pd");
  (void)status;
  return 0;
}
