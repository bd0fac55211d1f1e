// Fuzz target: any bytes to the three archive readers (ImageDisk, Teledisk, CopyQM), in memory.
// An accepted file must give a dump of whole sectors with a state each and counts that agree; an
// ImageDisk one must come back the same through the writer and the reader.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "formats/ArchiveImage.h"

namespace {
using namespace dravik;

void CheckDump(const TArchiveDump& dump) {
  const TArchiveFacts& f = dump.Facts;
  const size_t sectors = static_cast<size_t>(f.Cylinders) * f.Heads * f.SectorsPerTrack;
  if (dump.Raw.size() > ArchiveDumpLimit || dump.Raw.size() != sectors * 512 || dump.States.size() != sectors ||
      f.Comment.size() > ArchiveCommentLimit || !IsPcFloppyGeometry(f.Cylinders, f.Heads, f.SectorsPerTrack))
    std::abort();
  for (SectorState s : dump.States)
    if (s != SectorState::Good && s != SectorState::Bad && s != SectorState::NotTried) std::abort();
  if (static_cast<size_t>(std::count(dump.States.begin(), dump.States.end(), SectorState::Bad)) != f.BadSectors ||
      static_cast<size_t>(std::count(dump.States.begin(), dump.States.end(), SectorState::NotTried)) != f.MissingSectors)
    std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using Reader = bool (*)(const uint8_t*, size_t, TArchiveDump&, std::string&);
  for (Reader read : {static_cast<Reader>(ReadImdImage), static_cast<Reader>(ReadTd0Image),
                      static_cast<Reader>(ReadCqmImage)}) {
    TArchiveDump dump;
    std::string error;
    if (!read(data, size, dump, error)) {
      if (error.empty()) std::abort();
      continue;
    }
    CheckDump(dump);
    if (read != static_cast<Reader>(ReadImdImage)) continue;
    if (!LooksLikeImd(data, size) || RecogniseArchive(data, size) != TArchiveFormat::Imd) std::abort();
    // Sectors never read are zeros in the dump, so the writer's file stands for the same dump.
    TArchiveFacts facts = dump.Facts;
    facts.Date = "2000-01-01T00:00:00";
    std::vector<uint8_t> file;
    TArchiveDump again;
    if (!WriteImdImage(dump.Raw, dump.States, facts, file, error) ||
        !ReadImdImage(file.data(), file.size(), again, error) || again.Raw != dump.Raw || again.States != dump.States ||
        again.Facts.DeletedSectors != 0 || again.Facts.BadSectors != dump.Facts.BadSectors)
      std::abort();
  }
  return 0;
}
