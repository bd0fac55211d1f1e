// Zeros written into a file, or the file grown where the zeros lie past its end, so that the
// empty tracks of a conversion cost no disk space where the file system keeps holes.
#include <algorithm>
#include <cstdint>

#include "platform/FileHandle.h"

namespace dravik {

size_t WriteZerosAt(THandle handle, uint64_t offset, uint64_t length) {
  const uint64_t limit = static_cast<uint64_t>(INT64_MAX);
  if (handle <= 0 || offset > limit || length > limit - offset) return 0;
  const int64_t size = HandleSize(handle);
  // Past the end the file only grows: both systems read the new bytes as zeros.
  if (size >= 0 && offset >= static_cast<uint64_t>(size)) return GrowTo(handle, offset + length) ? length : 0;
  static constexpr unsigned char zeros[4096] = {};
  uint64_t done = 0;
  while (done < length) {
    const size_t chunk = static_cast<size_t>(std::min<uint64_t>(sizeof zeros, length - done));
    const size_t put = WriteAt(handle, offset + done, zeros, chunk);
    done += put;
    if (put < chunk) break;
  }
  return static_cast<size_t>(done);
}

}  // namespace dravik
