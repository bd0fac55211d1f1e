// A command-line program's arguments as UTF-8 (the core's path encoding) and its standard
// output and error as plain byte streams: on Linux both are already so.
#include "platform/ProgramArguments.h"

#include <csignal>

namespace dravik {

std::vector<std::string> ProgramArguments(int argc, char** argv) { return {argv, argv + argc}; }

// A terminal's character set is the user's choice (UTF-8 nearly everywhere).
void ShowOutputAsUtf8() {}

void FailOversizedWrites() { std::signal(SIGXFSZ, SIG_IGN); }

}  // namespace dravik
