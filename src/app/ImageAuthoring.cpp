// The window's two ways of building disks - a new blank image, files and folders added to the open
// one - kept apart from any toolkit so that every host of the window runs the same steps.
#include "app/ImageAuthoring.h"

#include <algorithm>
#include <optional>

#include "author/BlankImage.h"
#include "author/DiskFormats.h"
#include "author/ImageChange.h"
#include "author/ShortNames.h"
#include "author/Volume.h"
#include "author/VolumeEdit.h"
#include "platform/ImageLock.h"
#include "platform/SourceFiles.h"

namespace dravik {

namespace {

// Files and bytes below a source, without recursion: a folder tree from the host can be deep.
TAddedSource Summary(const TSourceEntry& source) {
  TAddedSource added{KeptName(source.Name), source.IsFolder, 0, 0};
  std::vector<const TSourceEntry*> pending{&source};
  while (!pending.empty()) {
    const TSourceEntry* entry = pending.back();
    pending.pop_back();
    if (!entry->IsFolder) {
      ++added.Files;
      added.Bytes += entry->Data.size();
    }
    for (const TSourceEntry& child : entry->Children) pending.push_back(&child);
  }
  return added;
}

uint64_t FreeBytes(const TVolume& volume) {
  return static_cast<uint64_t>(FreeClusterCount(volume)) * volume.ClusterBytes;
}

}  // namespace

std::string MakeNewImage(const std::string& path, uint16_t sizeKb, const std::string& labelBytes, bool replace) {
  const TDiskFormat* format = FindDiskFormat(sizeKb);
  if (format == nullptr) return "no floppy format of " + std::to_string(sizeKb) + " KB";
  return CreateImageFile(path, MakeBlankImage(*format, labelBytes, NewVolumeSerial()), replace);
}

std::string ChangeImageFile(const std::string& imagePath, const std::function<std::string(TVolume& volume)>& edit,
                            const std::function<bool(const std::string& damage)>& confirmDamage) {
  TVolume volume;
  TFileId loaded;
  // Held from reading the image to putting the new one in its place, but not while the user
  // thinks about a damaged image: a change from elsewhere meanwhile need not wait for the answer.
  std::optional<TImageLock> lock(std::in_place, imagePath);
  if (std::string refusal = LoadImageForChange(imagePath, false, volume, loaded); !refusal.empty()) {
    lock.reset();
    // What only force lets through is damage, which the user may accept; any other refusal stands.
    if (!LoadImageForChange(imagePath, true, volume, loaded).empty() || !confirmDamage || !confirmDamage(refusal))
      return refusal;
    lock.emplace(imagePath);
    if (std::string error = LoadImageForChange(imagePath, true, volume, loaded); !error.empty()) return error;
  }
  if (std::string error = edit(volume); !error.empty()) return error;
  return CommitImageChange(imagePath, volume, loaded);
}

TAddToImage AddToImage(const std::string& imagePath, const std::vector<std::string>& sources,
                       const std::function<bool(const std::string& damage)>& confirmDamage,
                       const std::string& folderPath) {
  TAddToImage result;
  std::vector<TAddedSource> added;
  result.Error = ChangeImageFile(
      imagePath,
      [&](TVolume& volume) {
        // Every source is read and added in memory first, all in one change: one that fails, or
        // two that name one entry, leave the file untouched.
        std::vector<TSourceEntry> read(sources.size());
        uint64_t readBytes = 0;
        const uint64_t free = FreeBytes(volume);
        for (size_t i = 0; i < sources.size(); ++i) {
          std::string error;
          if (!ReadSource(sources[i], free - std::min(readBytes, free), imagePath, read[i], error)) return error;
          added.push_back(Summary(read[i]));
          readBytes += added.back().Bytes;
        }
        if (std::string error = AddSources(volume, folderPath, read, false); !error.empty())
          return (sources.size() == 1 ? sources.front() + ": " : std::string()) + error;
        return std::string();
      },
      confirmDamage);
  if (result.Error.empty()) result.Added = std::move(added);
  return result;
}

}  // namespace dravik
