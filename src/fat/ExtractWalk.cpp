// The walk of an extraction that is the same on every system: the total checked against the free
// space, each node's name, the files never replaced and every node passed over, with the reason.
#include "fat/ExtractWalk.h"

#include <algorithm>
#include <cerrno>
#include <set>
#include <utility>
#include <vector>

#include "fat/ExtractName.h"
#include "fat/ExtractPlan.h"
#include "fat/Listing.h"
#include "session/FloppyImg.h"

namespace dravik {

namespace {
// The largest image that extraction reads into memory at once: every floppy format, with room.
constexpr int64_t MaxImageReadWhole = int64_t{8} << 20;

bool IsRoot(const TDirTreeNode& node) { return node.Parent == nullptr && node.Name.empty(); }

uint32_t CountBelow(const TDirTreeNode& node) {
  uint32_t count = 0;
  ForEachInListOrder(node.FirstChild.get(), [&count](const TDirTreeNode&) { ++count; });
  return count;
}

// One folder being written: the node, the child to write next, and whether it was entered (the
// root writes into the chosen folder itself, which keeps its own times and attributes).
struct TFolderLevel {
  const TDirTreeNode* folder;
  const TDirTreeNode* next;
  bool entered;
};

class TWalk {
 public:
  TWalk(const TFloppyImg& image, TExtractTarget& target, TExtractReport& report, const TFilePieces& pieces)
      : image_(image), target_(target), report_(report), pieces_(pieces), buffer_(image.ClusterBytes) {
    kept_ = {FileIdOf(image.ImageHandle), image.LoadedFile};
    // A floppy image is read whole once, rather than once for every file: the files of a disk
    // are mostly a cluster or two. What the image holds then is what every file is copied from,
    // as the total was reckoned from its size.
    const int64_t size = HandleSize(image.ImageHandle);
    if (size > 0 && size <= MaxImageReadWhole) {
      imageBytes_.resize(static_cast<size_t>(size));
      imageBytes_.resize(ReadAt(image.ImageHandle, 0, imageBytes_.data(), imageBytes_.size()));
    }
  }

  void Run(const TDirTreeNode& node) {
    if (IsRoot(node))
      levels_.push_back({&node, node.FirstChild.get(), false});
    else
      Extract(node);
    while (!levels_.empty()) {
      TFolderLevel& current = levels_.back();
      int error = 0;
      if (current.next != nullptr && !target_.CurrentFolder(error).known) {
        // The folder cannot be reached again: what was still to be written in it is lost.
        for (const TDirTreeNode* n = current.next; n != nullptr; n = n->NextSibling.get())
          PassOver(*n, TPassOverReason::FolderLost, error);
        current.next = nullptr;
      }
      const TDirTreeNode* child = current.next;
      if (child == nullptr) {
        if (current.entered) target_.LeaveFolder(*current.folder);
        levels_.pop_back();
        continue;
      }
      current.next = child->NextSibling.get();
      Extract(*child);  // may add a level
    }
  }

 private:
  void PassOver(const TDirTreeNode& node, TPassOverReason reason, int error) {
    report_.PassedOver.push_back({NodePath(node, '\\'), reason, error, node.IsFolder() ? CountBelow(node) : 0});
    if (image_.OnPassedOver) image_.OnPassedOver(report_.PassedOver.back());
  }

  void Remember(const TFileId& id) {
    if (id.known) written_.insert({id.device, id.inode});
  }

  // Why the name may not be written to, or nothing when it may.
  std::optional<TPassOverReason> Refusal(const std::string& name) {
    const TFileId existing = target_.Existing(name);
    if (!existing.known) return std::nullopt;
    for (const TFileId& id : kept_)
      if (id.Matches(existing)) return TPassOverReason::ImageFile;
    if (written_.count({existing.device, existing.inode}) != 0) return TPassOverReason::NameTaken;
    return std::nullopt;
  }

  // Writes node into the current folder: a file at once, a folder as a new level to fill.
  void Extract(const TDirTreeNode& node) {
    if (!IsExtractableName(node.Name)) return PassOver(node, TPassOverReason::UnsafeName, 0);
    const std::string name = HostFileName(node.Name);
    int error = 0;
    if (!node.IsFolder()) {
      // A name that nothing has yet can be neither the image nor a file written here: only a
      // name already taken needs to be judged before it is replaced.
      THandle file = target_.NewFileIfAbsent(name, error);
      if (file <= 0 && error != EEXIST) return PassOver(node, TPassOverReason::CreateFailed, error);
      if (file <= 0) {
        if (const auto refusal = Refusal(name)) return PassOver(node, *refusal, 0);
        file = target_.NewFile(name, error);
        if (file <= 0) return PassOver(node, TPassOverReason::CreateFailed, error);
      }
      return WriteFile(node, name, file);
    }
    if (const auto refusal = Refusal(name)) return PassOver(node, *refusal, 0);
    if (!target_.EnterFolder(name, error)) return PassOver(node, TPassOverReason::CreateFailed, error);
    Remember(target_.CurrentFolder(error));
    ++report_.Folders;
    levels_.push_back({&node, node.FirstChild.get(), true});
  }

  void WriteFile(const TDirTreeNode& node, const std::string& name, THandle file) {
    Remember(target_.FileId(file));
    // What the copy needs in one place: a function object of two pointers is kept without
    // allocating, and this runs for every file.
    struct TCopy {
      THandle file;
      uint64_t out = 0;
      int error = 0;
    } copy{file};
    pieces_(image_, node, [this, &copy](uint32_t offset, size_t length) {
      const uint8_t* from = nullptr;
      size_t got = 0;
      if (offset < imageBytes_.size()) {
        from = imageBytes_.data() + offset;
        got = std::min(length, imageBytes_.size() - offset);
      } else if (imageBytes_.empty()) {
        // Neighbouring clusters come as one piece: the buffer grows to the longest.
        if (buffer_.size() < length) buffer_.resize(length);
        got = ReadAt(image_.ImageHandle, offset, buffer_.data(), length);
        from = buffer_.data();
      }
      errno = 0;
      if (WriteAt(copy.file, copy.out, from, got) < got) {
        copy.error = errno != 0 ? errno : EIO;
        return false;
      }
      copy.out += got;
      return got == length;  // a chain that runs beyond the end of the image stops there
    });
    if (copy.error != 0) {
      target_.DiscardFile(file, name);
      return PassOver(node, TPassOverReason::WriteFailed, copy.error);
    }
    report_.WrittenBytes += copy.out;
    ++report_.Files;
    target_.FinishFile(file, name, node);
  }

  const TFloppyImg& image_;
  TExtractTarget& target_;
  TExtractReport& report_;
  const TFilePieces& pieces_;
  std::vector<uint8_t> buffer_;
  std::vector<uint8_t> imageBytes_;  // the whole image, or empty when it is read piece by piece
  std::vector<TFileId> kept_;
  std::set<std::pair<uint64_t, uint64_t>> written_;
  std::vector<TFolderLevel> levels_;
};
}  // namespace

bool ExtractFits(const TFloppyImg& image, const TDirTreeNode& node, std::optional<uint64_t> freeBytes,
                 TExtractReport& report, const TFilePieces& pieces) {
  // Cross-linked chains are copied as often as files use them: the whole amount must fit before
  // the first byte is written.
  report.TotalBytes = ExtractTotalBytes(image, node, HandleSize(image.ImageHandle), pieces);
  if (freeBytes) {
    report.FreeBytes = *freeBytes;
    report.NoSpace = report.TotalBytes > report.FreeBytes;
  }
  return !report.NoSpace;
}

void ExtractInto(const TFloppyImg& image, const TDirTreeNode& node, TExtractTarget& target, TExtractReport& report,
                 const TFilePieces& pieces) {
  TWalk(image, target, report, pieces).Run(node);
}

}  // namespace dravik
