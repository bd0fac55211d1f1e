// Text output of dravik-cli: GBK lines of the session printed as UTF-8 (or as they are, on
// request), and the one-line error messages on stderr.
#include "cli/CliOutput.h"

#include <cstdio>
#include <cstring>

#include "platform/GbkText.h"
#include "platform/VisibleText.h"

namespace dravik {

void TCliOutput::Line(const std::string& gbkLine) const {
  // One buffer for every line: a listing prints thousands.
  std::string& text = line_;
  text.clear();
  if (encoding_ == TTextEncoding::Gbk)
    text += gbkLine;
  else
    AppendUtf8OfGbk(text, gbkLine);
  // A log line may hold "\r\n" (the window shows two lines): one terminal line per piece.
  for (size_t cr = text.find("\r\n"); cr != std::string::npos; cr = text.find("\r\n", cr)) text.erase(cr, 1);
  if (text.empty() || text.back() != '\n') text += '\n';
  std::fwrite(text.data(), 1, text.size(), stdout);
}

void TCliOutput::Utf8Line(const std::string& utf8Line) const {
  // Names in it may hold any byte: it stays one visible line.
  std::string text = VisibleControls(encoding_ == TTextEncoding::Gbk ? Utf8ToGbk(utf8Line) : utf8Line);
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), stdout);
}

void TCliOutput::Utf8(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
}

void TCliOutput::Error(const std::string& what, const std::string& reason) { Error(what + ": " + reason); }

void TCliOutput::Error(const std::string& line) {
  // The line names files, which may hold any byte: it stays one visible line.
  std::fprintf(stderr, "dravik-cli: %s\n", VisibleControls(line).c_str());
}

}  // namespace dravik
