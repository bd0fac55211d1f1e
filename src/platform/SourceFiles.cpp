// Files and folders of the host read for adding to an image: names, contents, times and DOS
// attributes, read whole up to a limit so that an image change can be checked before it is made.
#include "platform/SourceFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include "platform/DosAttributes.h"
#include "platform/DosStamp.h"
#include "platform/FileHandle.h"
#include "platform/SameFile.h"

namespace dravik {

namespace {

// Far beyond the largest FAT12 volume: a file this large is refused before it is read.
constexpr uint64_t FileSizeLimit = uint64_t{2} << 30;
// More entries than the largest floppy's data area could hold as directory entries, and more
// folder levels than a path of 260 characters can name: beyond them a tree is not for a floppy,
// and reading on would only fill memory or run out of descriptors.
constexpr size_t EntryLimit = 1u << 17;
constexpr int DepthLimit = 130;

constexpr uint8_t AttrReadOnly = 0x01;
constexpr uint8_t AttrArchive = 0x20;
constexpr uint8_t AttrKept = 0x27;  // read-only, hidden, system, archive: what a source can give

struct TFdCloser {
  void operator()(int* fd) const {
    if (*fd >= 0) close(*fd);
    delete fd;
  }
};
using TFd = std::unique_ptr<int, TFdCloser>;
TFd Hold(int fd) { return TFd(new int(fd)); }

struct TDirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

std::string LastPart(const std::string& path) {
  size_t end = path.find_last_not_of('/');
  if (end == std::string::npos) return {};
  const size_t slash = path.rfind('/', end);
  const size_t start = slash == std::string::npos ? 0 : slash + 1;
  std::string part = path.substr(start, end + 1 - start);
  if (part == "." || part == "..") {
    // The folder's own name, which "." does not tell.
    char* real = realpath(path.c_str(), nullptr);
    if (real == nullptr) return part;
    std::string resolved = real;
    std::free(real);
    return resolved == "/" ? std::string() : LastPart(resolved);
  }
  return part;
}

uint32_t StampOf(const timespec& time) {
  std::tm local{};
  const time_t seconds = time.tv_sec;
  if (localtime_r(&seconds, &local) == nullptr) return 0;
  return DosStampOfLocalTime(local);
}

// The creation time where the file system keeps one (statx's birth time), with its 10 ms part.
void ReadCreation(int fd, TSourceEntry& entry) {
#ifdef STATX_BTIME
  struct statx sx {};
  if (statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &sx) != 0 || (sx.stx_mask & STATX_BTIME) == 0) return;
  const timespec birth{static_cast<time_t>(sx.stx_btime.tv_sec), static_cast<long>(sx.stx_btime.tv_nsec)};
  entry.CreateStamp = StampOf(birth);
  entry.CreateFine = static_cast<uint8_t>((birth.tv_sec % 2) * 100 + birth.tv_nsec / 10000000);
#else
  (void)fd;
  (void)entry;
#endif
}

// The attribute byte: hidden, system and archive as extraction recorded them in the extended
// attribute; read-only as the permission bits are now (the user may have made the file writable
// since); a file whose attributes were never recorded is one to archive, as any new file is.
uint8_t AttributesOf(int fd, const struct stat& st) {
  uint8_t attr = S_ISREG(st.st_mode) ? AttrArchive : 0;
  char text[16] = {};
  const ssize_t length = fgetxattr(fd, AttrByteXattr, text, sizeof text - 1);
  if (length > 0) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 16);
    if (end != text && value <= 0xFF) attr = static_cast<uint8_t>(value & AttrKept & ~AttrReadOnly);
  }
  if ((st.st_mode & 0222) == 0) attr |= AttrReadOnly;
  return attr;
}

const char* KindRefused(mode_t mode) {
  if (S_ISLNK(mode)) return "is a symbolic link; links are refused, not followed";
  if (S_ISFIFO(mode)) return "is a FIFO, not a file";
  if (S_ISSOCK(mode)) return "is a socket, not a file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device, not a file";
  if (!S_ISREG(mode) && !S_ISDIR(mode)) return "is not a file or folder";
  return nullptr;
}

class TSourceReader {
 public:
  TSourceReader(uint64_t byteLimit, TFileId avoid) : byteLimit_(byteLimit), avoid_(avoid) {}

  // Reads the entry name of the folder folderFd (AT_FDCWD for a path), known as path in errors.
  bool Read(int folderFd, const std::string& name, const std::string& path, int depth, TSourceEntry& entry) {
    struct stat seen {};
    if (fstatat(folderFd, name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0) return Fail(path, std::strerror(errno));
    if (const char* refused = KindRefused(seen.st_mode)) return Fail(path, refused);
    if (avoid_.Matches(FileIdOf(seen))) return Fail(path, "is the image itself, which cannot be added to itself");
    if (++entries_ > EntryLimit)
      return Fail(path, "is one entry too many: more than " + std::to_string(EntryLimit) + " files and folders, more than a floppy holds");

    const int flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | (S_ISDIR(seen.st_mode) ? O_DIRECTORY : 0);
    TFd fd = Hold(KeepAwayFromStandardStreams(openat(folderFd, name.c_str(), flags)));
    if (*fd < 0) return Fail(path, errno == ELOOP ? KindRefused(S_IFLNK) : std::strerror(errno));
    struct stat st {};
    if (fstat(*fd, &st) != 0) return Fail(path, std::strerror(errno));
    // What was opened must be what was looked at: a name swapped for a link or a FIFO meanwhile is refused.
    if (!FileIdOf(st).Matches(FileIdOf(seen)) || (st.st_mode & S_IFMT) != (seen.st_mode & S_IFMT))
      return Fail(path, "changed while it was read");

    entry.IsFolder = S_ISDIR(st.st_mode);
    entry.WriteStamp = StampOf(st.st_mtim);
    entry.AccessDate = static_cast<uint16_t>(StampOf(st.st_atim) >> 16);
    entry.Attr = AttributesOf(*fd, st);
    ReadCreation(*fd, entry);
    return entry.IsFolder ? ReadFolder(std::move(fd), path, depth, entry) : ReadFile(*fd, st, path, entry);
  }

  const std::string& Error() const { return error_; }

 private:
  bool Fail(const std::string& path, const std::string& reason) {
    error_ = path + ": " + reason;
    return false;
  }

  bool ReadFile(int fd, const struct stat& st, const std::string& path, TSourceEntry& entry) {
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    if (size >= FileSizeLimit) return Fail(path, "is 2 GiB or more: too large for a floppy image");
    if (size > byteLimit_ - bytesRead_)
      return Fail(path, "does not fit: the files to add hold more than the image's " + std::to_string(byteLimit_) + " bytes of room");
    // One byte more than the size asks: a file that grew meanwhile shows it.
    entry.Data.resize(size + 1);
    size_t have = 0;
    while (have < entry.Data.size()) {
      const ssize_t n = read(fd, entry.Data.data() + have, entry.Data.size() - have);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return Fail(path, std::strerror(errno));
      if (n == 0) break;
      have += static_cast<size_t>(n);
    }
    struct stat after {};
    if (fstat(fd, &after) != 0) return Fail(path, std::strerror(errno));
    if (have != size || after.st_size != st.st_size || after.st_mtim.tv_sec != st.st_mtim.tv_sec ||
        after.st_mtim.tv_nsec != st.st_mtim.tv_nsec)
      return Fail(path, "changed while it was read");
    entry.Data.resize(size);
    bytesRead_ += size;
    return true;
  }

  bool ReadFolder(TFd fd, const std::string& path, int depth, TSourceEntry& entry) {
    if (depth >= DepthLimit)
      return Fail(path, "lies " + std::to_string(DepthLimit) + " folders deep, deeper than a FAT path can reach");
    std::vector<std::string> names;
    {
      const int listFd = KeepAwayFromStandardStreams(fcntl(*fd, F_DUPFD_CLOEXEC, 3));
      if (listFd < 0) return Fail(path, std::strerror(errno));
      std::unique_ptr<DIR, TDirCloser> dir(fdopendir(listFd));
      if (!dir) {
        const int error = errno;
        close(listFd);
        return Fail(path, std::strerror(error));
      }
      errno = 0;
      while (const dirent* d = readdir(dir.get())) {
        const std::string child = d->d_name;
        if (child != "." && child != "..") names.push_back(child);
        if (names.size() > EntryLimit)
          return Fail(path, "holds more than " + std::to_string(EntryLimit) + " files and folders, more than a floppy holds");
        errno = 0;
      }
      if (errno != 0) return Fail(path, std::strerror(errno));
    }
    // Sorted: the same folder gives the same image whatever order the file system lists it in.
    std::sort(names.begin(), names.end());
    entry.Children.resize(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
      entry.Children[i].Name = names[i];
      if (!Read(*fd, names[i], path + "/" + names[i], depth + 1, entry.Children[i])) return false;
    }
    return true;
  }

  uint64_t byteLimit_;
  TFileId avoid_;
  uint64_t bytesRead_ = 0;
  size_t entries_ = 0;
  std::string error_;
};

}  // namespace

bool ReadSource(const std::string& path, uint64_t byteLimit, const std::string& avoid, TSourceEntry& entry,
                std::string& error) {
  entry = TSourceEntry{};
  entry.Name = LastPart(path);
  TSourceReader reader(byteLimit, avoid.empty() ? TFileId{} : FileIdOf(avoid));
  // A trailing "/" would make the system follow a link named by the path: the name is looked at as it is.
  std::string named = path;
  while (named.size() > 1 && named.back() == '/') named.pop_back();
  if (reader.Read(AT_FDCWD, named, path, 0, entry)) return true;
  error = reader.Error();
  entry = TSourceEntry{};
  return false;
}

}  // namespace dravik
