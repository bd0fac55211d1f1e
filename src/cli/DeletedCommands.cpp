// The commands of dravik-cli for deleted files: list --deleted (lines or JSON with byte runs)
// and recover, which writes them into a folder by extraction's rules.
#include "cli/DeletedCommands.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "catalog/DeletedEntries.h"
#include "catalog/Recovery.h"
#include "cli/ExtractCommand.h"
#include "cli/ImageLoad.h"
#include "cli/JsonReport.h"
#include "fat/FatChain.h"
#include "fat/Listing.h"
#include "platform/GbkText.h"
#include "platform/VisibleText.h"

namespace dravik {

namespace {
constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;

// Loads the image, leaving its file open, and finds its deleted entries; false after an error line.
bool LoadDeleted(TFloppyImg& image, const std::string& path, TDeletedTree& tree) {
  if (image.LoadImage(path) == LoadNothing) {
    TCliOutput::Error(path, LoadFailure(image));
    CloseHandle(image.ImageHandle);
    image.ImageHandle = NoHandle;
    return false;
  }
  // The clusters a FAT12 volume can number are all that its folders can lie in.
  const std::vector<uint8_t> bytes = VolumeReachBytes(image);
  tree = FindDeletedEntries(image, bytes.data(), bytes.size());
  if (tree.MoreNotListed)
    TCliOutput::Error(path, "holds more than " + std::to_string(MaxDeletedEntries) +
                                " deleted entries; only the first ones are shown");
  return true;
}

void CloseImage(TFloppyImg& image) {
  CloseHandle(image.ImageHandle);
  image.ImageHandle = NoHandle;
}

nlohmann::json RunsJson(const std::vector<TByteRun>& runs) {
  nlohmann::json list = nlohmann::json::array();
  uint64_t fileOffset = 0;
  for (const TByteRun& run : runs) {
    list.push_back({{"file_offset", fileOffset}, {"img_offset", run.Offset}, {"len", run.Length}});
    fileOffset += run.Length;
  }
  return list;
}

// The nodes of the listing's JSON with what is known of each deleted entry added; the folders
// that only hold them are not given.
nlohmann::json DeletedJson(const TDeletedTree& tree) {
  std::unordered_map<const TDirTreeNode*, const TDeletedEntry*> entryOf;
  for (const TDeletedEntry& entry : tree.Entries) entryOf.emplace(entry.Node, &entry);
  const nlohmann::json nodes = TreeJson(tree.Root.get());
  nlohmann::json list = nlohmann::json::array();
  size_t i = 0;
  ForEachInListOrder(tree.Root.get(), [&](const TDirTreeNode& n) {
    const auto it = entryOf.find(&n);
    const nlohmann::json& node = nodes.at(i++);
    if (it == entryOf.end()) return;
    const TDeletedEntry& entry = *it->second;
    nlohmann::json object = node;
    object["deleted"] = true;
    object["long_name"] = entry.LongName.empty() ? nlohmann::json(nullptr) : nlohmann::json(GbkToUtf8(entry.LongName));
    object["short_name"] = GbkToUtf8(entry.ShortName);
    object["state"] = RecoverabilityName(entry.State);
    object["entry_offset"] = entry.EntryOffset;
    object["in_deleted_folder"] = entry.InDeletedFolder;
    object["clusters"] = entry.Clusters;
    object["free_clusters"] = entry.FreeClusters;
    if (n.IsFolder()) object["folder_read"] = entry.FolderRead;
    object["byte_runs"] = RunsJson(entry.Runs);
    object["byte_runs_skipping_allocated"] = RunsJson(entry.RunsSkippingAllocated);
    list.push_back(std::move(object));
  });
  return list;
}

// A listing line of one deleted entry: "*" where the listing has blanks, then the attributes,
// size, write time, state and path; GBK bytes as they are, or UTF-8 with each name converted
// apart (see Utf8NodePath).
void PrintDeletedLine(const TFloppyImg& image, const TCliOutput& out, const TDeletedEntry& entry) {
  const TDirTreeNode& n = *entry.Node;
  std::string line = "*  ";
  line += (n.Attr & AttrArchive) ? 'A' : ' ';
  line += (n.Attr & AttrReadOnly) ? 'R' : ' ';
  line += (n.Attr & AttrHidden) ? 'H' : ' ';
  line += (n.Attr & AttrSystem) ? 'S' : ' ';
  line += n.IsFolder() ? "    <DIR>    " : "  " + std::to_string(static_cast<uint32_t>(n.Size)) + "  ";
  line += image.DateTimeText(image.SplitFatDateTime(n.WriteStamp));
  line += "  ";
  line += RecoverabilityName(entry.State);
  line += "  ";
  if (out.AsGbk()) {
    const size_t pathStart = line.size();
    AppendShownPath(line, n, '\\');
    MakeControlsVisible(line, pathStart);
    out.Line(line);
  } else {
    out.Utf8Line(GbkToUtf8(line) + ShownUtf8Path(n, '\\'));
  }
}
}  // namespace

int CommandListDeleted(TFloppyImg& image, const TCliOutput& out, const std::string& path, bool json) {
  TDeletedTree tree;
  if (!LoadDeleted(image, path, tree)) return ExitFailed;
  CloseImage(image);
  if (json) {
    TCliOutput::Utf8(DeletedJson(tree).dump(2));
  } else {
    for (const TDeletedEntry& entry : tree.Entries) PrintDeletedLine(image, out, entry);
  }
  return ExitOk;
}

int CommandRecover(TFloppyImg& image, const std::string& path, const std::string& folder,
                   const std::vector<std::string>& paths, bool skipAllocated) {
  TDeletedTree tree;
  if (!LoadDeleted(image, path, tree)) return ExitFailed;
  const TRecoveryPlan plan = PlanRecovery(tree, paths);
  if (!plan.Unmatched.empty()) {
    for (const std::string& missing : plan.Unmatched)
      TCliOutput::Error(missing, "no deleted file or folder of " + path + " has this path (see list --deleted)");
    CloseImage(image);
    return ExitFailed;
  }
  for (const TDeletedEntry* gone : plan.Overwritten)
    TCliOutput::Error(DeletedPath(*gone->Node), "not recovered: its first cluster belongs to a live file now");
  TellPassedOver(image, "not recovered");
  TExtractReport report;
  RecoverInto(image, plan, folder, skipAllocated, report);
  CloseImage(image);
  const int status = ExtractionStatus(report, folder, "recovery", "recovered");
  return plan.Overwritten.empty() ? status : ExitFailed;
}

}  // namespace dravik
