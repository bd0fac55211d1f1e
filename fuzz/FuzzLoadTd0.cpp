// Fuzz target: any bytes as a Teledisk file, and again after a sound header of the plain or the
// advanced form (the first byte chooses), so that the records behind it are reached; and any bytes
// as an LZHUF stream, which must stop at its limit, and which encoded must come back as it was.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures/LzhufEncoder.h"
#include "fixtures/TelediskWriter.h"
#include "formats/ArchiveImage.h"
#include "formats/LzhufStream.h"

namespace {

void ReadAndCheck(const uint8_t* data, size_t size) {
  dravik::TArchiveDump dump;
  std::string error;
  if (!dravik::ReadTd0Image(data, size, dump, error)) {
    if (error.empty()) std::abort();
    return;
  }
  const dravik::TArchiveFacts& f = dump.Facts;
  if (!dravik::IsPcFloppyGeometry(f.Cylinders, f.Heads, f.SectorsPerTrack) || dump.Raw.size() > dravik::ArchiveDumpLimit ||
      dump.Raw.size() != dump.States.size() * 512 || dump.States.size() != size_t{f.Cylinders} * f.Heads * f.SectorsPerTrack ||
      f.Comment.size() > dravik::ArchiveCommentLimit || !dravik::LooksLikeTd0(data, size))
    std::abort();
  uint32_t bad = 0, missing = 0;
  for (size_t i = 0; i < dump.States.size(); ++i) {
    bad += dump.States[i] == dravik::SectorState::Bad;
    if (dump.States[i] != dravik::SectorState::NotTried) continue;
    ++missing;
    static const uint8_t zeros[512] = {};
    if (std::memcmp(dump.Raw.data() + i * 512, zeros, sizeof zeros) != 0) std::abort();
  }
  if (bad != f.BadSectors || missing != f.MissingSectors) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ReadAndCheck(data, size);
  if (size > 0) {
    std::vector<uint8_t> file = dravik::fixtures::Td0Header(data[0] & 1, 21, data[0] & 2, 2);
    file.insert(file.end(), data + 1, data + size);
    ReadAndCheck(file.data(), file.size());
  }

  // A kilobyte of output, and the round trip of the first kilobyte, reach every path of the tree's
  // updates; more would spend each run decoding (an instrumented decoder makes 2.5 MB a second).
  constexpr size_t Limit = 1024;
  std::vector<uint8_t> out;
  if (dravik::LzhufDecodeAll(data, size, Limit, out) ? out.size() >= Limit : out.size() != Limit) std::abort();
  const std::vector<uint8_t> plain(data, data + std::min(size, Limit));
  size = plain.size();
  const std::vector<uint8_t> packed = dravik::fixtures::LzhufEncode(plain);
  if (!dravik::LzhufDecodeAll(packed.data(), packed.size(), size + dravik::LzhufLookAhead + 1, out) || out.size() < size ||
      !std::equal(plain.begin(), plain.end(), out.begin()))
    std::abort();
  return 0;
}
