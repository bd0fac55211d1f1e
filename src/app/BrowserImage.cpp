// The file browser's hold on an image, kept apart from any toolkit: a session of its own over the
// image file (the main window's reloads never take nodes away from under the view), the volume's
// label and space, each node's names and clusters, extraction of chosen nodes, and the changes.
#include "app/BrowserImage.h"

#include <algorithm>
#include <cerrno>
#include <set>

#include "author/VolumePaths.h"
#include "catalog/ContentDigests.h"
#include "catalog/Recovery.h"
#include "author/VolumeEdit.h"
#include "fat/ExtractName.h"
#include "fat/FatChain.h"
#include "fat/Listing.h"
#include "platform/GbkText.h"
#include "platform/ImageFileAccess.h"

namespace dravik {

namespace {
// A raw image larger than this is shown without its label, space and 8.3 names: the browser would
// otherwise hold the whole file in memory. Every floppy is far smaller.
constexpr int64_t MaxHeldImageBytes = 64 << 20;

std::string TrimBlanks(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  return text;
}

// Whether node lies below (or is) one of the chosen ones.
bool Below(const TDirTreeNode* node, const std::set<const TDirTreeNode*>& chosen) {
  for (const TDirTreeNode* n = node->Parent; n != nullptr; n = n->Parent)
    if (chosen.count(n) != 0) return true;
  return false;
}

}  // namespace

TBrowserImage::TBrowserImage() : session_(std::make_unique<TFloppyImg>()) {}

TBrowserImage::~TBrowserImage() = default;

void TBrowserImage::Close() {
  session_->CloseImage();
  givenPath_.clear();
  rawPath_.clear();
  changeable_ = false;
  shownFile_ = {};
  haveVolume_ = false;
  volume_ = {};
  folders_.clear();
  deleted_.reset();
  deletedEntries_.clear();
}

std::string TBrowserImage::Open(const std::string& path, bool changeable) {
  Close();
  TFloppyImg& s = *session_;
  // Two characters ending in ":" name a drive: opening it would read the whole disk.
  if (path.size() == 2 && path[1] == ':') return "a drive is shown by the image its read made";
  if (!s.WorkDirError.empty()) return s.WorkDirError;
  const int result = s.LoadImage(path);
  if (result == LoadNothing) {
    s.CloseImage();
    return "not a floppy image of a known format";
  }
  givenPath_ = path;
  rawPath_ = result == LoadedRaw ? path : s.TempImagePath;
  // A file made read-only is shown, never changed (a change would refuse it anyway).
  changeable_ = changeable && result == LoadedRaw && !IsWriteProtected(s.ImageHandle);
  shownFile_ = FileIdOf(s.ImageHandle);
  const int64_t size = HandleSize(s.ImageHandle);
  if (size > 0 && size <= MaxHeldImageBytes) {
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (ReadAt(s.ImageHandle, 0, bytes.data(), bytes.size()) == bytes.size())
      haveVolume_ = OpenVolume(std::move(bytes), volume_).empty();
  }
  // The tree stays; the file is opened again for each extraction, so that nothing holds it meanwhile.
  CloseHandle(s.ImageHandle);
  s.ImageHandle = NoHandle;
  return {};
}

THandle TBrowserImage::OpenShownFile() const {
  int openError = 0;
  THandle file = OpenForReading(rawPath_, &openError);
  if (file > 0 && FileIdOf(file).SameVersion(shownFile_)) return file;
  CloseHandle(file);
  return FailedHandle;
}

const TFolderSlots* TBrowserImage::FolderOf(const TDirTreeNode& folder) const {
  if (!haveVolume_) return nullptr;
  auto found = folders_.find(&folder);
  if (found == folders_.end()) {
    TFolderSlots slots;
    // A folder the author's reader refuses (a damaged chain) still gives what it could read.
    ReadFolder(volume_, folder.Parent == nullptr ? 0 : folder.FirstCluster, slots);
    found = folders_.emplace(&folder, std::move(slots)).first;
  }
  return &found->second;
}

std::string TBrowserImage::Label() const {
  if (haveVolume_) {
    const TFolderSlots* root = FolderOf(*Root());
    if (root != nullptr && root->LabelSlot != UINT32_MAX) {
      const uint8_t* entry = SlotAt(volume_, *root, root->LabelSlot);
      std::string label(reinterpret_cast<const char*>(entry), 11);
      // A first byte 0x05 stands for 0xE5, the lead byte of many GBK characters.
      if (!label.empty() && label[0] == '\x05') label[0] = '\xE5';
      return TrimBlanks(label);
    }
  }
  return TrimBlanks(std::string(Session().Boot.VolumeLabel, sizeof Session().Boot.VolumeLabel));
}

uint64_t TBrowserImage::FreeBytes() const {
  return haveVolume_ ? static_cast<uint64_t>(FreeClusterCount(volume_)) * volume_.ClusterBytes : 0;
}

uint64_t TBrowserImage::UsedBytes() const {
  return haveVolume_ ? static_cast<uint64_t>(volume_.ClusterCount) * volume_.ClusterBytes - FreeBytes() : 0;
}

std::string TBrowserImage::ShortName(const TDirTreeNode& node) const {
  if (node.Parent == nullptr) return {};
  const TFolderSlots* folder = FolderOf(*node.Parent);
  if (folder == nullptr) return {};
  const std::string utf8 = GbkToUtf8(node.Name);
  const TFolderEntry* fallback = nullptr;
  for (const TFolderEntry& entry : folder->Entries) {
    if (entry.FirstCluster != node.FirstCluster || entry.Attr != node.Attr ||
        (!entry.IsFolder() && entry.Size != static_cast<uint32_t>(node.Size)))
      continue;
    // The node bears the long name, or the 8.3 one where GBK cannot show the long name.
    if (entry.ShortName == node.Name || entry.DisplayName() == utf8) return entry.ShortName;
    if (fallback == nullptr) fallback = &entry;
  }
  return fallback != nullptr ? fallback->ShortName : std::string();
}

std::vector<uint16_t> TBrowserImage::Clusters(const TDirTreeNode& node) const {
  std::vector<uint16_t> chain;
  std::vector<bool> seen(LastChainCluster + 1, false);
  for (uint16_t c = node.FirstCluster; ContinuesChain(c) && !seen[c]; c = Session().FatEntry(c)) {
    seen[c] = true;
    chain.push_back(c);
  }
  return chain;
}

std::vector<std::string> TBrowserImage::Digests(const TDirTreeNode& node) {
  if (!IsOpen() || node.IsFolder()) return {};
  THandle file = OpenShownFile();
  std::vector<std::string> digests;
  if (file > 0) digests = FileDigests(Session(), file, node, AllDigestKinds());
  CloseHandle(file);
  return digests;
}

const TDeletedTree* TBrowserImage::Deleted() {
  if (!IsOpen() || !haveVolume_) return nullptr;
  if (deleted_ == nullptr) {
    deleted_ = std::make_unique<TDeletedTree>(
        FindDeletedEntries(Session(), volume_.Bytes.data(), volume_.Bytes.size()));
    for (const TDeletedEntry& entry : deleted_->Entries) deletedEntries_[entry.Node] = &entry;
  }
  return deleted_.get();
}

const TDeletedEntry* TBrowserImage::DeletedEntryOf(const TDirTreeNode* node) {
  if (Deleted() == nullptr) return nullptr;
  const auto found = deletedEntries_.find(node);
  return found == deletedEntries_.end() ? nullptr : found->second;
}

TExtractReport TBrowserImage::Recover(const std::vector<const TDirTreeNode*>& nodes, const std::string& folder,
                                      const std::function<void(const TPassedOver&)>& onPassedOver) {
  TExtractReport report;
  const TDeletedTree* tree = Deleted();
  if (tree == nullptr) return report;
  std::vector<std::string> paths;
  for (const TDirTreeNode* node : nodes)
    if (DeletedEntryOf(node) != nullptr) paths.push_back(DeletedPath(*node));
  if (paths.empty()) return report;
  const TRecoveryPlan plan = PlanRecovery(*tree, paths);
  TFloppyImg& s = *session_;
  s.ImageHandle = OpenShownFile();
  if (s.ImageHandle <= 0) {
    report.FolderError = EBUSY;
    return report;
  }
  s.OnPassedOver = onPassedOver;
  RecoverInto(s, plan, folder, false, report);
  s.OnPassedOver = nullptr;
  CloseHandle(s.ImageHandle);
  s.ImageHandle = NoHandle;
  return report;
}

std::string TBrowserImage::ChangePath(const TDirTreeNode& node) const {
  std::vector<std::string> parts;
  for (const TDirTreeNode* n = &node; n != nullptr && n->Parent != nullptr; n = n->Parent) {
    const std::string shortName = ShortName(*n);
    parts.push_back(GbkToUtf8(shortName.empty() ? n->Name : shortName));
  }
  std::string path;
  for (auto part = parts.rbegin(); part != parts.rend(); ++part) path += "\\" + *part;
  return path.empty() ? "\\" : path;
}

void TBrowserImage::AddReport(TExtractReport& total, const TExtractReport& one) {
  total.TotalBytes += one.TotalBytes;
  total.FreeBytes = one.FreeBytes;
  total.WrittenBytes += one.WrittenBytes;
  total.Files += one.Files;
  total.Folders += one.Folders;
  total.NoSpace = total.NoSpace || one.NoSpace;
  total.PassedOver.insert(total.PassedOver.end(), one.PassedOver.begin(), one.PassedOver.end());
  if (one.FolderError != 0) total.FolderError = one.FolderError;
}

TExtractReport TBrowserImage::Extract(const std::vector<const TDirTreeNode*>& nodes, const std::string& folder,
                                      const std::function<void(const TPassedOver&)>& onPassedOver) {
  TExtractReport total;
  TFloppyImg& s = *session_;
  if (!IsOpen()) return total;
  s.ImageHandle = OpenShownFile();
  if (s.ImageHandle <= 0) {
    total.FolderError = EBUSY;
    return total;
  }
  const std::set<const TDirTreeNode*> chosen(nodes.begin(), nodes.end());
  std::set<std::string> names;  // what the chosen nodes become in the folder, one each
  s.OnPassedOver = onPassedOver;
  for (const TDirTreeNode* node : nodes) {
    if (node == nullptr || Below(node, chosen)) continue;
    // Two chosen nodes of one name (from two folders) would replace one another.
    if (node->Parent != nullptr && !names.insert(HostFileName(node->Name)).second) {
      TPassedOver taken{ShownPath(*node, '\\'), TPassOverReason::NameTaken, 0, 0};
      if (onPassedOver) onPassedOver(taken);
      total.PassedOver.push_back(std::move(taken));
      continue;
    }
    s.ExtractTree(node, folder);
    const TExtractReport& one = s.LastExtract;
    AddReport(total, one);
    if (one.FolderError != 0) break;
  }
  s.OnPassedOver = nullptr;
  CloseHandle(s.ImageHandle);
  s.ImageHandle = NoHandle;
  return total;
}

std::string TBrowserImage::MakeFolder(const TDirTreeNode* parent, const std::string& utf8Name) {
  if (!changeable_) return "a converted image cannot be changed; save it as a raw image first";
  const std::string parentPath = parent == nullptr || parent->Parent == nullptr ? std::string() : ChangePath(*parent);
  return ChangeImageFile(
      rawPath_, [&](TVolume& v) { return dravik::MakeFolder(v, parentPath + "\\" + utf8Name, DosStampNow()); }, {});
}

std::string TBrowserImage::Delete(const std::vector<const TDirTreeNode*>& nodes) {
  if (!changeable_) return "a converted image cannot be changed; save it as a raw image first";
  const std::set<const TDirTreeNode*> chosen(nodes.begin(), nodes.end());
  std::vector<std::string> paths;
  for (const TDirTreeNode* node : nodes)
    if (node != nullptr && node->Parent != nullptr && !Below(node, chosen)) paths.push_back(ChangePath(*node));
  if (paths.empty()) return "nothing to delete";
  return ChangeImageFile(
      rawPath_,
      [&](TVolume& v) {
        for (const std::string& path : paths)
          if (std::string error = DeleteEntry(v, path, true); !error.empty()) return path + ": " + error;
        return std::string();
      },
      {});
}

std::string TBrowserImage::Rename(const TDirTreeNode& node, const std::string& utf8Name) {
  if (!changeable_) return "a converted image cannot be changed; save it as a raw image first";
  if (node.Parent == nullptr) return "the root has no name";
  const std::string from = ChangePath(node);
  const std::string folder = node.Parent->Parent == nullptr ? std::string() : ChangePath(*node.Parent);
  const std::string to = folder + "\\" + utf8Name;
  return ChangeImageFile(
      rawPath_,
      [&](TVolume& v) {
        // A name that another entry of the folder has is refused: a move would put the entry into
        // that folder, or replace nothing and fail later. The entry's own name in another case is
        // a rename.
        TPathEntry target;
        TPathEntry source;
        if (OpenEntryPath(v, to, target).empty() && target.Index != SIZE_MAX && OpenEntryPath(v, from, source).empty() &&
            target.Folder.Entries[target.Index].ShortSlot != source.Folder.Entries[source.Index].ShortSlot)
          return std::string("a file or folder of that name is already there");
        return MoveEntry(v, from, to);
      },
      {});
}

TAddToImage TBrowserImage::Add(const TDirTreeNode* folder, const std::vector<std::string>& sources,
                               const std::function<bool(const std::string& damage)>& confirmDamage) {
  if (!changeable_) return {"a converted image cannot be changed; save it as a raw image first", {}};
  const std::string folderPath = folder == nullptr || folder->Parent == nullptr ? std::string() : ChangePath(*folder);
  return AddToImage(rawPath_, sources, confirmDamage, folderPath);
}

}  // namespace dravik
