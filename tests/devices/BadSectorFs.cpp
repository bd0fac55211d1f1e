// A FUSE file system of one file, disk.img, served from a backing image, whose reads and writes
// fail with EIO on chosen sectors: behind a direct-I/O loop device it is a disk with bad sectors.
// Usage: bad-sector-fs BACKING MOUNTPOINT [SECTOR...]
#define FUSE_USE_VERSION 31
#include <fcntl.h>
#include <fuse.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr const char* FileName = "/disk.img";
int backing = -1;
off_t backingSize = 0;
std::set<uint64_t> badSectors;

bool TouchesBadSector(off_t offset, size_t size) {
  if (size == 0) return false;
  for (uint64_t s = static_cast<uint64_t>(offset) / 512; s <= (static_cast<uint64_t>(offset) + size - 1) / 512; ++s)
    if (badSectors.count(s)) return true;
  return false;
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
  if (TouchesBadSector(offset, size)) return -EIO;
  const ssize_t got = pread(backing, buffer, size, offset);
  return got < 0 ? -errno : static_cast<int>(got);
}

int Write(const char*, const char* buffer, size_t size, off_t offset, struct fuse_file_info*) {
  if (TouchesBadSector(offset, size)) return -EIO;
  const ssize_t put = pwrite(backing, buffer, size, offset);
  return put < 0 ? -errno : static_cast<int>(put);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bad-sector-fs BACKING MOUNTPOINT [SECTOR...]\n");
    return 2;
  }
  backing = open(argv[1], O_RDWR | O_CLOEXEC);
  if (backing < 0) {
    std::perror(argv[1]);
    return 1;
  }
  backingSize = lseek(backing, 0, SEEK_END);
  for (int i = 3; i < argc; ++i) badSectors.insert(std::strtoull(argv[i], nullptr, 10));

  struct fuse_operations operations {};
  operations.getattr = GetAttr;
  operations.readdir = ReadDir;
  operations.open = Open;
  operations.read = Read;
  operations.write = Write;
  std::vector<char*> args = {argv[0], const_cast<char*>("-f"), const_cast<char*>("-s"), argv[2]};
  return fuse_main(static_cast<int>(args.size()), args.data(), &operations, nullptr);
}
