// Extraction of the directory tree into a folder: one folder per folder node, one file per file
// node with its bytes from the cluster chain, its times and its attributes. Everything is created
// relative to open folder descriptors and never through a symbolic link, so that nothing is
// written outside the chosen folder whatever the image or the target folder holds; what cannot
// be written is recorded in LastExtract, never dropped in silence.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "fat/ExtractName.h"
#include "fat/ExtractPlan.h"
#include "fat/FolderStack.h"
#include "fat/Listing.h"
#include "platform/DosAttributes.h"
#include "platform/DosStamp.h"
#include "platform/SameFile.h"
#include "session/FloppyImg.h"

namespace dravik {

namespace {
// A folder whose contents are all written takes its times (writing into it changed them) and its
// attributes: read-only only now, or writing into it would have failed.
void FinishFolder(const TFloppyImg& image, int fd, const TDirTreeNode& folder) {
  image.SetFileTimes(fd, folder.CreateStamp, folder.AccessStamp, folder.WriteStamp);
  StoreCreationStamp(fd, folder.CreateStamp, folder.CreateFine);
  StoreAttrByte(fd, static_cast<uint8_t>(folder.Attr));
  if (folder.Attr & AttrReadOnly) ClearWritePermission(fd);
}

bool IsRoot(const TDirTreeNode& node) { return node.Parent == nullptr && node.Name.empty(); }

uint32_t CountBelow(const TDirTreeNode& node) {
  uint32_t count = 0;
  ForEachInListOrder(node.FirstChild.get(), [&count](const TDirTreeNode&) { ++count; });
  return count;
}

// One folder being written: the node, and the child to write next.
struct TFolderLevel {
  const TDirTreeNode* folder;
  const TDirTreeNode* next;
};
}  // namespace

bool TFloppyImg::SetFileTimes(int File, uint32_t CreateStamp, uint32_t AccessStamp, uint32_t WriteStamp) const {
  // A stamp that is not a real date leaves its own time alone, not the others: DOS left creation
  // and access dates 0. Linux has no creation time to set; the stamp is only checked here.
  timespec times[2];  // last access, last write
  const bool accessSet = DosStampToTime(AccessStamp, times[0]);
  const bool writeSet = DosStampToTime(WriteStamp, times[1]);
  timespec created{};
  const bool createValid = DosStampToTime(CreateStamp, created);
  if (!accessSet) times[0].tv_nsec = UTIME_OMIT;
  if (!writeSet) times[1].tv_nsec = UTIME_OMIT;
  const bool timesSet = futimens(File, times) == 0;
  return createValid && accessSet && writeSet && timesSet;
}

void TFloppyImg::ExtractTree(const TDirTreeNode* Node, const std::string& Folder) {
  LastExtract = {};
  TExtractReport& report = LastExtract;
  if (Node == nullptr || Folder.empty()) return;
  std::string folder = Folder;
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  struct stat st {};
  bool created = false;
  int createError = 0;
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    created = mkdir(folder.c_str(), 0777) == 0;
    createError = created ? 0 : errno;
  }
  // The chosen folder is the user's: it may itself be a symbolic link. It keeps its own
  // permissions, and one this user cannot write into is an error, not an empty success.
  const int top = KeepAwayFromStandardStreams(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (top < 0) {
    report.FolderError = createError != 0 ? createError : errno;
    return;
  }
  if (faccessat(top, ".", W_OK | X_OK, AT_EACCESS) != 0) {
    report.FolderError = errno;
    close(top);
    return;
  }

  // Cross-linked chains are copied as often as files use them: a small damaged image can ask for
  // far more than it holds, so the whole amount must fit before the first byte is written.
  report.TotalBytes = ExtractTotalBytes(*this, *Node, HandleSize(ImageHandle));
  struct statvfs fs {};
  // A file system that gives no sizes at all (some FUSE ones) cannot be judged, only tried.
  if (fstatvfs(top, &fs) == 0 && fs.f_blocks > 0) {
    report.FreeBytes = static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
    report.NoSpace = report.TotalBytes > report.FreeBytes;
  }
  if (report.NoSpace) {
    close(top);
    if (created) rmdir(folder.c_str());
    return;
  }

  // The image being read, and the file it was converted from, are never replaced, under
  // whatever name or link the tree reaches them.
  const TFileId kept[] = {FileIdOf(ImageHandle), LoadedFile};
  auto reachesKept = [&kept](int parent, const std::string& name) {
    struct stat existing {};
    if (fstatat(parent, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) != 0) return false;
    for (const TFileId& id : kept)
      if (id.Matches(FileIdOf(existing))) return true;
    return false;
  };
  auto passOver = [&report](const TDirTreeNode& node, TPassOverReason reason, int error) {
    report.PassedOver.push_back({NodePath(node, '\\'), reason, error, node.IsFolder() ? CountBelow(node) : 0});
  };

  std::vector<uint8_t> buffer(ClusterBytes);
  auto writeFile = [&](int parent, const TDirTreeNode& node) {
    const std::string name = LinuxFileName(node.Name);
    if (reachesKept(parent, name)) return passOver(node, TPassOverReason::ImageFile, 0);
    // Replaced, not written into: an older file of that name, or a symbolic link planted there,
    // goes first, and the new file must be a new one.
    unlinkat(parent, name.c_str(), 0);
    const int fd = KeepAwayFromStandardStreams(
        openat(parent, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (fd < 0) return passOver(node, TPassOverReason::CreateFailed, errno);
    int writeError = 0;
    uint64_t out = 0;
    ForEachFilePiece(*this, node, [&](uint32_t offset, size_t length) {
      if (buffer.size() < length) buffer.resize(length);
      const size_t got = ReadAt(ImageHandle, offset, buffer.data(), length);
      errno = 0;
      if (WriteAt(fd, out, buffer.data(), got) < got) {
        writeError = errno != 0 ? errno : EIO;
        return false;
      }
      out += got;
      return got == length;  // a chain that runs beyond the end of the image stops there
    });
    report.WrittenBytes += out;
    ++report.Files;
    if (writeError != 0) passOver(node, TPassOverReason::WriteFailed, writeError);
    SetFileTimes(fd, node.CreateStamp, node.AccessStamp, node.WriteStamp);
    StoreCreationStamp(fd, node.CreateStamp, node.CreateFine);
    StoreAttrByte(fd, static_cast<uint8_t>(node.Attr));
    if (node.Attr & AttrReadOnly) ClearWritePermission(fd);
    close(fd);
  };

  TFolderStack folders(top);
  std::vector<TFolderLevel> levels;
  // Writes node into the current folder: a file at once, a folder as a new level to fill.
  auto extractNode = [&](const TDirTreeNode& node) {
    const int parent = folders.Current();
    if (!IsExtractableName(node.Name)) return passOver(node, TPassOverReason::UnsafeName, 0);
    if (!node.IsFolder()) return writeFile(parent, node);
    const std::string name = LinuxFileName(node.Name);
    if (reachesKept(parent, name)) return passOver(node, TPassOverReason::ImageFile, 0);
    if (!folders.Enter(name)) return passOver(node, TPassOverReason::CreateFailed, errno);
    ++report.Folders;
    levels.push_back({&node, node.FirstChild.get()});
  };

  // The root writes into the chosen folder itself, which keeps its own times and attributes.
  if (IsRoot(*Node))
    levels.push_back({Node, Node->FirstChild.get()});
  else
    extractNode(*Node);
  while (!levels.empty()) {
    TFolderLevel& current = levels.back();
    const bool topLevel = folders.Depth() == 0;
    if (current.next != nullptr && folders.Current() < 0) {
      // The folder cannot be reached again: what was still to be written in it is lost.
      const int error = errno;
      for (const TDirTreeNode* n = current.next; n != nullptr; n = n->NextSibling.get())
        passOver(*n, TPassOverReason::FolderLost, error);
      current.next = nullptr;
    }
    const TDirTreeNode* child = current.next;
    if (child == nullptr) {
      if (!topLevel) {
        if (const int fd = folders.Current(); fd >= 0) FinishFolder(*this, fd, *current.folder);
        folders.Leave();
      }
      levels.pop_back();
      continue;
    }
    current.next = child->NextSibling.get();
    extractNode(*child);  // may add a level
  }
  close(top);
}

}  // namespace dravik
