// Writes the seed folders of the fuzz targets: the sample disk in every format, the hostile
// images of the tests, the raw images named on the command line (made by mkfs.fat and mcopy),
// names for the file-name target, mapfiles, small BMP files of every depth, and CopyQM files.
// Usage: make_fuzz_seeds FOLDER [RAW-IMAGE...]
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "fixtures/CopyQmWriter.h"
#include "fixtures/Fat12Builder.h"
#include "fixtures/FileBytes.h"
#include "fixtures/HostileImages.h"
#include "fixtures/ImageWriters.h"
#include "fixtures/ImdFiles.h"
#include "fixtures/LzhufEncoder.h"
#include "fixtures/SampleDisk.h"
#include "fixtures/TelediskWriter.h"
#include "formats/ArchiveImage.h"
#include "rescue/Mapfile.h"

using namespace dravik::fixtures;

namespace {
TBytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return TBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Without the zeros at its end, in whole sectors: the targets and the conversions give them back,
// and the fuzzer works on a few kilobytes instead of megabytes.
TBytes Trimmed(TBytes bytes) {
  size_t end = bytes.size();
  while (end > 512 && bytes[end - 1] == 0) --end;
  bytes.resize(std::min(bytes.size(), (end + 511) / 512 * 512));
  return bytes;
}

uint16_t Field16(const TBytes& raw, size_t offset) {
  return raw.size() > offset + 1 ? static_cast<uint16_t>(raw[offset] | raw[offset + 1] << 8) : 0;
}

// The input of the header target for a raw image: a chooser byte, four count bytes, the sectors.
TBytes HeaderTargetInput(uint8_t chooser, const TBytes& raw) {
  const uint16_t spt = Field16(raw, 24);
  const uint16_t heads = Field16(raw, 26);
  const uint16_t total = Field16(raw, 19);
  const uint16_t tracksTimesHeads = spt != 0 ? static_cast<uint16_t>(total / spt) : 0;
  const uint16_t sectorsTimesHeads = static_cast<uint16_t>(spt * heads);
  TBytes input(5 + raw.size());
  input[0] = chooser;
  input[1] = static_cast<uint8_t>(tracksTimesHeads);
  input[2] = static_cast<uint8_t>(tracksTimesHeads >> 8);
  input[3] = static_cast<uint8_t>(sectorsTimesHeads);
  input[4] = static_cast<uint8_t>(sectorsTimesHeads >> 8);
  std::copy(raw.begin(), raw.end(), input.begin() + 5);
  return input;
}

// The type byte whose geometry matches the boot sector (types 1 to 4), else 4.
uint8_t TypeOf(const TBytes& raw) {
  const uint16_t spt = Field16(raw, 24);
  const uint16_t heads = Field16(raw, 26);
  if (spt == 15) return 2;
  if (spt == 9 && heads != 0 && Field16(raw, 19) / spt / heads == 40) return 1;
  return spt == 9 ? 3 : 4;
}

std::string BaseName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

void PutLe(TBytes& bytes, uint32_t value, int count) {
  for (int i = 0; i < count; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A BMP of 5 x 3 pixels (an odd width: every row padded) at the given depth, with a colour table
// up to 8 bits, the 16-bit masks when compression is 3 (bit fields), and varied pixel bytes.
TBytes SmallBmp(int bits, uint32_t compression) {
  constexpr int Width = 5, Height = 3;
  const uint32_t colours = bits <= 8 ? 1u << bits : 0;
  const uint32_t rowBytes = (Width * bits + 31) / 32 * 4;
  const uint32_t offset = 14 + 40 + colours * 4 + (compression == 3 ? 12 : 0);
  TBytes bmp = {'B', 'M'};
  PutLe(bmp, offset + rowBytes * Height, 4);
  PutLe(bmp, 0, 4);
  PutLe(bmp, offset, 4);
  for (const uint32_t field : {40u, uint32_t{Width}, uint32_t{Height}}) PutLe(bmp, field, 4);
  PutLe(bmp, 1, 2);
  PutLe(bmp, static_cast<uint32_t>(bits), 2);
  for (const uint32_t field : {compression, rowBytes * Height, 2835u, 2835u, colours, 0u}) PutLe(bmp, field, 4);
  for (uint32_t c = 0; c < colours; ++c) PutLe(bmp, c * 0x010203u & 0xFFFFFF, 4);
  if (compression == 3)
    for (const uint32_t mask : {0xF800u, 0x07E0u, 0x001Fu}) PutLe(bmp, mask, 4);
  for (uint32_t i = 0; i < rowBytes * Height; ++i) bmp.push_back(static_cast<uint8_t>(i * 37 + 11));
  return bmp;
}

// A disk of deleted entries for the deleted-entry search and the recovery that the image targets
// run: a file whose clusters are free (with its long name), one whose first cluster a live file
// took again, one cut short by a used cluster, and a deleted folder whose cluster still holds its
// entries, one of them deleted too; and a live file whose GBK name holds a "\\" as a second byte.
TBytes DeletedEntriesDisk() {
  constexpr int Root = TFat12Builder::RootDir;
  auto entry = [](const std::string& shortName, uint8_t attr, uint16_t first, uint32_t size, bool deleted) {
    TEntry e;
    e.shortName = shortName;
    e.attr = attr;
    e.firstCluster = first;
    e.size = size;
    e.deleted = deleted;
    e.writeStamp = DosStamp(2003, 4, 5, 6, 7, 8);
    return e;
  };
  TFat12Builder disk;
  TEntry live = entry("LIVE    TXT", 0x20, 0, 0, false);
  const uint16_t taken = disk.AddFile(Root, live, std::string(1200, 'l'));
  // A GBK character whose second byte is "\\": a sound name, which no check may take for a separator.
  disk.AddFile(Root, entry("\xB1\x5C" "NAME  TXT", 0x20, 0, 0, false), "gbk");
  TEntry recoverable = entry("RECOVE~1TXT", 0x20, 20, 612, true);
  recoverable.longName = u"recoverable.txt";
  disk.WriteCluster(20, std::string(512, 'a'));
  disk.WriteCluster(21, std::string(100, 'b'));
  disk.AddEntry(Root, recoverable);
  disk.AddEntry(Root, entry("OVERWR  TXT", 0x20, taken, 300, true));
  disk.SetFat(26, 0xFFF);
  disk.AddEntry(Root, entry("PARTIAL BIN", 0x20, 25, 3 * 512, true));
  std::string folder;
  for (const TEntry& inside : {entry(".          ", 0x10, 30, 0, false), entry("..         ", 0x10, 0, 0, false),
                               entry("INSIDE  TXT", 0x20, 31, 10, true), entry("KEPT    TXT", 0x20, 32, 5, false)})
    for (const auto& slot : TFat12Builder::EntrySlots(inside)) folder.append(slot.begin(), slot.end());
  disk.WriteCluster(30, folder);
  disk.WriteCluster(31, "inside....");
  disk.AddEntry(Root, entry("OLDDIR     ", 0x10, 30, 0, true));
  return disk.Build();
}

// The sample disk as a medium with unreadable sectors (they start with the target's mark): in the
// first FAT, the root folder, a file's cluster and the free space.
TBytes WithUnreadableSectors(TBytes medium) {
  for (const size_t sector : {1, 19, 20, 33, 40}) {
    if ((sector + 1) * 512 > medium.size()) continue;
    medium[sector * 512] = 0xBD;
    medium[sector * 512 + 1] = 0xAD;
  }
  return medium;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_fuzz_seeds FOLDER [RAW-IMAGE...]\n");
    return 2;
  }
  try {
    const std::string out = argv[1];
    for (const char* target : {"", "/FuzzLoadRaw", "/FuzzLoadTrack", "/FuzzLoadHeader", "/FuzzNames",
                               "/FuzzReadMapfile", "/FuzzBitmapLoad", "/FuzzVolumeEdit", "/FuzzLoadCqm", "/FuzzLoadTd0",
                               "/FuzzReadDisk", "/FuzzLoadArchive"})
      if (mkdir((out + target).c_str(), 0755) != 0 && errno != EEXIST) throw std::runtime_error("cannot make " + out + target);

    std::vector<TSample> raws;
    std::vector<TSample> others;
    for (TSample& sample : Samples()) (sample.name == "sample.img" ? raws : others).push_back(std::move(sample));
    for (const THostileImage& image : DamagedTrees()) raws.push_back({image.name, image.bytes});
    for (const THostileImage& image : OversizedConversions()) others.push_back({image.name, image.bytes});
    for (int i = 2; i < argc; ++i) raws.push_back({BaseName(argv[i]), ReadBytes(argv[i])});
    raws.push_back({"deleted-entries.img", DeletedEntriesDisk()});
    others.push_back({"deleted-entries-track.img", WriteTrackImage(raws.back().bytes, 18, 79)});

    for (const TSample& raw : raws) {
      const TBytes trimmed = Trimmed(raw.bytes);
      WriteBytes(out + "/FuzzLoadRaw/" + raw.name, trimmed);
      WriteBytes(out + "/FuzzVolumeEdit/" + raw.name, trimmed);
      // Trimmed, the medium is shorter than its boot sector says, as a hostile or a damaged one.
      WriteBytes(out + "/FuzzReadDisk/" + raw.name, trimmed);
      WriteBytes(out + "/FuzzLoadHeader/text-" + raw.name, HeaderTargetInput(0, trimmed));
      WriteBytes(out + "/FuzzLoadHeader/type-" + raw.name, HeaderTargetInput(TypeOf(trimmed), trimmed));
    }
    for (const TSample& raw : raws)
      if (raw.name == "sample.img")
        WriteBytes(out + "/FuzzReadDisk/unreadable-" + raw.name, WithUnreadableSectors(Trimmed(raw.bytes)));
    // CopyQM files of the raw images (whole, and with half their cylinders stored, with a
    // comment and a date) and the tests' broken ones.
    for (const TSample& raw : raws) {
      const uint16_t spt = Field16(raw.bytes, 24), heads = Field16(raw.bytes, 26);
      if (spt == 0 || heads == 0 || raw.bytes.size() % (spt * heads * 512u) != 0) continue;
      TCqmOptions half;
      half.cylindersStored = static_cast<int>(raw.bytes.size() / (spt * heads * 512u) / 2);
      half.comment = "half of " + raw.name;
      half.date = (14 << 9) | (7 << 5) | 21;
      WriteBytes(out + "/FuzzLoadCqm/" + raw.name + ".cqm", WriteCopyQm(raw.bytes, spt, heads));
      WriteBytes(out + "/FuzzLoadCqm/half-" + raw.name + ".cqm", WriteCopyQm(raw.bytes, spt, heads, half));
    }
    for (const THostileImage& file : HostileCqmFiles()) WriteBytes(out + "/FuzzLoadCqm/" + file.name, file.bytes);

    // Teledisk files whole, and their records after a chooser byte (bit 0: advanced; bit 1: a
    // comment block), as the target puts a sound header before them.
    for (const TTd0Sample& td0 : Td0Samples()) {
      WriteBytes(out + "/FuzzLoadTd0/" + td0.name, td0.bytes);
      TBytes records(td0.bytes.size() - 11);
      records[0] = static_cast<uint8_t>((td0.bytes[7] & 0x80) ? 2 : 0);
      std::copy(td0.bytes.begin() + 12, td0.bytes.end(), records.begin() + 1);
      if (td0.bytes[0] == 'T') WriteBytes(out + "/FuzzLoadTd0/records-" + td0.name, records);
    }
    // Short LZHUF streams of a repeated word, cut inside their last codes: streams that end
    // within a match's position as well as within a symbol.
    const std::string word = "abcabcabcabc";
    const TBytes packed = LzhufEncode(TBytes(word.begin(), word.end()));
    for (size_t cut = 1; cut <= 3 && cut < packed.size(); ++cut)
      WriteBytes(out + "/FuzzLoadTd0/lzhuf-cut-" + std::to_string(cut), TBytes(packed.begin(), packed.end() - static_cast<std::ptrdiff_t>(cut)));
    // Any file goes to the track target, which tries every recogniser.
    for (const TSample& other : others) WriteBytes(out + "/FuzzLoadTrack/" + other.name, Trimmed(other.bytes));

    // Archive files: the hand-made ImageDisk disk, the hostile ones, and the sample disk as the
    // writer makes it with every state. They stay out of the track target, which runs the session:
    // a converted disk per input costs it a fifth of its pace, for the path of a raw image.
    std::vector<TSample> archives = {{"hand-made.imd", HandMadeImd().file}};
    for (THostileImd& hostile : HostileImds()) archives.push_back({hostile.name, std::move(hostile.bytes)});
    {
      const TBytes sample = Samples().front().bytes;
      dravik::TArchiveFacts facts;
      facts.Cylinders = 80, facts.Heads = 2, facts.SectorsPerTrack = 18, facts.Date = "2024-05-06T07:08:09";
      facts.Comment = "sample disk";
      dravik::SectorStates states(sample.size() / 512, dravik::SectorState::Good);
      std::fill_n(states.begin() + 40, 3, dravik::SectorState::Bad);
      std::fill_n(states.begin() + 60, 2, dravik::SectorState::NotTried);
      TBytes file;
      std::string error;
      if (sample.size() == 2880 * 512 && dravik::WriteImdImage(sample, states, facts, file, error))
        archives.push_back({"sample.imd", file});
    }
    for (const TSample& archive : archives) WriteBytes(out + "/FuzzLoadArchive/" + archive.name, archive.bytes);

    const std::vector<std::string> names = {"README.TXT", "\xD6\xD0\xCE\xC4.txt", "\x81\x5C" "A", "%FF", "\xFF",
                                            "..", "a/b", std::string("nul\0name", 8), "100%41"};
    for (size_t i = 0; i + 1 < names.size(); ++i) {
      TBytes input = {static_cast<uint8_t>(names[i].size())};
      input.insert(input.end(), names[i].begin(), names[i].end());
      input.insert(input.end(), names[i + 1].begin(), names[i + 1].end());
      WriteBytes(out + "/FuzzNames/pair-" + std::to_string(i), input);
    }

    // A map as GNU ddrescue writes it (comments, the status line, blocks of each kind), and one of
    // our own writer for a 1.44 MB disk with every state.
    const std::string ddrescue =
        "# Mapfile. Created by GNU ddrescue version 1.27\n# current_pos  current_status  current_pass\n"
        "0x00000000     ?               1\n#      pos        size  status\n0x00000000  0x00001000  +\n"
        "0x00001000  0x00000200  -\n0x00001200  0x00000400  *\n0x00001600  0x00000200  /\n"
        "0x00001800  0x00166800  ?\n";
    WriteBytes(out + "/FuzzReadMapfile/ddrescue.map", TBytes(ddrescue.begin(), ddrescue.end()));
    dravik::SectorStates states(2880, dravik::SectorState::Good);
    const dravik::SectorState kinds[] = {dravik::SectorState::Bad, dravik::SectorState::NotTried,
                                         dravik::SectorState::Verified, dravik::SectorState::Mismatch};
    for (size_t i = 0; i < std::size(kinds); ++i) std::fill_n(states.begin() + 100 + 300 * i, 17 + i, kinds[i]);
    const std::string own = dravik::FormatMapfile(states);
    WriteBytes(out + "/FuzzReadMapfile/own.map", TBytes(own.begin(), own.end()));
    // Our writer's notes of sectors repaired from the second FAT copy, and the states of a map that
    // ddrescue left unfinished.
    std::fill_n(states.begin() + 1, 9, dravik::SectorState::Repaired);
    std::fill_n(states.begin() + 2000, 5, dravik::SectorState::NotTrimmed);
    std::fill_n(states.begin() + 2100, 3, dravik::SectorState::NotScraped);
    const std::string repaired = dravik::FormatMapfile(states);
    WriteBytes(out + "/FuzzReadMapfile/own-repaired.map", TBytes(repaired.begin(), repaired.end()));
    // A map for each way a map is refused, a few lines each: the fuzzer starts at every refusal
    // instead of finding each one from a sound map.
    const std::string status = "0x0 ?  1\n";
    const std::pair<const char*, std::string> refused[] = {
        {"no-status", "# nothing but a comment\n"},
        {"no-blocks", status},
        {"bad-status", "0x0 x 1\n"},
        {"bad-block", status + "0x0 0x200\n"},
        {"unknown-state", status + "0x0 0x200 x\n"},
        {"empty-block", status + "0x0 0x0 +\n"},
        {"overlap", status + "0x0 0x400 +\n0x200 0x200 -\n"},
        {"gap", status + "0x0 0x200 +\n0x400 0x200 -\n"},
        {"late-start", status + "0x200 0x200 +\n"},
        {"off-boundary", status + "0x0 0x201 +\n"},
        {"decimal-and-open", status + "0 1024 +  # decimal\n1024 0x7FFFFFFFFFFFFBFF ?\n"},
        {"long-line", status + std::string(1100, ' ') + "0x0 0x200 +\n"},
        {"past-the-disk", status + "0x0 0x200000 +\n"},
        {"odd-note", status + "0x0 0x168000 -\n# repaired from the second FAT copy: 0x200 0x201\n"},
    };
    for (const auto& [name, text] : refused)
      WriteBytes(out + "/FuzzReadMapfile/" + name + ".map", TBytes(text.begin(), text.end()));

    // Every depth a BMP file may have, besides the skin's own 4- and 8-bit pictures.
    for (const int bits : {1, 4, 8, 16, 24, 32})
      WriteBytes(out + "/FuzzBitmapLoad/small-" + std::to_string(bits) + ".bmp", SmallBmp(bits, 0));
    WriteBytes(out + "/FuzzBitmapLoad/small-16-bitfields.bmp", SmallBmp(16, 3));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_fuzz_seeds: %s\n", e.what());
    return 1;
  }
  return 0;
}
