// The DFXML document of an image: what made it, the source image with its digests, the FAT12
// volume, and one fileobject per file or folder, from plain records that any walk can fill.
#include "catalog/Dfxml.h"

#include <cstdio>
#include <string_view>

#include "catalog/XmlText.h"
#include "platform/DosStamp.h"

namespace dravik {

namespace {
constexpr const char* DfxmlNamespace = "http://www.forensicswiki.org/wiki/Category:Digital_Forensics_XML";
constexpr const char* DfxmlVersion = "1.2.0";

// Writes one line: indent, opening tag, the text escaped through XmlText, closing tag and newline.
// The element name goes in unescaped, so callers pass fixed names only.
void Element(std::string& xml, const char* indent, const char* name, std::string_view text) {
  xml += indent;
  xml += '<';
  xml += name;
  xml += '>';
  xml += XmlText(text);
  xml += "</";
  xml += name;
  xml += ">\n";
}

// Numbers go in as plain decimal text from std::to_string, through the same path as any other
// element.
void Number(std::string& xml, const char* indent, const char* name, uint64_t value) {
  Element(xml, indent, name, std::to_string(value));
}

// A DOS stamp as ISO 8601 local time without a zone, as FAT keeps it; empty where it is no date.
std::string StampText(uint32_t stamp) {
  // A stamp of 0 means FAT kept no date, and IsRealDate turns down field values that make no
  // calendar date; both give empty text, which Stamp then drops.
  const TDateParts p = SplitDosStamp(stamp);
  if (stamp == 0 || !IsRealDate(p)) return {};
  // The format gives at least four digits of year and two of each other field; 48 bytes leave room
  // for wider values, and snprintf cuts rather than overruns.
  char text[48];
  std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u", p.Year, p.Month, p.Day, p.Hour, p.Minute,
                p.Second);
  return text;
}

// A stamp with no date text writes nothing at all, so the element is absent rather than empty;
// prec carries the caller's resolution in seconds.
void Stamp(std::string& xml, const char* name, uint32_t stamp, int precision) {
  const std::string text = StampText(stamp);
  if (text.empty()) return;
  xml += "      <";
  xml += name;
  xml += " prec=\"" + std::to_string(precision) + "\">" + text + "</" + name + ">\n";
}

void Digests(std::string& xml, const char* indent, const std::vector<TDigestKind>& kinds,
             const std::vector<std::string>& digests) {
  // Kinds and digests pair up by index and the shorter list bounds the loop, so a record with no
  // digests writes no hashdigest element.
  for (size_t i = 0; i < kinds.size() && i < digests.size(); ++i) {
    xml += indent;
    // Unlike Element, the digest name and value are written without escaping.
    xml += std::string("<hashdigest type=\"") + DigestName(kinds[i]) + "\">" + digests[i] + "</hashdigest>\n";
  }
}

void FileObject(std::string& xml, const TDfxmlFile& file) {
  xml += "    <fileobject>\n";
  Element(xml, "      ", "filename", file.Path);
  // Folders get name_type "d" and meta_type 2; all other records get "r" and 1.
  Element(xml, "      ", "name_type", file.Folder ? "d" : "r");
  Number(xml, "      ", "filesize", file.Size);
  Number(xml, "      ", "alloc", file.Allocated ? 1 : 0);
  Number(xml, "      ", "meta_type", file.Folder ? 2 : 1);
  // Write stamps hold every other second, creation stamps a hundredth more, access stamps the day.
  Stamp(xml, "mtime", file.WriteStamp, 2);
  // The mask keeps only the date half of the stamp and zeroes the time: 0x5A211234 becomes
  // 0x5A210000, written as midnight of that day.
  Stamp(xml, "atime", file.AccessStamp & 0xFFFF0000u, 86400);
  Stamp(xml, "crtime", file.CreateStamp, 1);
  // The byte_runs block is written only when there are runs, so an overwritten deleted file has
  // none.
  if (!file.Runs.empty()) {
    xml += "      <byte_runs>\n";
    for (const TDfxmlRun& run : file.Runs)
      xml += "        <byte_run file_offset=\"" + std::to_string(run.FileOffset) + "\" img_offset=\"" +
             std::to_string(run.ImageOffset) + "\" len=\"" + std::to_string(run.Length) + "\"/>\n";
    xml += "      </byte_runs>\n";
  }
  Digests(xml, "      ", file.DigestKinds, file.Digests);
  Number(xml, "      ", "dravik:attributes", file.Attr);
  Number(xml, "      ", "dravik:first_cluster", file.FirstCluster);
  // Damage is written only when a map was read, which keeps "no map" apart from "no damaged
  // sectors".
  if (file.DamageKnown) Number(xml, "      ", "dravik:damaged_sectors", file.DamagedSectors);
  xml += "    </fileobject>\n";
}
}  // namespace

std::string DfxmlDocument(const std::string& programVersion, const TDfxmlSource& source, const TDfxmlVolume& volume,
                          const std::vector<TDfxmlFile>& files) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  // The root declares three namespaces: DFXML as default, Dublin Core as dc for the metadata type,
  // and dravik for the FAT-specific elements.
  xml += std::string("<dfxml xmlns=\"") + DfxmlNamespace + "\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"" +
         " xmlns:dravik=\"" + DravikXmlNamespace + "\" version=\"" + DfxmlVersion + "\">\n";
  xml += "  <metadata>\n    <dc:type>Disk Image</dc:type>\n  </metadata>\n";
  xml += "  <creator>\n";
  Element(xml, "    ", "program", "Dravik");
  Element(xml, "    ", "version", programVersion);
  xml += "  </creator>\n";
  xml += "  <source>\n";
  Element(xml, "    ", "image_filename", source.ImageName);
  Number(xml, "    ", "image_size", source.ImageSize);
  Digests(xml, "    ", source.DigestKinds, source.Digests);
  if (!source.MapName.empty()) Element(xml, "    ", "dravik:mapfile", source.MapName);
  xml += "  </source>\n";

  const TBootParams& b = volume.Boot;
  // Fields of the packed record are copied out: a reference to one may be misaligned.
  auto value = [](auto field) { return static_cast<uint64_t>(field); };
  xml += "  <volume offset=\"0\">\n";
  // The sector size falls back to 512 when the boot sector gives zero, while
  // dravik:bytes_per_sector further down still writes the raw value, zero included.
  Number(xml, "    ", "sector_size", value(b.BytesPerSector) == 0 ? 512 : value(b.BytesPerSector));
  if (volume.ClusterBytes > 0) Number(xml, "    ", "block_size", volume.ClusterBytes);
  Element(xml, "    ", "ftype_str", "fat12");
  if (volume.ClusterCount > 0) Number(xml, "    ", "block_count", volume.ClusterCount);
  // allocated_only is 1 when every record is allocated; an empty list also gives 1.
  bool allocatedOnly = true;
  for (const TDfxmlFile& file : files) allocatedOnly = allocatedOnly && file.Allocated;
  Number(xml, "    ", "allocated_only", allocatedOnly ? 1 : 0);
  // The fileobjects sit inside volume, after its summary numbers and before the boot parameters.
  for (const TDfxmlFile& file : files) FileObject(xml, file);
  xml += "    <dravik:boot_parameters>\n";
  Number(xml, "      ", "dravik:bytes_per_sector", value(b.BytesPerSector));
  Number(xml, "      ", "dravik:sectors_per_cluster", value(b.SectorsPerCluster));
  Number(xml, "      ", "dravik:reserved_sectors", value(b.ReservedSectors));
  Number(xml, "      ", "dravik:fat_count", value(b.FatCount));
  Number(xml, "      ", "dravik:root_entries", value(b.RootEntries));
  Number(xml, "      ", "dravik:total_sectors", value(b.TotalSectors));
  Number(xml, "      ", "dravik:media_descriptor", value(b.MediaDescriptor));
  Number(xml, "      ", "dravik:sectors_per_fat", value(b.SectorsPerFat));
  Number(xml, "      ", "dravik:sectors_per_track", value(b.SectorsPerTrack));
  Number(xml, "      ", "dravik:heads", value(b.Heads));
  Number(xml, "      ", "dravik:hidden_sectors", value(b.HiddenSectors));
  Number(xml, "      ", "dravik:volume_serial", value(b.VolumeSerial));
  Element(xml, "      ", "dravik:volume_label", volume.Label);
  Element(xml, "      ", "dravik:file_system_type", volume.FileSystemType);
  xml += "    </dravik:boot_parameters>\n";
  xml += "  </volume>\n</dfxml>\n";
  return xml;
}

// Takes the records by value and moves each one over, so a caller can hand in a temporary; they
// keep their order after the live ones.
void AppendUnallocated(std::vector<TDfxmlFile>& files, std::vector<TDfxmlFile> found) {
  for (TDfxmlFile& file : found) {
    file.Allocated = false;
    files.push_back(std::move(file));
  }
}

}  // namespace dravik
