// An image file changed all or nothing: read whole and checked, changed in memory, then written as
// a new file beside it that takes its place in one rename, with its mode kept.
#include "author/ImageChange.h"

#include <cstring>

#include "platform/FileReplace.h"
#include "platform/ImageFileAccess.h"
#include "platform/PathInfo.h"
#include "rescue/Mapfile.h"
#include "session/FloppyImg.h"

namespace dravik {

namespace {
// The largest 3.5-inch disk: a file beyond it that is not a raw image is no floppy image at all.
constexpr int64_t LargestFloppyBytes = 2949120;
// 4084 clusters of 64 KiB with FATs and root: no FAT12 volume is larger.
constexpr int64_t LargestFat12Bytes = int64_t{4085} * 128 * SectorBytes + 16 * 1024 * 1024;

std::string Failure(const std::string& path, const std::string& reason) { return path + ": " + reason; }
std::string Failure(const std::string& path, int error) { return Failure(path, std::strerror(error)); }

// Why no new file could be made beside path: most often its folder does not let the user write.
std::string NoNewFile(const std::string& path, int error) {
  // These errors mean permission or a read-only file system, so the folder is named as the cause;
  // any other error is reported as it is.
  if (error == EACCES || error == EPERM || error == EROFS)
    return Failure(path, "its folder cannot be written to (" + std::string(std::strerror(error)) + ")");
  return Failure(path, "no new file can be made beside it: " + std::string(std::strerror(error)));
}

constexpr const char* ReadOnlyReason = "is read-only (its write permission is off)";

// Closes the handle when it goes.
struct THandleCloser {
  THandle handle;
  ~THandleCloser() { CloseHandle(handle); }
};

// Why the path cannot be the image of a change, told from what it names; empty when it is a file.
std::string RefusedKind(const std::string& path) {
  switch (PathKindOf(path)) {
    case TPathKind::Missing:
      return Failure(path, "no such file");
    case TPathKind::SymbolicLink:
      return Failure(path, "is a symbolic link: an image is never changed through one; give its own path");
    case TPathKind::Folder:
      return Failure(path, "is a folder");
    case TPathKind::Other:
      return Failure(path, "is not a regular file (a FIFO, device or socket)");
    case TPathKind::RegularFile:
    // Unknown is let through, and opening the file decides.
    case TPathKind::Unknown:
      break;
  }
  return {};
}

THandle OpenOwnImage(const std::string& path, std::string& failure) {
  int error = 0;
  const THandle file = OpenOwnForUpdate(path, &error);
  // Only a handle above 0 counts as opened; on failure the errno picks the reason.
  if (file > 0) return file;
  if (error == ELOOP)
    failure = Failure(path, "is a symbolic link: an image is never changed through one; give its own path");
  else if (error == EPERM)
    failure =
        Failure(path, "is not a file of yours alone (another user's, or one with other names through hard links)");
  else
    failure = Failure(path, error);
  return FailedHandle;
}

std::string CheckFormat(const std::string& path, THandle file) {
  TFloppyImg session;
  // A raw image is accepted at once; the tests below only choose the message for one that is not.
  if (session.IsRawImage(file)) return {};
  if (HandleSize(file) > LargestFloppyBytes)
    return Failure(path, "is not a raw floppy image: larger than any floppy, and its boot sector does not describe it");
  // Track and header images are known formats, but only a raw image is changed, so the user is
  // told how to convert it.
  if (session.IsTrackImage(file) || session.IsHeaderImage(file))
    return Failure(path, "is not a raw image: save it as a raw image first (dravik-cli save IMAGE OUT)");
  return Failure(path, "is not a raw floppy image: its size is not the one its boot sector gives");
}

std::string CheckMap(const std::string& path, const TVolume& volume) {
  const std::string map = MapPathFor(path);
  // No map beside the image means nothing is known of unread sectors, and the image is accepted.
  if (!PathExists(map)) return {};
  SectorStates states;
  std::string error;
  if (!ReadMapfile(map, static_cast<uint32_t>(volume.Bytes.size() / SectorBytes), states, error))
    return Failure(path, "its map cannot be read (" + error + ")");
  size_t notGood = 0;
  size_t first = 0;
  for (size_t i = 0; i < states.size(); ++i)
    if (states[i] != SectorState::Good && notGood++ == 0) first = i;
  if (notGood == 0) return {};
  return Failure(path, "its map " + map + " has " + std::to_string(notGood) +
                           " sectors not read good (the first: sector " + std::to_string(first) +
                           "): the image holds zeros there");
}
// Writes bytes as a new file that takes the place of original (open under path) with its mode.
// With loaded, path must still name that file when the new one takes its place.
std::string WriteInPlaceOf(const std::string& path, THandle& original, const std::vector<uint8_t>& bytes,
                           const TFileId* loaded) {
  std::string tempPath;
  int error = 0;
  // The new file is made for the owner only; KeepModeAndFlush below gives it the original's mode
  // and flushes it before it can take the original's place.
  const THandle fresh = CreateBeside(path, tempPath, error, TNewFileAccess::OwnerOnly);
  if (fresh == FailedHandle) return NoNewFile(path, error);
  if (WriteAt(fresh, 0, bytes.data(), bytes.size()) != bytes.size()) {
    // A short write may leave errno 0, and then EIO is reported.
    error = errno != 0 ? errno : EIO;
    DiscardNew(fresh, tempPath);
    return Failure(path, "cannot write the changed image: " + std::string(std::strerror(error)) +
                             "; the image is unchanged");
  }
  if (!KeepModeAndFlush(original, fresh, error)) {
    DiscardNew(fresh, tempPath);
    return Failure(path, "cannot write the changed image: " + std::string(std::strerror(error)) +
                             "; the image is unchanged");
  }
  // Windows replaces no file that is held open.
  CloseHandle(original);
  if (loaded != nullptr) {
    // The file id taken at load is compared with what path names now: another file means it was
    // replaced, and the same file in another version means it was written meanwhile; either way
    // the new file is discarded and the image is left as it was.
    const TFileId now = FileIdOf(path);
    const char* meanwhile = !now.Matches(*loaded)      ? "was replaced by another file while it was changed"
                            : !now.SameVersion(*loaded) ? "was written by another program while it was changed"
                                                        : nullptr;
    if (meanwhile != nullptr) {
      DiscardNew(fresh, tempPath);
      return Failure(path, std::string(meanwhile) + "; the change is not made");
    }
  }
  // The new file takes path's place in one step; a failure here reports the error.
  if (!ReplaceWithNew(fresh, tempPath, path, error)) return Failure(path, error);
  return {};
}
}  // namespace

std::string LoadImageForChange(const std::string& path, bool force, TVolume& volume, TFileId& loaded) {
  // The kind is checked before opening so that a link, folder or special file gets its own
  // message.
  if (std::string refused = RefusedKind(path); !refused.empty()) return refused;
  std::string failure;
  THandleCloser file{OpenOwnImage(path, failure)};
  if (file.handle <= 0) return failure;
  // A write-protected image is refused before it is read.
  if (IsWriteProtected(file.handle)) return Failure(path, ReadOnlyReason);
  // The id is taken from the open handle, so it names the file that is read; CommitImageChange
  // compares against it.
  loaded = FileIdOf(file.handle);
  if (std::string refused = CheckFormat(path, file.handle); !refused.empty()) return refused;
  const int64_t size = HandleSize(file.handle);
  // A negative size means it could not be told; both cases are refused before the whole file is
  // read into memory.
  if (size < 0 || size > LargestFat12Bytes) return Failure(path, "too large for a FAT12 volume");
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (ReadAt(file.handle, 0, bytes.data(), bytes.size()) != bytes.size())
    return Failure(path, "could not be read whole");
  if (std::string error = OpenVolume(std::move(bytes), volume); !error.empty())
    return Failure(path, "not a FAT12 volume that can be changed: " + error);
  // Force skips only the damage and map checks; the format and volume checks above still apply.
  if (force) return {};
  if (std::string damage = FindVolumeDamage(volume); !damage.empty()) return Failure(path, "damaged: " + damage);
  return CheckMap(path, volume);
}

std::string CommitImageChange(const std::string& path, const TVolume& volume, const TFileId& loaded) {
  // The path is checked and opened again at commit because it may name something else by now.
  if (std::string refused = RefusedKind(path); !refused.empty()) return refused;
  std::string failure;
  THandleCloser original{OpenOwnImage(path, failure)};
  if (original.handle <= 0) return failure;
  return WriteInPlaceOf(path, original.handle, volume.Bytes, &loaded);
}

std::string CreateImageFile(const std::string& path, const std::vector<uint8_t>& bytes, bool force) {
  const TPathKind kind = PathKindOf(path);
  if (kind == TPathKind::SymbolicLink)
    return Failure(path, "is a symbolic link: a new image is never written through one");
  if (kind == TPathKind::Folder) return Failure(path, "is a folder");
  if (kind == TPathKind::Other) return Failure(path, "is not a regular file (a FIFO, device or socket)");
  const bool exists = kind != TPathKind::Missing;
  // An existing file is replaced only with force, and even then not when it is read-only.
  if (exists && !force) return Failure(path, "already exists (force replaces it)");
  if (exists) {
    std::string failure;
    THandleCloser original{OpenOwnImage(path, failure)};
    if (original.handle <= 0) return failure;
    if (IsWriteProtected(original.handle)) return Failure(path, ReadOnlyReason);
    // No loaded id: the existing file is replaced without checking whether it changed meanwhile.
    return WriteInPlaceOf(path, original.handle, bytes, nullptr);
  }
  std::string tempPath;
  int error = 0;
  // Usual access, because there is no original whose mode must be kept.
  const THandle fresh = CreateBeside(path, tempPath, error, TNewFileAccess::Usual);
  if (fresh == FailedHandle) return NoNewFile(path, error);
  if (WriteAt(fresh, 0, bytes.data(), bytes.size()) != bytes.size()) {
    error = errno != 0 ? errno : EIO;
    DiscardNew(fresh, tempPath);
    return Failure(path, error);
  }
  // The data is flushed before the file is placed at path; a flush failure discards it and leaves
  // path missing.
  if (!FlushToMedium(fresh, error)) {
    DiscardNew(fresh, tempPath);
    return Failure(path, error);
  }
  if (!PlaceNew(fresh, tempPath, path, error)) return Failure(path, error);
  return {};
}

}  // namespace dravik
