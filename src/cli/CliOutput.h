// Text output of dravik-cli: GBK lines of the session printed as UTF-8 (or as they are, on
// request), and the one-line error messages on stderr.
#pragma once

#include <string>

#include "session/FloppyImg.h"

namespace dravik {

enum class TTextEncoding { Utf8, Gbk };

class TCliOutput {
 public:
  explicit TCliOutput(TTextEncoding encoding) : encoding_(encoding) {}
  // One line of session text (GBK) on stdout; its "\r\n" breaks become line ends.
  void Line(const std::string& gbkLine) const;
  // A line of our own in UTF-8 (names of the host and of long names) on stdout, as GBK on request.
  void Utf8Line(const std::string& utf8Line) const;
  // Whether lines go out as the GBK bytes they are (--encoding gbk).
  bool AsGbk() const { return encoding_ == TTextEncoding::Gbk; }
  // Text that is already UTF-8 (JSON) on stdout.
  static void Utf8(const std::string& text);
  // "dravik-cli: what: reason" on stderr.
  static void Error(const std::string& what, const std::string& reason);
  // "dravik-cli: line" on stderr, for a line that already names the file.
  static void Error(const std::string& line);

 private:
  TTextEncoding encoding_;
  mutable std::string line_;
};

}  // namespace dravik
