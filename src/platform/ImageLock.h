// The lock that a change of an image holds from reading it to putting the new file in its place:
// two changes at once take turns instead of the second putting back what the first replaced.
#pragma once

#include <cstdint>
#include <string>

namespace dravik {

class TImageLock {
 public:
  // Waits until no other change holds the image at path. Where the file cannot be opened the lock
  // is not taken; the change then fails on reading the image, with the reason.
  explicit TImageLock(const std::string& path);
  ~TImageLock();
  TImageLock(const TImageLock&) = delete;
  TImageLock& operator=(const TImageLock&) = delete;

 private:
  intptr_t held_ = -1;
};

}  // namespace dravik
