// Extraction of the directory tree into a folder: one folder per folder node, one file per file
// node with its bytes from the cluster chain, its times and its attributes. Everything is created
// relative to open folder descriptors and never through a symbolic link, so that nothing is
// written outside the chosen folder whatever the image or the target folder holds.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "fat/FatChain.h"
#include "platform/DosAttributes.h"
#include "platform/DosStamp.h"
#include "platform/FileName.h"
#include "platform/GbkText.h"
#include "session/FloppyImg.h"

namespace dravik {

namespace {
// A dot name or a name with a separator would reach outside its folder. A 0x5C that is the
// second byte of a GBK character is part of that character, not a "\".
bool IsSafeName(const std::string& name) {
  if (name == "." || name == "..") return false;
  for (size_t i = 0; i < name.size(); i += GbkCharLength(name, i))
    if (GbkCharLength(name, i) == 1 && (name[i] == '\\' || name[i] == '/')) return false;
  return true;
}

// Opens the folder name below parent, creating it when missing; -1 when that is not a folder.
int EnterFolder(int parent, const std::string& name) {
  mkdirat(parent, name.c_str(), 0777);
  const int fd = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  // A read-only folder left by an earlier extraction must take the new contents.
  struct stat st {};
  if (fd >= 0 && fstat(fd, &st) == 0 && (st.st_mode & S_IWUSR) == 0) fchmod(fd, st.st_mode | S_IWUSR);
  return fd;
}

// A folder whose contents are all written takes its times (writing into it changed them) and its
// attributes: read-only only now, or writing into it would have failed.
void FinishFolder(const TFloppyImg& image, int fd, const TDirTreeNode& folder) {
  if (folder.Parent == nullptr) return;  // the chosen folder keeps its own
  image.SetFileTimes(fd, folder.CreateStamp, folder.AccessStamp, folder.WriteStamp);
  StoreCreationStamp(fd, folder.CreateStamp, folder.CreateFine);
  StoreAttrByte(fd, static_cast<uint8_t>(folder.Attr));
  if (folder.Attr & AttrReadOnly) ClearWritePermission(fd);
}

// The most bytes of a file copied in one read and one write.
constexpr size_t MaxRunBytes = size_t{1} << 20;

struct TOpenFolder {
  int fd;
  const TDirTreeNode* folder;
  const TDirTreeNode* next;  // the child to write next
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
  if (Node == nullptr || Folder.empty()) return;
  std::string folder = Folder;
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  struct stat st {};
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) mkdir(folder.c_str(), 0777);
  // The chosen folder is the user's: it may itself be a symbolic link.
  const int top = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (top < 0) return;

  std::vector<uint8_t> buffer(ClusterBytes);
  auto writeFile = [&](int parent, const TDirTreeNode& node) {
    const std::string name = GbkToFileName(node.Name);
    // Replaced, not written into: an older file of that name, or a symbolic link planted there,
    // goes first, and the new file must be a new one.
    unlinkat(parent, name.c_str(), 0);
    const int fd = openat(parent, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return;
    std::vector<bool> visited(LastChainCluster + 1, false);
    const auto size = static_cast<uint32_t>(node.Size);
    uint64_t out = 0;
    // Clusters that follow each other in the image are copied in one piece, up to a bounded size.
    uint64_t runAt = 0;
    size_t runBytes = 0;
    bool imageEnded = false;
    const auto copyRun = [&] {
      if (buffer.size() < runBytes) buffer.resize(runBytes);
      const size_t got = ReadAt(ImageHandle, runAt, buffer.data(), runBytes);
      WriteAt(fd, out, buffer.data(), got);
      out += got;
      imageEnded = got < runBytes;  // the chain runs beyond the end of the image
      runBytes = 0;
    };
    for (uint16_t c = node.FirstCluster; ClusterBytes > 0 && ContinuesChain(c) && !visited[c];) {
      visited[c] = true;
      const uint16_t next = FatEntry(c);
      // A chain that comes back to a cluster it passed ends at the repetition.
      const bool last = !ContinuesChain(next) || visited[next];
      size_t length = ClusterBytes;
      if (last && size % ClusterBytes != 0) length = size % ClusterBytes;
      const uint64_t at = ClusterOffset(c);
      if (runBytes > 0 && (at != runAt + runBytes || runBytes + length > MaxRunBytes)) copyRun();
      if (imageEnded) break;
      if (runBytes == 0) runAt = at;
      runBytes += length;
      c = next;
    }
    if (runBytes > 0 && !imageEnded) copyRun();
    SetFileTimes(fd, node.CreateStamp, node.AccessStamp, node.WriteStamp);
    StoreCreationStamp(fd, node.CreateStamp, node.CreateFine);
    StoreAttrByte(fd, static_cast<uint8_t>(node.Attr));
    if (node.Attr & AttrReadOnly) ClearWritePermission(fd);
    close(fd);
  };

  std::vector<TOpenFolder> open;
  auto enter = [&](int parent, const TDirTreeNode& node) {
    // The root writes into the chosen folder itself.
    const int fd = node.Name.empty() ? fcntl(parent, F_DUPFD_CLOEXEC, 3) : EnterFolder(parent, GbkToFileName(node.Name));
    if (fd >= 0) open.push_back({fd, &node, node.FirstChild.get()});
  };

  if (IsSafeName(Node->Name)) {
    if (Node->IsFolder())
      enter(top, *Node);
    else
      writeFile(top, *Node);
  }
  while (!open.empty()) {
    TOpenFolder& current = open.back();
    const TDirTreeNode* child = current.next;
    if (child == nullptr) {
      FinishFolder(*this, current.fd, *current.folder);
      close(current.fd);
      open.pop_back();
      continue;
    }
    current.next = child->NextSibling.get();
    const int parent = current.fd;  // enter() may move the stack
    if (!IsSafeName(child->Name)) continue;
    if (child->IsFolder())
      enter(parent, *child);
    else
      writeFile(parent, *child);
  }
  close(top);
}

}  // namespace dravik
