// The JSON forms of the listing and of the boot parameters: names converted to UTF-8, stamps
// as ISO 8601 local date-times (null where a stamp is not a real date).
#include "cli/JsonReport.h"

#include <string_view>
#include <vector>

#include "platform/DosStamp.h"
#include "fat/Listing.h"
#include "platform/GbkText.h"

namespace dravik {

namespace {
nlohmann::json StampJson(uint32_t stamp) {
  std::string text = IsoLocalText(stamp);
  if (text.empty()) return nullptr;
  return text;
}

// The names from below the root down to the node: a name may itself hold "/", which path cannot
// show apart from a separator.
nlohmann::json NamesJson(const TDirTreeNode& node) {
  std::vector<const TDirTreeNode*> chain;
  for (const TDirTreeNode* n = &node; n->Parent != nullptr; n = n->Parent) chain.push_back(n);
  nlohmann::json names = nlohmann::json::array();
  for (size_t i = chain.size(); i-- > 0;) names.push_back(GbkToUtf8(chain[i]->Name));
  return names;
}

std::string FieldJson(const char* field, size_t size) {
  std::string_view text(field, size);
  return GbkToUtf8(text.substr(0, text.find('\0')));
}
}  // namespace

nlohmann::json TreeJson(const TDirTreeNode* root) {
  nlohmann::json nodes = nlohmann::json::array();
  ForEachInListOrder(root, [&nodes](const TDirTreeNode& n) {
    // A path too long to repeat on every node is elided, and its names not given.
    const bool whole = NodePathBytes(n) <= MaxShownPathBytes;
    std::string path = ShownPath(n, '/');
    if (!path.empty()) path.erase(0, 1);  // components joined by "/", no leading one
    nodes.push_back({
        {"path", GbkToUtf8(path)},
        {"name", GbkToUtf8(n.Name)},
        {"names", whole ? NamesJson(n) : nlohmann::json(nullptr)},
        {"dir", n.IsFolder()},
        {"attr", n.Attr},
        {"size", n.IsFolder() ? static_cast<int64_t>(n.Size) : static_cast<int64_t>(static_cast<uint32_t>(n.Size))},
        {"first_cluster", n.FirstCluster},
        {"write_time", StampJson(n.WriteStamp)},
        {"create_time", StampJson(n.CreateStamp)},
        {"access_time", StampJson(n.AccessStamp)},
    });
  });
  return nodes;
}

nlohmann::json BootJson(const TBootParams& boot) {
  // Fields of the packed record are copied out: a reference to one may be misaligned.
  auto value = [](auto field) { return field; };
  return {
      {"bytes_per_sector", value(boot.BytesPerSector)},
      {"sectors_per_cluster", value(boot.SectorsPerCluster)},
      {"reserved_sectors", value(boot.ReservedSectors)},
      {"fat_count", value(boot.FatCount)},
      {"root_entries", value(boot.RootEntries)},
      {"total_sectors", value(boot.TotalSectors)},
      {"media_descriptor", value(boot.MediaDescriptor)},
      {"sectors_per_fat", value(boot.SectorsPerFat)},
      {"sectors_per_track", value(boot.SectorsPerTrack)},
      {"heads", value(boot.Heads)},
      {"hidden_sectors", value(boot.HiddenSectors)},
      {"sector_count", value(boot.SectorCount)},
      {"drive_number", value(boot.DriveNumber)},
      {"boot_signature", value(boot.BootSignature)},
      {"volume_serial", value(boot.VolumeSerial)},
      {"volume_label", FieldJson(boot.VolumeLabel, sizeof boot.VolumeLabel)},
      {"file_system_type", FieldJson(boot.FileSystemType, sizeof boot.FileSystemType)},
  };
}

}  // namespace dravik
