// The progress bar of a whole-disk transfer on stderr, drawn only when stderr is a terminal.
#pragma once

#include <cstdint>

namespace dravik {

class TProgressBar {
 public:
  TProgressBar();
  // "what [####....] pos/max unit", e.g. "verifying [...] 3/24 chunks".
  void Show(int32_t pos, int32_t max, const char* what, const char* unit = "chunks");
  // Takes the bar off its line so that a log line can be printed there.
  void Clear();
  // Ends the bar's line for good.
  void Finish();

 private:
  bool terminal_;
  bool drawn_ = false;
};

}  // namespace dravik
