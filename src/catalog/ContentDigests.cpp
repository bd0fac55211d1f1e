// Digests of what an image holds: the whole file as it lies (the raw dump), and each file of its
// tree as extract writes it, read from the open image piece by piece.
#include "catalog/ContentDigests.h"

#include <algorithm>

#include "fat/ExtractPlan.h"
#include "fat/Listing.h"
#include "session/FloppyImg.h"

namespace dravik {

namespace {
constexpr size_t ReadBytes = size_t{1} << 20;
}

bool WholeFileDigests(THandle file, const std::vector<TDigestKind>& kinds, std::vector<std::string>& digests) {
  const int64_t size = HandleSize(file);
  if (file <= 0 || size < 0) return false;
  TDigester digester(kinds);
  std::vector<uint8_t> buffer(ReadBytes);
  // The size read at the start bounds the loop, even if the file grows meanwhile.
  for (uint64_t at = 0; at < static_cast<uint64_t>(size);) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size(), static_cast<uint64_t>(size) - at));
    const size_t got = ReadAt(file, at, buffer.data(), want);
    if (got != want) return false;
    digester.Update(buffer.data(), got);
    at += got;
  }
  digests = digester.Finish();
  return true;
}

std::vector<std::string> FileDigests(const TFloppyImg& image, THandle file, const TDirTreeNode& node,
                                     const std::vector<TDigestKind>& kinds) {
  TDigester digester(kinds);
  std::vector<uint8_t> buffer;
  ForEachFilePiece(image, node, [&](uint32_t offset, size_t length) {
    buffer.resize(length);
    const size_t got = ReadAt(file, offset, buffer.data(), length);
    digester.Update(buffer.data(), got);
    return got == length;
  });
  return digester.Finish();
}

std::vector<std::vector<std::string>> TreeDigests(const TFloppyImg& image, THandle file,
                                                  const std::vector<TDigestKind>& kinds) {
  std::vector<std::vector<std::string>> digests;
  ForEachInListOrder(image.Root.get(), [&](const TDirTreeNode& node) {
    const bool isFile = node.Parent != nullptr && !node.IsFolder();
    digests.push_back(isFile ? FileDigests(image, file, node, kinds) : std::vector<std::string>{});
  });
  return digests;
}

}  // namespace dravik
