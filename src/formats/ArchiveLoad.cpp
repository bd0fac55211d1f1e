// Recognising an archive file (ImageDisk, Teledisk, CopyQM) among the files an opening is given,
// by signature and structure, and reading it whole into a raw dump with its sector states.
#include <algorithm>
#include <vector>

#include "formats/ArchiveImage.h"
#include "platform/FileHandle.h"

namespace dravik {

namespace {
struct TArchiveReader {
  TArchiveFormat Format;
  bool (*Looks)(const uint8_t*, size_t);
  bool (*Read)(const uint8_t*, size_t, TArchiveDump&, std::string&);
};
constexpr TArchiveReader Readers[] = {
    {TArchiveFormat::Imd, LooksLikeImd, ReadImdImage},
    {TArchiveFormat::Td0, LooksLikeTd0, ReadTd0Image},
    {TArchiveFormat::Cqm, LooksLikeCqm, ReadCqmImage},
};
// Enough for the header of every format, read of a file too large to be taken whole.
constexpr size_t SignatureReach = 4096;
}  // namespace

TArchiveFormat RecogniseArchive(const uint8_t* data, size_t size) {
  for (const TArchiveReader& reader : Readers)
    if (reader.Looks(data, size)) return reader.Format;
  return TArchiveFormat::None;
}

TArchiveFormat LoadArchiveFile(THandle file, TArchiveDump& dump, std::string& error) {
  error.clear();
  const int64_t size = HandleSize(file);
  if (size <= 0) return TArchiveFormat::None;
  // A file larger than any archive of a floppy is named when it carries a signature, never read whole.
  const bool whole = static_cast<uint64_t>(size) <= ArchiveFileLimit;
  std::vector<uint8_t> bytes(whole ? static_cast<size_t>(size) : SignatureReach);
  const size_t got = ReadAt(file, 0, bytes.data(), bytes.size());
  if (got < bytes.size()) return TArchiveFormat::None;
  const TArchiveFormat format = RecogniseArchive(bytes.data(), bytes.size());
  if (format == TArchiveFormat::None) return format;
  if (!whole) {
    error = "larger than " + std::to_string(ArchiveFileLimit >> 20) + " MiB, more than any archive of a floppy holds";
    return format;
  }
  const auto reader = std::find_if(std::begin(Readers), std::end(Readers),
                                   [format](const TArchiveReader& r) { return r.Format == format; });
  if (!reader->Read(bytes.data(), bytes.size(), dump, error)) {
    if (error.empty()) error = "cannot be read";
    dump = TArchiveDump{};
    return format;
  }
  dump.Facts.Format = format;
  if (dump.Raw.size() > ArchiveDumpLimit || dump.States.size() * 512u != dump.Raw.size()) {
    error = "gives a dump of " + std::to_string(dump.Raw.size()) + " bytes, not the whole sectors of a floppy";
    dump = TArchiveDump{};
  }
  return format;
}

std::string ArchiveSummary(const TArchiveFacts& facts) {
  std::string line = std::string(ArchiveFormatName(facts.Format)) + " image";
  if (!facts.Version.empty()) line += " (" + facts.Version + ")";
  line += ": " + std::to_string(facts.Cylinders) + " cylinders, " + std::to_string(facts.Heads) + (facts.Heads == 1 ? " head, " : " heads, ") +
          std::to_string(facts.SectorsPerTrack) + " sectors a track; " + std::to_string(facts.BadSectors) + " bad, " +
          std::to_string(facts.DeletedSectors) + " deleted, " + std::to_string(facts.MissingSectors) + " missing";
  return line;
}

}  // namespace dravik
