// A blank, formatted image: boot sector with the format's parameters and a boot code that says
// the disk is not a system disk, both FATs, an empty root holding the volume label.
#include "author/BlankImage.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>

#include "fat/DirEntry.h"
#include "fat/DirTreeNode.h"
#include "platform/DosStamp.h"

namespace dravik {

namespace {

namespace BootSectorField {
constexpr size_t Jump = 0;
constexpr size_t OemName = 3;      // 8 bytes
constexpr size_t Code = 62;        // right after the boot parameters
constexpr size_t Signature = 510;  // 55 AA
}  // namespace BootSectorField

// A short jump over the boot parameters to the code, and the NOP that pads it to three bytes.
constexpr uint8_t Jump[] = {0xEB, 0x3C, 0x90};
constexpr char OemName[] = "DRAVIK  ";
constexpr uint8_t Signature[] = {0x55, 0xAA};
constexpr char NoName[] = "NO NAME    ";

// The BIOS loads the boot sector at 0000:7C00 and jumps to it. The code prints the message
// through the video teletype call, waits for a key and asks the BIOS to start over (INT 19h),
// which reads the boot sector of the disk then in the drive. Real mode, 8086 instructions only.
constexpr uint16_t LoadAddress = 0x7C00;
constexpr size_t MessageOffset = 0x64;
constexpr uint16_t MessageAddress = LoadAddress + MessageOffset;
constexpr uint8_t BootCode[] = {
    0xFA,                          // 7C3E        cli
    0x31, 0xC0,                    // 7C3F        xor  ax, ax
    0x8E, 0xD8,                    // 7C41        mov  ds, ax        the message is read as 0000:7Cxx
    0x8E, 0xD0,                    // 7C43        mov  ss, ax
    0xBC, 0x00, 0x7C,              // 7C45        mov  sp, 7C00h     the stack grows down below the code
    0xFB,                          // 7C48        sti
    0xFC,                          // 7C49        cld                lodsb steps forward
    0xBE, MessageAddress & 0xFF, MessageAddress >> 8,  // 7C4A  mov  si, message
    0xAC,                          // 7C4D next:  lodsb
    0x84, 0xC0,                    // 7C4E        test al, al        the message ends with a zero byte
    0x74, 0x09,                    // 7C50        jz   wait          (7C5B)
    0xB4, 0x0E,                    // 7C52        mov  ah, 0Eh       teletype output of al
    0xBB, 0x07, 0x00,              // 7C54        mov  bx, 0007h     page 0, light grey
    0xCD, 0x10,                    // 7C57        int  10h
    0xEB, 0xF2,                    // 7C59        jmp  next          (7C4D)
    0x31, 0xC0,                    // 7C5B wait:  xor  ax, ax        ah 0: read a key
    0xCD, 0x16,                    // 7C5D        int  16h
    0xCD, 0x19,                    // 7C5F        int  19h           start over from the disk now in the drive
    0xF4,                          // 7C61 halt:  hlt                should INT 19h ever return
    0xEB, 0xFD,                    // 7C62        jmp  halt          (7C61)
};
static_assert(BootSectorField::Code + sizeof BootCode == MessageOffset, "the message follows the code");
constexpr char Message[] = "This is not a system disk.\r\nReplace the disk and press any key to reboot.\r\n";
static_assert(MessageOffset + sizeof Message <= BootSectorField::Signature, "the message fits the boot sector");


}  // namespace

std::vector<uint8_t> MakeBlankImage(const TDiskFormat& format, const std::string& labelGbk, uint32_t serial) {
  const TBootParams& layout = format.Boot;
  std::vector<uint8_t> image(size_t{layout.TotalSectors} * layout.BytesPerSector, 0);
  uint8_t* boot = image.data();
  std::memcpy(boot + BootSectorField::Jump, Jump, sizeof Jump);
  std::memcpy(boot + BootSectorField::OemName, OemName, sizeof OemName - 1);

  TBootParams params = layout;
  params.VolumeSerial = serial;
  const std::string label = labelGbk.empty() ? std::string(NoName) : labelGbk;
  std::memset(params.VolumeLabel, ' ', sizeof params.VolumeLabel);
  std::memcpy(params.VolumeLabel, label.data(), std::min(label.size(), sizeof params.VolumeLabel));
  // The fields are little-endian, as the host is (BootParams.h): the struct is the bytes.
  std::memcpy(boot + BootParamsOffset, &params, sizeof params);

  std::memcpy(boot + BootSectorField::Code, BootCode, sizeof BootCode);
  std::memcpy(boot + MessageOffset, Message, sizeof Message);
  std::memcpy(boot + BootSectorField::Signature, Signature, sizeof Signature);

  // Each FAT opens with its two reserved entries: the media byte, then end-of-chain marks.
  const size_t fatBytes = size_t{layout.SectorsPerFat} * layout.BytesPerSector;
  const size_t firstFat = size_t{layout.ReservedSectors} * layout.BytesPerSector;
  for (size_t copy = 0; copy < layout.FatCount; ++copy) {
    uint8_t* fat = image.data() + firstFat + copy * fatBytes;
    fat[0] = layout.MediaDescriptor;
    fat[1] = 0xFF;
    fat[2] = 0xFF;
  }

  if (!labelGbk.empty()) {
    uint8_t* entry = image.data() + firstFat + layout.FatCount * fatBytes;
    StoreEntryName(entry, labelGbk);
    entry[DirEntryField::Attr] = static_cast<uint8_t>(AttrVolumeLabel);
    StoreLe32(entry + DirEntryField::WriteTime, DosStampNow());
  }
  return image;
}

uint32_t NewVolumeSerial() {
  // The time alone repeats between disks made in one second; a random source alone may be a
  // fixed sequence where the system has no entropy to give.
  std::random_device random;
  const auto ticks = static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
  return static_cast<uint32_t>(ticks ^ (ticks >> 32)) ^ random();
}

}  // namespace dravik
