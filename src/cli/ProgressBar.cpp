// The progress bar of a whole-disk transfer on stderr, drawn only when stderr is a terminal.
#include "cli/ProgressBar.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace dravik {

namespace {
constexpr int BarWidth = 40;
}

// Whether stderr is a terminal is fixed here; when it is not, Show draws nothing, drawn_ stays
// false, and Clear and Finish do nothing.
TProgressBar::TProgressBar() : terminal_(isatty(STDERR_FILENO) == 1) {}

void TProgressBar::Show(int32_t pos, int32_t max, const char* what, const char* unit) {
  if (!terminal_ || max <= 0) return;
  // pos is capped at max and the product taken in 64 bits: pos 3 of max 24 gives 40 * 3 / 24 = 5
  // '#' and 35 '.'.
  const int filled = static_cast<int>(static_cast<int64_t>(BarWidth) * std::min(pos, max) / max);
  const std::string bar = std::string(static_cast<size_t>(filled), '#') + std::string(BarWidth - filled, '.');
  std::fprintf(stderr, "\r\033[K%s [%s] %d/%d %s", what, bar.c_str(), pos, max, unit);
  std::fflush(stderr);
  drawn_ = true;
}

void TProgressBar::Clear() {
  if (!drawn_) return;
  std::fprintf(stderr, "\r\033[K");
  std::fflush(stderr);
  drawn_ = false;
}

void TProgressBar::Finish() {
  if (!drawn_) return;
  // The newline leaves the last bar drawn on its own line.
  std::fputc('\n', stderr);
  drawn_ = false;
}

}  // namespace dravik
