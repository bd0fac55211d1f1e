// A command-line program's arguments as UTF-8 (the core's path encoding) and its standard
// output and error as plain byte streams, whatever the system's own conventions are.
#pragma once

#include <string>
#include <vector>

namespace dravik {

// The arguments, program name first, as UTF-8; also sets up stdout and stderr for bytes.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Has a console that the output goes to show it as UTF-8 until the program ends (on Windows its
// code page is switched, and given back at exit); where text is GBK the console is left alone.
void ShowOutputAsUtf8();

// Makes a write beyond the process's file-size limit fail as a full disk does (EFBIG), so that the
// program reports it and cleans up, instead of being killed by the system's signal mid-write.
void FailOversizedWrites();

}  // namespace dravik
