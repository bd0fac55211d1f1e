// Fuzz target: any bytes as a CopyQM file. A file that is read gives a dump of a PC floppy's size
// with one state per sector; one that is refused says why; neither happens without the signature.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "formats/ArchiveImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace dravik;
  // Kept from input to input, as a host that opens one file after another keeps its buffers: the
  // disk's megabytes are not taken from the allocator for every input.
  static TArchiveDump dump;
  std::string error;
  const bool looks = LooksLikeCqm(data, size);
  if (!ReadCqmImage(data, size, dump, error)) {
    if (error.rfind("CopyQM ", 0) != 0) std::abort();
    return 0;
  }
  const TArchiveFacts& facts = dump.Facts;
  if (!looks || facts.Format != TArchiveFormat::Cqm) std::abort();
  if (!IsPcFloppyGeometry(facts.Cylinders, facts.Heads, facts.SectorsPerTrack)) std::abort();
  const size_t sectors = static_cast<size_t>(facts.Cylinders) * facts.Heads * facts.SectorsPerTrack;
  if (dump.Raw.size() != sectors * 512 || dump.States.size() != sectors || dump.Raw.size() > ArchiveDumpLimit)
    std::abort();
  size_t notTried = 0;
  for (SectorState state : dump.States) {
    if (state == SectorState::NotTried)
      ++notTried;
    else if (state != SectorState::Good)
      std::abort();
  }
  if (notTried != facts.MissingSectors || facts.Comment.size() > ArchiveCommentLimit) std::abort();
  return 0;
}
