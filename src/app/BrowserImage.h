// The file browser's hold on an image, kept apart from any toolkit: a session of its own over the
// image file (the main window's reloads never take nodes away from under the view), the volume's
// label and space, each node's names and clusters, extraction of chosen nodes, and the changes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/ImageAuthoring.h"
#include "author/DirectorySlots.h"
#include "author/Volume.h"
#include "catalog/DeletedEntries.h"
#include "fat/ExtractReport.h"
#include "session/FloppyImg.h"

namespace dravik {

class TBrowserImage {
 public:
  TBrowserImage();
  ~TBrowserImage();
  TBrowserImage(const TBrowserImage&) = delete;
  TBrowserImage& operator=(const TBrowserImage&) = delete;

  // Loads the image at path (native; any format the session opens, converted as it converts; no
  // drive). Changes are let through only when changeable and the image is a raw image file. Empty
  // on success, else why nothing could be shown.
  std::string Open(const std::string& path, bool changeable = true);
  void Close();

  bool IsOpen() const { return Session().Root != nullptr; }
  const TDirTreeNode* Root() const { return Session().Root.get(); }
  // The raw image whose tree is shown (after a conversion, the converted file).
  const std::string& RawPath() const { return rawPath_; }
  // The file that was given to Open.
  const std::string& GivenPath() const { return givenPath_; }
  // Whether the browser may change the image: a raw image file, not a converted copy.
  bool Changeable() const { return changeable_; }
  const TFloppyImg& Session() const { return *session_; }
  TFloppyImg& Session() { return *session_; }

  // The volume label (GBK, trailing blanks cut), from the root's label entry, else the boot sector's.
  std::string Label() const;
  // Whether the used and free space are known (the image is small enough to be held).
  bool SpaceKnown() const { return haveVolume_; }
  uint64_t FreeBytes() const;
  uint64_t UsedBytes() const;

  // The 8.3 name of a node as its entry stores it (GBK, "NAME.EXT"); empty when not known.
  std::string ShortName(const TDirTreeNode& node) const;
  // The clusters of a file's or folder's chain, in order, as extraction follows them.
  std::vector<uint16_t> Clusters(const TDirTreeNode& node) const;
  // MD5, SHA-1 and SHA-256 of a file's bytes as extraction writes them (empty for a folder, or when
  // the image file changed since it was shown).
  std::vector<std::string> Digests(const TDirTreeNode& node);
  // The path of a node for a change: each part by its 8.3 name (unique in its folder), UTF-8.
  std::string ChangePath(const TDirTreeNode& node) const;

  // Extracts the nodes (a node below another one chosen goes with that one) into folder, with
  // the rules of every extraction; OnPassedOver is told of each node passed over as it happens.
  // The image file must still be the one shown: else nothing is written and FolderError is EBUSY
  // (see StaleText).
  TExtractReport Extract(const std::vector<const TDirTreeNode*>& nodes, const std::string& folder,
                         const std::function<void(const TPassedOver&)>& onPassedOver);
  // Adds what one extraction (or recovery) did into the total of several.
  static void AddReport(TExtractReport& total, const TExtractReport& one);
  // The reason of a refusal because the image file changed since it was shown.
  static const char* StaleText() { return "the image file changed since it was shown"; }

  // The deleted entries of the volume, found on first use (nullptr when the image is not held).
  const TDeletedTree* Deleted();
  // The facts of a node of Deleted()'s tree that is a deleted entry; nullptr for any other node.
  const TDeletedEntry* DeletedEntryOf(const TDirTreeNode* node);
  // Writes deleted entries (nodes of Deleted()'s tree) into folder as recovery does: each below
  // the folders that hold it, its bytes from its first cluster on. Overwritten ones are not
  // written (nothing of them is known).
  TExtractReport Recover(const std::vector<const TDirTreeNode*>& nodes, const std::string& folder,
                         const std::function<void(const TPassedOver&)>& onPassedOver);

  // Changes, each all or nothing, each under the image's lock; empty on success. The tree must
  // be opened again afterwards (Open), as the image is then another file.
  std::string MakeFolder(const TDirTreeNode* parent, const std::string& utf8Name);
  std::string Delete(const std::vector<const TDirTreeNode*>& nodes);
  std::string Rename(const TDirTreeNode& node, const std::string& utf8Name);
  TAddToImage Add(const TDirTreeNode* folder, const std::vector<std::string>& sources,
                  const std::function<bool(const std::string& damage)>& confirmDamage);

 private:
  const TFolderSlots* FolderOf(const TDirTreeNode& folder) const;
  // The image file opened again, provided it is still the one shown (same file, size and last
  // write); FailedHandle otherwise.
  THandle OpenShownFile() const;

  std::unique_ptr<TFloppyImg> session_;
  std::string givenPath_;
  std::string rawPath_;
  bool changeable_ = false;
  TFileId shownFile_;
  // The image's bytes as a volume, when it is small enough to hold (every floppy is).
  bool haveVolume_ = false;
  TVolume volume_;
  mutable std::unordered_map<const TDirTreeNode*, TFolderSlots> folders_;
  std::unique_ptr<TDeletedTree> deleted_;
  std::unordered_map<const TDirTreeNode*, const TDeletedEntry*> deletedEntries_;
};

}  // namespace dravik
