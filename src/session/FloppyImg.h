// TFloppyImg: the one open floppy image - file handle, boot parameters, FAT copy, directory
// tree and working folder - with every operation on images and drives and its three events.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/DosStamp.h"
#include "drive/DriveBackend.h"
#include "fat/DirTreeNode.h"
#include "fat/ExtractReport.h"
#include "formats/ArchiveImage.h"
#include "platform/FileHandle.h"
#include "rescue/SectorState.h"
#include "platform/SameFile.h"
#include "session/BootParams.h"

namespace dravik {

class TFloppyImg;

using TProcessCallBack = std::function<void(TFloppyImg* Sender, int32_t Pos, int32_t Max, bool ReadOrWrite)>;
using TOnErrorEvent = std::function<void(TFloppyImg* Sender, uint32_t SectorIndex, uint32_t ErrorCode,
                                         const std::string& ErrorInfo, bool& ProcessContinue)>;
using TShowTestInfo = std::function<void(TFloppyImg* sender, const std::string& testInfo)>;

// Results of LoadImage.
constexpr int LoadNothing = 0;
constexpr int LoadedRaw = 1;
constexpr int LoadedTrackImage = 2;
constexpr int LoadedHeaderImage = 3;
constexpr int LoadedArchiveImage = 4;  // ImageDisk, Teledisk or CopyQM, with its own sector states

// Values of PlatformId; 2 selects the raw-device drive mechanism.
constexpr uint32_t PlatformWin32s = 0;
constexpr uint32_t PlatformWin9x = 1;
constexpr uint32_t PlatformNT = 2;

class TFloppyImg {
 public:
  // Create: records the platform and makes sure the working folder exists. When the folder
  // cannot be used, WorkDirError says why and the host must not go on.
  explicit TFloppyImg(void* AOwner = nullptr);
  // Destroy: CloseImage; files in the working folder stay.
  ~TFloppyImg();
  TFloppyImg(const TFloppyImg&) = delete;
  TFloppyImg& operator=(const TFloppyImg&) = delete;

  void Report(const std::string& Text);
  std::string DateTimeText(const TDateParts& Parts) const;
  std::string UnicodeToGbk(uint16_t Unit) const;
  int LongNameLevel() const { return 4; }
  TDateParts SplitFatDateTime(uint32_t Stamp) const;
  bool SetFileTimes(int File, uint32_t CreateStamp, uint32_t AccessStamp, uint32_t WriteStamp) const;
  bool IsHeaderImage(THandle Image);
  bool IsRawImage(THandle Image);
  bool IsTrackImage(THandle Image);
  bool ExpandTrackImage(THandle Source, THandle Dest);
  bool ConvertHeaderImage(THandle Source, THandle Dest);
  // Whether the conversion of the image just recognised would give a file that IsRawImage takes,
  // told from the header and the boot sector inside without writing anything.
  bool TrackImageWouldBeRaw(THandle Image) const;
  bool HeaderImageWouldBeRaw(THandle Image) const;
  uint32_t ClusterOffset(uint16_t Cluster) const;
  uint16_t FatEntry(uint16_t Cluster) const;
  void BuildDirTree(TDirTreeNode* Dir, const std::vector<uint8_t>& Entries, THandle Image);
  void ListTree(const TDirTreeNode* Node);
  void ExtractTree(const TDirTreeNode* Node, const std::string& Folder);
  TSectorStatus TransferSectors(TDriveBackend& Device, char Drive, uint32_t FirstSector, uint16_t Count,
                                uint8_t* Buffer, bool IsRead) const;
  bool ReadDisk(THandle& ImageFile, char Drive);
  bool WriteDisk(THandle ImageFile, char Drive);
  int LoadImage(const std::string& Path);
  void CloseImage();
  std::string ErrorText(uint16_t Status) const;

  // Fields, in the order of the component.
  uint8_t CopyHeader[184] = {};
  std::vector<uint8_t> Fat;  // first FAT copy of the open volume, FatBytes long, or empty
  uint16_t ClusterBytes = 0;
  uint8_t EntriesPerCluster = 0;
  int32_t DataOffset = 0;
  uint16_t FatBytes = 0;
  std::string WorkDir;
  uint32_t PlatformId = 0;
  TProcessCallBack DiskIOCallBack;
  TOnErrorEvent OnErro;
  TShowTestInfo TestInfo;
  THandle ImageHandle = NoHandle;
  TBootParams Boot{};
  std::unique_ptr<TDirTreeNode> Root;
  std::string TempImagePath;

  // Geometry of the image being recognised and converted (compressed track and header-prefixed).
  uint16_t TrackDataStart = 0;
  uint16_t TrackMapStart = 0;
  uint8_t ImageLastTrack = 0;
  uint8_t ImageSectors = 0;

  // Makes the drive back-end of a whole-disk transfer (by default the one of this platform).
  TDriveFactory MakeDrive = DefaultDriveBackend;
  // The host's processing of pending messages, run once per chunk of a whole-disk transfer.
  std::function<void()> ProcessMessages;
  // Told of every sector's outcome in a whole-disk read or write, when the host sets it.
  SectorOutcomeSink* SectorOutcomes = nullptr;
  // Why the drive of the last whole-disk transfer did not open (empty when it did).
  std::string LastDriveError;
  // Why the image of the last whole-disk read could not be created or written (empty when it
  // could): the read ends there, and its map says nothing of sectors the image does not hold.
  std::string LastImageError;

  // Why the working folder cannot be used (empty when it can).
  std::string WorkDirError;
  // errno of the last failed open in LoadImage, 0 after a successful one.
  int LastOpenError = 0;
  // errno of the last conversion's failure to create or write the converted file in the working
  // folder (a full disk), 0 when it was written whole. Such a part of a file is removed again.
  int ConvertError = 0;
  // The archive file the last LoadImage converted: what it states of itself and each sector's state
  // as it recorded it (Format None and no states after any other load); and why a file of an
  // archive format could not be converted (empty when it could, or was of no such format).
  TArchiveFacts ArchiveFacts;
  SectorStates ArchiveStates;
  std::string ArchiveError;
  // The file LoadImage opened, whatever spelling of its path was given (after a conversion, the
  // file converted from; ImageHandle then has the converted one). Nothing may replace either.
  TFileId LoadedFile;
  // What the last ExtractTree wrote and what it passed over.
  TExtractReport LastExtract;
  // Told of each node that an extraction passes over as it does, when the host sets it: a run
  // that is stopped has still said what it left out.
  std::function<void(const TPassedOver& Node)> OnPassedOver;
};

}  // namespace dravik
