// The walk of an extraction that is the same on every system: the total checked against the free
// space, each node's name, the files never replaced and every node passed over, with the reason.
#pragma once

#include <cerrno>
#include <optional>
#include <string>

#include "fat/DirTreeNode.h"
#include "fat/ExtractPlan.h"
#include "fat/ExtractReport.h"
#include "platform/FileHandle.h"
#include "platform/SameFile.h"

namespace dravik {

class TFloppyImg;

// The calls of one system that an extraction makes, each relative to the folder it is writing
// into (the current one, at first the chosen folder). Errors are errno values.
class TExtractTarget {
 public:
  virtual ~TExtractTarget() = default;
  // What the name in the current folder is, its link itself when it is one; unknown when nothing.
  virtual TFileId Existing(const std::string& name) = 0;
  // A new file of that name in the current folder, a file or link of that name removed first;
  // FailedHandle, with error, when it cannot be created.
  virtual THandle NewFile(const std::string& name, int& error) = 0;
  // A new file of that name when nothing in the current folder has it: one call where most names
  // are new. FailedHandle, with error EEXIST, when something has it (the walk then judges what
  // it is and asks NewFile); a target that cannot tell that cheaply says EEXIST every time.
  virtual THandle NewFileIfAbsent(const std::string& name, int& error) {
    (void)name;
    error = EEXIST;
    return FailedHandle;
  }
  // What a file that NewFile made is, for telling it again under another name.
  virtual TFileId FileId(THandle file) { return FileIdOf(file); }
  // Gives the file written its node's times and attributes, and closes it.
  virtual void FinishFile(THandle file, const std::string& name, const TDirTreeNode& node) = 0;
  // Closes a file that NewFile made and could not be written whole, and removes it: a part of a
  // file, with the times of the whole, would pass for the file.
  virtual void DiscardFile(THandle file, const std::string& name) = 0;
  // Opens the folder of that name in the current one, created when missing, never through a
  // link, and makes it the current one; false, with error, when it cannot.
  virtual bool EnterFolder(const std::string& name, int& error) = 0;
  // The current folder; unknown, with error, when it can no longer be reached as the folder entered.
  virtual TFileId CurrentFolder(int& error) = 0;
  // Gives the current folder its node's times and attributes; its parent becomes the current one.
  virtual void LeaveFolder(const TDirTreeNode& folder) = 0;
};

// Sets the report's total for extracting node and, when the free space is known, whether it fits
// (a damaged image can ask for far more than it holds); false when nothing may be written.
bool ExtractFits(const TFloppyImg& image, const TDirTreeNode& node, std::optional<uint64_t> freeBytes,
                 TExtractReport& report, const TFilePieces& pieces = ForEachFilePiece);

// Writes node (the root: its contents) into the target's current folder through its names on
// this system. The image being read, the file it was converted from and whatever this extraction
// has already written (two names that the file system takes for one) are never replaced; what is
// not written is recorded in report.PassedOver.
void ExtractInto(const TFloppyImg& image, const TDirTreeNode& node, TExtractTarget& target, TExtractReport& report,
                 const TFilePieces& pieces = ForEachFilePiece);

// ExtractTree's work on this system: node into folder (created when missing), the free space
// checked first, each file's bytes from pieces, into report. ExtractTree gives the tree's chains;
// the recovery of deleted files gives its own pieces and a tree of its own.
void ExtractToFolder(const TFloppyImg& image, const TDirTreeNode* node, const std::string& folder,
                     const TFilePieces& pieces, TExtractReport& report);

}  // namespace dravik
