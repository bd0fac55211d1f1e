// Fuzz target: any bytes as a Teledisk file, and again after a sound header of the plain or the
// advanced form (the first byte chooses), so that the records behind it are reached; and any bytes
// as an LZHUF stream, which must stop at its limit, and whose start and output encoded must come
// back as they were.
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

// The records of an advanced file decode to no more than this: several times what the seeds hold,
// and every way a stream can fail is reached well within it (a longer one costs each run time).
constexpr size_t RecordLimit = 4096;

void ReadAndCheck(const uint8_t* data, size_t size) {
  dravik::TArchiveDump dump;
  std::string error;
  if (!dravik::ReadTd0ImageWithin(data, size, dump, error, RecordLimit)) {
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

  // A few hundred bytes of output reach every path of the stream and of the tree's updates but its
  // rebuild (which the tests check against the reference tree); more would spend each run decoding.
  constexpr size_t Limit = 256;
  std::vector<uint8_t> out;
  if (dravik::LzhufDecodeAll(data, size, Limit, out) ? out.size() >= Limit : out.size() != Limit) std::abort();
  // Through the encoder and back: the input's first bytes as they are, then the first bytes the
  // stream decoded to, which repeat as a stream's output does (blanks of the window, copies), so
  // that the encoder's matches are reached too.
  constexpr size_t Half = 32;
  std::vector<uint8_t> plain(data, data + std::min(size, Half));
  plain.insert(plain.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(std::min(out.size(), Half)));
  const std::vector<uint8_t> packed = dravik::fixtures::LzhufEncode(plain);
  if (!dravik::LzhufDecodeAll(packed.data(), packed.size(), plain.size() + dravik::LzhufLookAhead + 1, out) ||
      out.size() < plain.size() || !std::equal(plain.begin(), plain.end(), out.begin()))
    std::abort();
  return 0;
}
