// Extraction of the directory tree into a folder on Linux: one folder per folder node, one file
// per file node, its times and its attributes. Everything is created relative to open folder
// descriptors and never through a symbolic link, so that nothing is written outside the chosen
// folder whatever the image or the target folder holds; the walk itself is ExtractInto's.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "fat/ExtractWalk.h"
#include "fat/FolderStack.h"
#include "platform/DosAttributes.h"
#include "platform/DosStamp.h"
#include "session/FloppyImg.h"

namespace dravik {

namespace {
// The system calls of an extraction: descriptors of the folders being written into, held by a
// TFolderStack from the chosen folder down.
class TPosixTarget : public TExtractTarget {
 public:
  TPosixTarget(const TFloppyImg& image, int top) : image_(image), folders_(top) {}

  TFileId Existing(const std::string& name) override {
    struct stat existing {};
    if (fstatat(folders_.Current(), name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) != 0) return {};
    return FileIdOf(existing);
  }

  THandle NewFileIfAbsent(const std::string& name, int& error) override {
    // O_EXCL with O_NOFOLLOW: a symbolic link of that name, even one leading nowhere, is a
    // name already taken.
    const int fd = KeepAwayFromStandardStreams(openat(folders_.Current(), name.c_str(),
                                                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (fd < 0) error = errno;
    return fd < 0 ? FailedHandle : fd;
  }

  THandle NewFile(const std::string& name, int& error) override {
    // Replaced, not written into: an older file of that name, or a symbolic link planted there,
    // goes first, and the new file must be a new one.
    const int parent = folders_.Current();
    unlinkat(parent, name.c_str(), 0);
    const int fd = KeepAwayFromStandardStreams(
        openat(parent, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (fd < 0) error = errno;
    return fd < 0 ? FailedHandle : fd;
  }

  TFileId FileId(THandle file) override {
    // The one look at a new file: its identity, and the permissions that read-only takes away.
    struct stat st {};
    if (fstat(file, &st) != 0) return {};
    created_ = file;
    createdMode_ = st.st_mode;
    return FileIdOf(st);
  }

  void FinishFile(THandle file, const std::string&, const TDirTreeNode& node) override {
    Finish(file, node, file == created_ ? std::optional<mode_t>(createdMode_) : std::nullopt);
    created_ = -1;
    close(file);
  }

  void DiscardFile(THandle file, const std::string& name) override {
    // Only the file made here goes: the name may have been taken over since.
    const TFileId made = FileIdOf(file);
    close(file);
    if (made.Matches(Existing(name))) unlinkat(folders_.Current(), name.c_str(), 0);
  }

  bool EnterFolder(const std::string& name, int& error) override {
    if (folders_.Enter(name)) return true;
    error = errno;
    return false;
  }

  TFileId CurrentFolder(int& error) override {
    // Asked before every node: the stack knows what it entered, and an open level is that folder.
    TFileId id;
    if (!folders_.CurrentId(id.device, id.inode)) {
      error = errno;
      return {};
    }
    id.known = true;
    return id;
  }

  void LeaveFolder(const TDirTreeNode& folder) override {
    // Writing into the folder changed its times; read-only only now, or writing into it would
    // have failed.
    if (const int fd = folders_.Current(); fd >= 0) Finish(fd, folder, std::nullopt);
    folders_.Leave();
  }

 private:
  // mode: the permissions when they are known already.
  void Finish(int fd, const TDirTreeNode& node, std::optional<mode_t> mode) {
    image_.SetFileTimes(fd, node.CreateStamp, node.AccessStamp, node.WriteStamp);
    StoreCreationStamp(fd, node.CreateStamp, node.CreateFine);
    StoreAttrByte(fd, static_cast<uint8_t>(node.Attr));
    if (!(node.Attr & AttrReadOnly)) return;
    if (mode)
      ClearWritePermission(fd, *mode);
    else
      ClearWritePermission(fd);
  }

  const TFloppyImg& image_;
  TFolderStack folders_;
  int created_ = -1;  // the file FileId last looked at, and its permissions then
  mode_t createdMode_ = 0;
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
  ExtractToFolder(*this, Node, Folder, ForEachFilePiece, LastExtract);
}

void ExtractToFolder(const TFloppyImg& image, const TDirTreeNode* Node, const std::string& Folder,
                     const TFilePieces& pieces, TExtractReport& report) {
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

  struct statvfs fs {};
  std::optional<uint64_t> freeBytes;
  // A file system that gives no sizes at all (some FUSE ones) cannot be judged, only tried.
  if (fstatvfs(top, &fs) == 0 && fs.f_blocks > 0) freeBytes = static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
  if (!ExtractFits(image, *Node, freeBytes, report, pieces)) {
    close(top);
    if (created) rmdir(folder.c_str());
    return;
  }
  {
    TPosixTarget target(image, top);
    ExtractInto(image, *Node, target, report, pieces);
  }
  close(top);
}

}  // namespace dravik
