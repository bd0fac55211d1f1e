// What an extraction did, for its host to show: the total it was to write, the free space it
// found, what it wrote, and every node it passed over with the reason.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dravik {

enum class TPassOverReason {
  UnsafeName,     // empty, a dot name or holding a separator: it would reach outside its folder
  ImageFile,      // the name reaches the image being read (or the file it was converted from)
  CreateFailed,   // the file or folder could not be created or opened (Error says why)
  WriteFailed,    // not all of the file's bytes could be written: the part written is removed again
  FolderLost,     // its folder could not be opened again as the same folder
  NameTaken,      // its name reaches what this extraction already wrote (names differing in case only)
};

struct TPassedOver {
  std::string Path;  // GBK, the names from below the root joined by "\" as the listing shows them
  TPassOverReason Reason = TPassOverReason::UnsafeName;
  int Error = 0;         // errno where the system gave one
  uint32_t Below = 0;    // files and folders below a folder node, not written either
};

struct TExtractReport {
  uint64_t TotalBytes = 0;  // what the cluster chains give, computed before anything is written
  uint64_t FreeBytes = 0;   // free space of the chosen folder's file system for this user
  uint64_t WrittenBytes = 0;  // of the files extracted whole
  uint32_t Files = 0;       // files extracted whole, folders created
  uint32_t Folders = 0;
  int FolderError = 0;      // errno when the chosen folder cannot be created, opened or written into
  bool NoSpace = false;     // TotalBytes exceeded FreeBytes: nothing was written
  std::vector<TPassedOver> PassedOver;

  bool Complete() const { return FolderError == 0 && !NoSpace && PassedOver.empty(); }
};

}  // namespace dravik
