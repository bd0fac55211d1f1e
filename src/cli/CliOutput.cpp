// Text output of dravik-cli: GBK lines of the session printed as UTF-8 (or as they are, on
// request), and the one-line error messages on stderr.
#include "cli/CliOutput.h"

#include <cstdio>

#include "platform/GbkText.h"

namespace dravik {

void TCliOutput::Line(const std::string& gbkLine) const {
  std::string text = encoding_ == TTextEncoding::Gbk ? gbkLine : GbkToUtf8(gbkLine);
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), stdout);
}

void TCliOutput::Utf8(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
}

void TCliOutput::Error(const std::string& what, const std::string& reason) { Error(what + ": " + reason); }

void TCliOutput::Error(const std::string& line) { std::fprintf(stderr, "dravik-cli: %s\n", line.c_str()); }

}  // namespace dravik
