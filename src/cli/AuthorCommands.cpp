// The commands of dravik-cli that build and change images: new, add, mkdir, delete, rename, move,
// attrib and label, each a whole change of the image file or none, with a line for each change.
#include "cli/AuthorCommands.h"

#include <algorithm>
#include <cctype>
#include <functional>

#include "author/BlankImage.h"
#include "author/DiskFormats.h"
#include "author/ImageChange.h"
#include "author/ShortNames.h"
#include "author/Volume.h"
#include "author/VolumeEdit.h"
#include "cli/ImageLoad.h"
#include "fat/DirEntry.h"
#include "fat/DirTreeNode.h"
#include "fat/VolumeLabel.h"
#include "platform/DosStamp.h"
#include "platform/GbkText.h"
#include "platform/ImageLock.h"
#include "platform/SourceFiles.h"

namespace dravik {

namespace {

constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// A path inside the image as the lines show it: "\" between parts, from the root.
std::string ShownPath(const std::string& path) {
  std::string shown;
  for (char c : path) {
    const char part = IsSeparator(c) ? '\\' : c;
    if (part == '\\' && !shown.empty() && shown.back() == '\\') continue;
    shown += part;
  }
  if (shown.empty() || shown[0] != '\\') shown.insert(shown.begin(), '\\');
  if (shown.size() > 1 && shown.back() == '\\') shown.pop_back();
  return shown;
}

std::string Joined(const std::string& folder, const std::string& name) {
  const std::string shown = ShownPath(folder);
  return shown == "\\" ? "\\" + name : shown + "\\" + name;
}

// The folder part of a path inside the image ("" for the root) and its last part.
void SplitPath(const std::string& path, std::string& folder, std::string& name) {
  const std::string shown = ShownPath(path);
  const size_t last = shown.rfind('\\');
  folder = shown.substr(0, last);
  name = shown.substr(last + 1);
}

bool SameIgnoringAsciiCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}


std::string Count(uint64_t n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

struct TTreeSize {
  uint64_t files = 0;
  uint64_t folders = 0;
  uint64_t bytes = 0;
};

void Measure(const TSourceEntry& entry, TTreeSize& size) {
  // An explicit stack: a deep tree is no deeper for the program's own stack.
  std::vector<const TSourceEntry*> pending{&entry};
  while (!pending.empty()) {
    const TSourceEntry* e = pending.back();
    pending.pop_back();
    if (e->IsFolder) ++size.folders; else ++size.files;
    size.bytes += e->Data.size();
    for (const TSourceEntry& child : e->Children) pending.push_back(&child);
  }
}

std::string AddedLine(const std::string& folder, const TSourceEntry& entry) {
  const std::string where = "added " + Joined(folder, KeptName(entry.Name));
  if (!entry.IsFolder) return where + " (" + Count(entry.Data.size(), "byte", "bytes") + ")";
  TTreeSize size;
  Measure(entry, size);
  return where + " (a folder: " + Count(size.files, "file", "files") + ", " +
         Count(size.folders - 1, "folder", "folders") + " in it, " + Count(size.bytes, "byte", "bytes") + ")";
}

// A change of an image: read whole under the image's lock, edited in memory by the command, then
// put in the image's place; the lines of the change are printed once it is in place.
int ChangeImage(const TCliOutput& out, const std::string& image, bool force,
                const std::function<std::string(TVolume&, std::vector<std::string>&)>& edit) {
  TImageLock lock(image);
  TVolume volume;
  TFileId loaded;
  // The errors of reading and writing the image name it already.
  if (std::string error = LoadImageForChange(image, force, volume, loaded); !error.empty()) {
    TCliOutput::Error(error);
    return ExitFailed;
  }
  std::vector<std::string> lines;
  if (std::string error = edit(volume, lines); !error.empty()) {
    TCliOutput::Error(image, error + "; the image is unchanged");
    return ExitFailed;
  }
  if (std::string error = CommitImageChange(image, volume, loaded); !error.empty()) {
    TCliOutput::Error(error);
    return ExitFailed;
  }
  for (const std::string& line : lines) out.Utf8Line(line);
  return ExitOk;
}

// The volume label that the root holds (what DOS and Windows show), else the boot sector's.
std::string LabelOf(const TVolume& volume) {
  const size_t rootEnd = std::min<size_t>(volume.Bytes.size(), volume.RootOffset + size_t{volume.Boot.RootEntries} * DirEntrySize);
  const size_t rootBytes = rootEnd > volume.RootOffset ? rootEnd - volume.RootOffset : 0;
  return VolumeLabelOf(volume.Boot, volume.Bytes.data() + volume.RootOffset, rootBytes);
}

}  // namespace

bool CheckAttributeChanges(const std::vector<std::string>& changes, std::string& wrong) {
  for (const std::string& change : changes) {
    if (change.size() != 2 || (change[0] != '+' && change[0] != '-') ||
        std::string("RHSArhsa").find(change[1]) == std::string::npos) {
      wrong = change;
      return false;
    }
  }
  return true;
}

int CommandNew(const TCliOutput& out, const TAuthorOptions& options) {
  const TDiskFormat* format = FindDiskFormat(options.sizeKb);
  if (format == nullptr) {
    TCliOutput::Error(options.image, "no disk format of " + std::to_string(options.sizeKb) + " KB");
    return ExitFailed;
  }
  std::string labelBytes;
  if (!options.label.empty()) {
    if (std::string error = CheckVolumeLabel(options.label, labelBytes); !error.empty()) {
      TCliOutput::Error(options.image, "the label \"" + options.label + "\" cannot be used: " + error);
      return ExitFailed;
    }
  }
  const std::vector<uint8_t> bytes = MakeBlankImage(*format, labelBytes, NewVolumeSerial());
  if (std::string error = CreateImageFile(options.image, bytes, options.force); !error.empty()) {
    TCliOutput::Error(error);
    return ExitFailed;
  }
  std::string label = labelBytes;
  while (!label.empty() && label.back() == ' ') label.pop_back();
  out.Utf8Line("created " + options.image + " (" + std::to_string(options.sizeKb) + " KB" +
               (label.empty() ? std::string() : ", label " + GbkToUtf8(label)) + ")");
  return ExitOk;
}

int CommandAdd(const TCliOutput& out, const TAuthorOptions& options) {
  return ChangeImage(out, options.image, options.force, [&](TVolume& volume, std::vector<std::string>& lines) {
    // What is read is held in memory until the change is made: never more than the image could take.
    const uint64_t room = uint64_t{volume.ClusterCount} * volume.ClusterBytes;
    uint64_t used = 0;
    std::vector<TSourceEntry> entries(options.sources.size());
    for (size_t i = 0; i < options.sources.size(); ++i) {
      std::string error;
      if (!ReadSource(options.sources[i], room - used, options.image, entries[i], error)) return error;
      TTreeSize size;
      Measure(entries[i], size);
      used += size.bytes;
    }
    if (std::string error = AddSources(volume, options.folder, entries, options.force); !error.empty())
      return "cannot add " + (options.sources.size() == 1 ? options.sources.front() : std::string("them")) + ": " +
             error;
    for (const TSourceEntry& entry : entries) lines.push_back(AddedLine(options.folder, entry));
    return std::string();
  });
}

int CommandMakeFolder(const TCliOutput& out, const TAuthorOptions& options) {
  return ChangeImage(out, options.image, options.force, [&](TVolume& volume, std::vector<std::string>& lines) {
    if (std::string error = MakeFolder(volume, options.path, DosStampNow()); !error.empty()) return error;
    lines.push_back("made the folder " + ShownPath(options.path));
    return std::string();
  });
}

int CommandDelete(const TCliOutput& out, const TAuthorOptions& options) {
  return ChangeImage(out, options.image, options.force, [&](TVolume& volume, std::vector<std::string>& lines) {
    if (std::string error = DeleteEntry(volume, options.path, options.recursive); !error.empty()) return error;
    lines.push_back("deleted " + ShownPath(options.path));
    return std::string();
  });
}

int CommandRename(const TCliOutput& out, const TAuthorOptions& options) {
  for (char c : options.target) {
    if (IsSeparator(c)) {
      TCliOutput::Error(options.image, "the new name \"" + options.target + "\" is a path; move takes an entry to another folder");
      return ExitFailed;
    }
  }
  return ChangeImage(out, options.image, options.force, [&](TVolume& volume, std::vector<std::string>& lines) {
    std::string folder;
    std::string name;
    SplitPath(options.path, folder, name);
    const std::string to = Joined(folder, options.target);
    // A rename never moves into a folder of the new name, as a move would: a name already there is
    // an error, but for the entry's own name in another case.
    TVolume probe = volume;
    if (!SameIgnoringAsciiCase(name, options.target) && ChangeAttributes(probe, to, 0, 0).empty())
      return to + ": a file or folder of that name is already there";
    if (std::string error = MoveEntry(volume, options.path, to); !error.empty()) return error;
    lines.push_back("renamed " + ShownPath(options.path) + " to " + options.target);
    return std::string();
  });
}

int CommandMove(const TCliOutput& out, const TAuthorOptions& options) {
  return ChangeImage(out, options.image, options.force, [&](TVolume& volume, std::vector<std::string>& lines) {
    if (std::string error = MoveEntry(volume, options.path, options.target); !error.empty()) return error;
    lines.push_back("moved " + ShownPath(options.path) + " to " + ShownPath(options.target));
    return std::string();
  });
}

int CommandAttrib(const TCliOutput& out, const TAuthorOptions& options) {
  uint8_t set = 0;
  uint8_t clear = 0;
  std::string shown;
  for (const std::string& change : options.changes) {
    static constexpr char Letters[] = "RHSA";
    static constexpr uint8_t Bits[] = {0x01, 0x02, 0x04, 0x20};
    const char letter = static_cast<char>(change[1] & ~0x20);
    const uint8_t bit = Bits[std::string(Letters).find(letter)];
    // The last word about a bit holds, as with DOS attrib given +R -R.
    (change[0] == '+' ? set : clear) |= bit;
    (change[0] == '+' ? clear : set) &= static_cast<uint8_t>(~bit);
    shown += " " + std::string(1, change[0]) + letter;
  }
  return ChangeImage(out, options.image, options.force, [&](TVolume& volume, std::vector<std::string>& lines) {
    if (std::string error = ChangeAttributes(volume, options.path, set, clear); !error.empty()) return error;
    lines.push_back("changed the attributes of " + ShownPath(options.path) + ":" + shown);
    return std::string();
  });
}

int CommandLabel(const TCliOutput& out, const TAuthorOptions& options) {
  if (!options.labelGiven && !options.clearLabel) {
    // Read as the other reading commands read: any format, a read-only file too.
    TFloppyImg session;
    if (session.LoadImage(options.image) == LoadNothing) {
      TCliOutput::Error(options.image, LoadFailure(session));
      return ExitFailed;
    }
    const int64_t size = HandleSize(session.ImageHandle);
    std::vector<uint8_t> bytes(size > 0 ? static_cast<size_t>(size) : 0);
    const bool read = size > 0 && ReadAt(session.ImageHandle, 0, bytes.data(), bytes.size()) == bytes.size();
    CloseHandle(session.ImageHandle);
    session.ImageHandle = NoHandle;
    TVolume volume;
    std::string error = read ? OpenVolume(std::move(bytes), volume) : "it cannot be read whole";
    if (!error.empty()) {
      TCliOutput::Error(options.image, error);
      return ExitFailed;
    }
    if (const std::string label = LabelOf(volume); !label.empty()) out.Utf8Line(label);
    return ExitOk;
  }
  return ChangeImage(out, options.image, options.force, [&](TVolume& volume, std::vector<std::string>& lines) {
    if (std::string error = SetVolumeLabel(volume, options.clearLabel ? std::string() : options.label); !error.empty())
      return error;
    lines.push_back(options.clearLabel ? std::string("removed the label") : "set the label to " + LabelOf(volume));
    return std::string();
  });
}

}  // namespace dravik
