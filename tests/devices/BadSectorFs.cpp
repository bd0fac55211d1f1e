// A FUSE file system of one file, disk.img, served from a backing image, with sectors that fail:
// behind a direct-I/O loop device (or opened itself) it is a disk with bad sectors.
// Usage: bad-sector-fs BACKING MOUNTPOINT [SECTOR[:KIND]...], the kinds being
//   (none)   every read and write touching it fails with EIO
//   flaky=K  reads touching it fail with EIO until the K-th, which and all after it succeed
//   dead     every read and write touching it fails with ENXIO, as a drive that stopped answering
//   drop     writes to it succeed but leave the sector as it was
//   slow     reads touching it take a fifth of a second, as a drive retrying
#define FUSE_USE_VERSION 31
#include <fcntl.h>
#include <fuse.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr const char* FileName = "/disk.img";
constexpr uint64_t SectorBytes = 512;
int backing = -1;
off_t backingSize = 0;

struct TSectorFault {
  enum { Bad, Flaky, Dead, Drop, Slow } kind = Bad;
  unsigned readsNeeded = 0;  // flaky: the read that first succeeds
  unsigned reads = 0;        // flaky: reads that touched it so far
};
std::map<uint64_t, TSectorFault> faults;

// The errno of a transfer over [offset, offset + size), or 0. Every flaky sector the read touches
// counts the read as one of its tries.
int Fault(off_t offset, size_t size, bool isRead) {
  if (size == 0) return 0;
  const uint64_t first = static_cast<uint64_t>(offset) / SectorBytes;
  const uint64_t last = (static_cast<uint64_t>(offset) + size - 1) / SectorBytes;
  int error = 0;
  for (auto it = faults.lower_bound(first); it != faults.end() && it->first <= last; ++it) {
    TSectorFault& f = it->second;
    if (f.kind == TSectorFault::Dead) return ENXIO;
    if (f.kind == TSectorFault::Bad) error = EIO;
    if (f.kind == TSectorFault::Flaky && isRead && ++f.reads < f.readsNeeded) error = EIO;
    if (f.kind == TSectorFault::Slow && isRead) usleep(200000);
  }
  return error;
}

bool ParseFault(const char* text) {
  char* end = nullptr;
  const uint64_t sector = std::strtoull(text, &end, 10);
  if (end == text) return false;
  TSectorFault f;
  if (std::strncmp(end, ":flaky=", 7) == 0) {
    f.kind = TSectorFault::Flaky;
    f.readsNeeded = static_cast<unsigned>(std::strtoul(end + 7, nullptr, 10));
  } else if (std::strcmp(end, ":dead") == 0) {
    f.kind = TSectorFault::Dead;
  } else if (std::strcmp(end, ":drop") == 0) {
    f.kind = TSectorFault::Drop;
  } else if (std::strcmp(end, ":slow") == 0) {
    f.kind = TSectorFault::Slow;
  } else if (*end != '\0') {
    return false;
  }
  faults[sector] = f;
  return true;
}

int GetAttr(const char* path, struct stat* st, struct fuse_file_info*) {
  std::memset(st, 0, sizeof *st);
  if (std::strcmp(path, "/") == 0) {
    st->st_mode = S_IFDIR | 0755;
    st->st_nlink = 2;
    return 0;
  }
  if (std::strcmp(path, FileName) != 0) return -ENOENT;
  st->st_mode = S_IFREG | 0644;
  st->st_nlink = 1;
  st->st_size = backingSize;
  return 0;
}

int ReadDir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, struct fuse_file_info*,
            enum fuse_readdir_flags) {
  if (std::strcmp(path, "/") != 0) return -ENOENT;
  fill(buffer, ".", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  fill(buffer, "..", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  fill(buffer, FileName + 1, nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  return 0;
}

int Open(const char* path, struct fuse_file_info* fi) {
  if (std::strcmp(path, FileName) != 0) return -ENOENT;
  fi->direct_io = 1;  // no page cache here either: errors stay per sector
  return 0;
}

int Read(const char*, char* buffer, size_t size, off_t offset, struct fuse_file_info*) {
  if (int error = Fault(offset, size, true)) return -error;
  const ssize_t got = pread(backing, buffer, size, offset);
  return got < 0 ? -errno : static_cast<int>(got);
}

int Write(const char*, const char* buffer, size_t size, off_t offset, struct fuse_file_info*) {
  if (int error = Fault(offset, size, false)) return -error;
  // Dropped sectors keep their old bytes: the run is written around them.
  size_t done = 0;
  while (done < size) {
    const uint64_t sector = (static_cast<uint64_t>(offset) + done) / SectorBytes;
    size_t piece = std::min<size_t>(size - done, (sector + 1) * SectorBytes - static_cast<uint64_t>(offset) - done);
    auto it = faults.find(sector);
    if (it == faults.end() || it->second.kind != TSectorFault::Drop) {
      const ssize_t put = pwrite(backing, buffer + done, piece, offset + static_cast<off_t>(done));
      if (put < 0) return -errno;
      piece = static_cast<size_t>(put);
    }
    done += piece;
  }
  return static_cast<int>(size);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bad-sector-fs BACKING MOUNTPOINT [SECTOR[:KIND]...]\n");
    return 2;
  }
  backing = open(argv[1], O_RDWR | O_CLOEXEC);
  if (backing < 0) {
    std::perror(argv[1]);
    return 1;
  }
  backingSize = lseek(backing, 0, SEEK_END);
  for (int i = 3; i < argc; ++i) {
    if (!ParseFault(argv[i])) {
      std::fprintf(stderr, "bad-sector-fs: %s: not SECTOR[:flaky=K|:dead|:drop|:slow]\n", argv[i]);
      return 2;
    }
  }

  struct fuse_operations operations {};
  operations.getattr = GetAttr;
  operations.readdir = ReadDir;
  operations.open = Open;
  operations.read = Read;
  operations.write = Write;
  std::vector<char*> args = {argv[0], const_cast<char*>("-f"), const_cast<char*>("-s"), argv[2]};
  return fuse_main(static_cast<int>(args.size()), args.data(), &operations, nullptr);
}
