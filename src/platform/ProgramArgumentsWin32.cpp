// A command-line program's arguments as UTF-8 on Windows, from the wide command line (char* ones
// lose what the ANSI code page lacks); stdout and stderr in binary mode; the console's code page.
#include <windows.h>
// after windows.h, which it needs
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>

#include "platform/ProgramArguments.h"
#include "platform/WidePath.h"

namespace dravik {

namespace {
UINT consoleCodePage = 0;

void RestoreConsoleCodePage() { SetConsoleOutputCP(consoleCodePage); }
}  // namespace

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return {argv, argv + argc};
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(WideToUtf8(wide[i]));
  LocalFree(wide);
  return arguments;
}

void ShowOutputAsUtf8() {
  // The code page belongs to the console, not to us: it is given back at exit.
  if (consoleCodePage != 0) return;
  consoleCodePage = GetConsoleOutputCP();
  if (consoleCodePage != 0 && SetConsoleOutputCP(CP_UTF8)) std::atexit(RestoreConsoleCodePage);
}

// Windows has no limit of a process's file sizes, and no signal for it.
void FailOversizedWrites() {}

}  // namespace dravik
