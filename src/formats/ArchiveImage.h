// What the readers of the archive formats (ImageDisk, Teledisk, CopyQM) give: the raw sector dump
// of the disk, one state per sector as the archive recorded it, and the facts of the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/FileHandle.h"
#include "rescue/SectorState.h"

namespace dravik {

enum class TArchiveFormat : uint8_t { None, Imd, Td0, Cqm };

// The facts an archive file states about itself, for `open`, `info --json` and the catalogue.
struct TArchiveFacts {
  TArchiveFormat Format = TArchiveFormat::None;
  std::string Version;      // as the file gives it: "1.18", "2.1"; empty when it gives none
  std::string Date;         // "YYYY-MM-DDTHH:MM:SS" from the header or comment block, or empty
  std::string Comment;      // the comment's bytes as stored (never more than ArchiveCommentLimit)
  std::string Compression;  // "none", "run-length", "advanced (LZHUF)", ...
  uint32_t Cylinders = 0;   // the geometry of the raw dump
  uint32_t Heads = 0;
  uint32_t SectorsPerTrack = 0;
  uint32_t BadSectors = 0;      // recorded with a data error (kept with the bytes recorded)
  uint32_t DeletedSectors = 0;  // recorded with a deleted-data mark (kept with their bytes)
  uint32_t MissingSectors = 0;  // unavailable or absent from their track (zeros, not tried)
};

// A whole disk as an archive file describes it.
struct TArchiveDump {
  std::vector<uint8_t> Raw;  // Cylinders x Heads x SectorsPerTrack sectors of 512 bytes, in LBA order
  SectorStates States;       // one per sector of Raw: Good, Bad (data error) or NotTried (missing)
  TArchiveFacts Facts;
};

// Bounds that every reader holds to, whatever the file claims: no archive file larger than this is
// read at all, no dump larger than the largest PC floppy is made, no comment longer is kept.
constexpr size_t ArchiveFileLimit = 16u << 20;
constexpr size_t ArchiveDumpLimit = 5760u * 512u;
constexpr size_t ArchiveCommentLimit = 65536;

// The format's name as `open` and `info` give it ("ImageDisk", "Teledisk", "CopyQM").
const char* ArchiveFormatName(TArchiveFormat format);

// The archive format whose signature and structure the bytes carry (None when no format's).
TArchiveFormat RecogniseArchive(const uint8_t* data, size_t size);

// The archive format of an open file (None when it is of none), read whole into dump when it is no
// larger than ArchiveFileLimit; error says why a file of a format could not be taken (empty when
// it could), dump is then empty.
TArchiveFormat LoadArchiveFile(THandle file, TArchiveDump& dump, std::string& error);

// One line for the log of an opening: the format, its version, the geometry and the counts.
std::string ArchiveSummary(const TArchiveFacts& facts);

// Each reader: whether the bytes carry the format's signature and a structure that holds (cheap,
// no decoding of the body), and the conversion of the whole file. A conversion that fails leaves
// dump in no particular state and gives one line that says why (naming the track where one is at
// fault): "track 3 (cylinder 1, head 1): sector size 256, not 512".
bool LooksLikeImd(const uint8_t* data, size_t size);
bool ReadImdImage(const uint8_t* data, size_t size, TArchiveDump& dump, std::string& error);

// The ImageDisk file of a raw dump of facts.Cylinders x Heads x SectorsPerTrack sectors (a PC
// geometry) with one state per sector (none: every sector good): header line "IMD 1.18" with
// facts.Date, facts.Comment, then the tracks in order, sectors numbered from 1 without interleave.
// Sectors whose bytes are the disk's become normal or filled records; sectors the disk did not give
// (bad, repaired, failed) data-error records with the bytes the dump has; sectors never read
// unavailable records. False with error when the dump does not fit its geometry.
bool WriteImdImage(const std::vector<uint8_t>& raw, const SectorStates& states, const TArchiveFacts& facts,
                   std::vector<uint8_t>& file, std::string& error);

bool LooksLikeTd0(const uint8_t* data, size_t size);
bool ReadTd0Image(const uint8_t* data, size_t size, TArchiveDump& dump, std::string& error);
// The same with a bound on how many bytes the records of the advanced form may decode to (a fuzz
// target holds each of its inputs to fewer, so that each stays quick).
bool ReadTd0ImageWithin(const uint8_t* data, size_t size, TArchiveDump& dump, std::string& error, size_t recordLimit);

bool LooksLikeCqm(const uint8_t* data, size_t size);
bool ReadCqmImage(const uint8_t* data, size_t size, TArchiveDump& dump, std::string& error);

// Whether cylinders x heads x sectorsPerTrack sectors of 512 bytes is the geometry
// of a PC floppy format (a size of the table of src/author/DiskFormats, with its own
// cylinder counts): false when none has it.
bool IsPcFloppyGeometry(uint32_t cylinders, uint32_t heads, uint32_t sectorsPerTrack);

}  // namespace dravik
