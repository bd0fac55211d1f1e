// What the image fuzz targets share: the input as an image file kept in memory, a working folder
// on a memory file system, and one run of the session as the command-line program makes it.
#include "FuzzSupport.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/statfs.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string_view>

#include "MemoryTarget.h"
#include "catalog/DeletedEntries.h"
#include "catalog/Recovery.h"
#include "cli/JsonReport.h"
#include "platform/GbkText.h"
#include "session/FloppyImg.h"

namespace dravik::fuzz {

namespace {
namespace fs = std::filesystem;

bool OnMemoryFileSystem(const char* path) {
  struct statfs st {};
  return statfs(path, &st) == 0 && st.f_type == TMPFS_MAGIC;
}

constexpr const char* ScratchPrefix = "dravik-fuzz-";

// libFuzzer ends a run without the process's exit handlers, so each run clears away the scratch
// folders of runs whose process is gone.
void RemoveAbandonedScratch(const fs::path& base) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(base, ec)) {
    const std::string name = entry.path().filename();
    if (!name.starts_with(ScratchPrefix)) continue;
    const std::string pid = name.substr(std::char_traits<char>::length(ScratchPrefix));
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    if (kill(static_cast<pid_t>(std::stol(pid)), 0) != 0 && errno == ESRCH) fs::remove_all(entry.path(), ec);
  }
}

// The scratch folder of this process, on a tmpfs: the working folder (TMPDIR) and the extraction
// target live there, so that converted and extracted files never reach a disk. Made once.
// Never destroyed, so that it is still there when the exit handler removes the folder.
const fs::path& Scratch() {
  static const fs::path* const scratch = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp";
    if (!OnMemoryFileSystem(base.c_str()) && OnMemoryFileSystem("/dev/shm") && access("/dev/shm", W_OK) == 0)
      base = "/dev/shm";
    RemoveAbandonedScratch(base);
    const fs::path folder = fs::path(base) / (ScratchPrefix + std::to_string(getpid()));
    std::error_code ec;
    fs::remove_all(folder, ec);
    if (!fs::create_directory(folder, ec)) throw std::runtime_error("cannot make a scratch folder in " + base);
    fs::permissions(folder, fs::perms::owner_all, ec);
    setenv("TMPDIR", folder.c_str(), 1);
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(Scratch(), ignored);
    });
    return new fs::path(folder);
  }();
  return *scratch;
}

// An in-memory file made once and kept for the whole run.
int MakeMemoryFile(const char* name) {
  const int made = memfd_create(name, MFD_CLOEXEC);
  if (made < 0) throw std::runtime_error("memfd_create failed");
  return made;
}

// The in-memory file behind MemoryImage, refilled for every input.
int MemoryFile() {
  static const int fd = MakeMemoryFile("dravik-fuzz-image");
  return fd;
}

// Where extractions into memory write every file's contents.
int ContentSink() {
  static const int fd = MakeMemoryFile("dravik-fuzz-extracted");
  return fd;
}

std::string Fill(const uint8_t* data, size_t size, size_t fileSize) {
  const int fd = MemoryFile();
  const size_t bytes = std::min(size, fileSize);
  if (ftruncate(fd, static_cast<off_t>(bytes)) != 0 || pwrite(fd, data, bytes, 0) != static_cast<ssize_t>(bytes) ||
      ftruncate(fd, static_cast<off_t>(fileSize)) != 0)
    throw std::runtime_error("cannot fill the in-memory image");
  return "/proc/self/fd/" + std::to_string(fd);
}

// Removes everything in the folder fd, by the types that the folder itself gives: no status call
// per entry. A folder left read-only by the extraction is opened up first.
void RemoveContents(int folder) {
  DIR* listing = fdopendir(dup(folder));
  if (listing == nullptr) return;
  std::vector<std::pair<std::string, bool>> entries;  // name, is a folder
  while (const dirent* entry = readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") entries.emplace_back(name, entry->d_type == DT_DIR);
  }
  closedir(listing);
  for (const auto& [name, isFolder] : entries) {
    if (!isFolder) {
      unlinkat(folder, name.c_str(), 0);
      continue;
    }
    const int below = openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (below >= 0) {
      fchmod(below, 0700);
      RemoveContents(below);
      close(below);
    }
    unlinkat(folder, name.c_str(), AT_REMOVEDIR);
  }
}

// Emptied before each extraction into a real folder.
std::string FreshFolder() {
  const fs::path folder = Scratch() / "extracted";
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    RemoveContents(fd);
    close(fd);
  }
  return folder;
}

// What the walk writes can never exceed the total that the free-space check was given.
void CheckTotal(const TExtractReport& report) {
  if (report.WrittenBytes <= report.TotalBytes) return;
  std::fprintf(stderr, "extraction wrote %llu bytes, more than its total of %llu\n",
               static_cast<unsigned long long>(report.WrittenBytes),
               static_cast<unsigned long long>(report.TotalBytes));
  std::abort();
}

// The whole image file mapped for reading. Read into a buffer of its own, as the command-line
// program does, it cost more than the rest of a run: every input faulted in, cleared and freed
// megabytes of the sanitizers' allocator, while the deleted entries are found in a few folders.
// Mapped, only the pages that are read are touched; the bytes are the same.
class TMappedImage {
 public:
  explicit TMappedImage(THandle file) {
    const int64_t size = HandleSize(file);
    if (size <= 0) return;
    void* mapped = mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_SHARED, file, 0);
    if (mapped == MAP_FAILED) return;
    bytes_ = static_cast<const uint8_t*>(mapped);
    size_ = static_cast<size_t>(size);
  }
  ~TMappedImage() {
    if (bytes_ != nullptr) munmap(const_cast<uint8_t*>(bytes_), size_);
  }
  TMappedImage(const TMappedImage&) = delete;
  TMappedImage& operator=(const TMappedImage&) = delete;

  const uint8_t* Bytes() const { return bytes_; }
  size_t Size() const { return size_; }

 private:
  const uint8_t* bytes_ = nullptr;
  size_t size_ = 0;
};

void ExtractIntoMemory(const TFloppyImg& image) {
  TExtractReport report;
  ExtractFits(image, *image.Root, std::nullopt, report);
  TMemoryTarget target(ContentSink());
  ExtractInto(image, *image.Root, target, report);
  CheckTotal(report);
}
}  // namespace

std::string MemoryImage(const uint8_t* data, size_t size) { return Fill(data, size, size); }

std::string MemoryRawImage(const uint8_t* data, size_t size) {
  constexpr size_t MaxSectors = 5760;
  const size_t asked = size >= 21 ? (data[19] | data[20] << 8) : 0;
  const size_t sectors = std::clamp<size_t>(std::max((size + 511) / 512, asked), 1, MaxSectors);
  const std::string path = Fill(data, size, sectors * 512);
  const uint8_t fields[] = {0x00, 0x02, static_cast<uint8_t>(sectors), static_cast<uint8_t>(sectors >> 8)};
  if (pwrite(MemoryFile(), fields, 2, 11) != 2 || pwrite(MemoryFile(), fields + 2, 2, 19) != 2)
    throw std::runtime_error("cannot fill the in-memory image");
  return path;
}

TExtraction ExtractionFor(const uint8_t* data, size_t size) {
#ifdef DRAVIK_FUZZ_REPLAY
  (void)data, (void)size;
  return TExtraction::Both;
#else
  // run-all.sh runs the seeds once through both before fuzzing.
  static const bool both = [] {
    const char* asked = std::getenv("DRAVIK_FUZZ_EXTRACTION");
    return asked != nullptr && std::string_view(asked) == "both";
  }();
  if (both) return TExtraction::Both;
  const size_t digest = std::hash<std::string_view>{}({reinterpret_cast<const char*>(data), size});
  return digest % RealFolderShare == 0 ? TExtraction::Folder : TExtraction::Memory;
#endif
}

void UseScratchFolder() { Scratch(); }

void RunSession(const std::string& path, TExtraction extraction) {
  Scratch();  // the working folder must be on the tmpfs before the session makes it
  TFloppyImg image;
  // The runs through a real folder do the whole of what the command-line program does: every line
  // converted as it prints it, the JSON of `list` and `info` (which would cost most of the run for
  // every input, as the library it is built with is all inline), the extraction.
  const bool whole = extraction != TExtraction::Memory;
  image.TestInfo = [whole](TFloppyImg*, const std::string& line) {
    if (whole) GbkToUtf8(line);
  };
  if (image.LoadImage(path) == LoadNothing) return;
  image.ListTree(image.Root.get());
  if (extraction != TExtraction::Folder) ExtractIntoMemory(image);
  if (whole) {
    TreeJson(image.Root.get()).dump();
    BootJson(image.Boot).dump();
    image.ExtractTree(image.Root.get(), FreshFolder());
    CheckTotal(image.LastExtract);
  }
  // The deleted entries as `list --deleted` finds them, and their recovery as `recover` writes it.
  const TMappedImage bytes(image.ImageHandle);
  const TDeletedTree deleted = FindDeletedEntries(image, bytes.Bytes(), bytes.Size());
  if (whole) {
    TExtractReport recovered;
    RecoverInto(image, PlanRecovery(deleted, {}), FreshFolder(), false, recovered);
    CheckTotal(recovered);
  }
}

}  // namespace dravik::fuzz
