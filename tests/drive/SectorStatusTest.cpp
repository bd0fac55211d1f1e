// Status words: their texts, how Linux and Windows failures map to them, the 95/98 register
// block, and the host's log line and rule for going on.
#include <gtest/gtest.h>

#include <cerrno>

#include "TestSupport.h"
#include "drive/SectorErrorLog.h"
#include "drive/Vwin32Registers.h"

namespace dravik {
namespace {

using testing::Gbk;

// Each status joins the text for its high byte, which ends in CRLF, with the text for its low
// byte. So 0x1004 gives the 0x10 text, CRLF, then the 0x04 text. A byte with no text adds nothing,
// which is why 0x0C00, 0x000A and 0x05FF give empty strings.
TEST(ErrorText, JoinsControllerAndDosTexts) {
  struct Case {
    uint16_t status;
    const char* text;
  } cases[] = {
      {0x0000, ""},
      {0x0300, "磁盘写保护\r\n"},
      {0x1000, "磁盘数据校验错误\r\n"},
      {0x8000, "设备无响应\r\n"},
      {0x1004, "磁盘数据校验错误\r\n数据校验错误"},
      {0x0002, "驱动器尚未准备好"},
      {0x0004, "数据校验错误"},
      {0x0C00, ""},
      {0x0100, "指令错误\r\n"},
      {0x0200, "地址错误\r\n"},
      {0x0400, "无法找到指定扇区\r\n"},
      {0x0800, "直接存储器(DMA)访问失败\r\n"},
      {0x2001, "无效的磁盘驱动器\r\n无效的单元"},
      {0x4003, "磁盘扇区无法定位\r\n指令无法解析"},
      {0x0005, "无效的数据长度"},
      {0x0006, "扇区定位错误"},
      {0x0007, "无效的磁盘介质"},
      {0x0008, "找不到扇区"},
      {0x0009, "边界溢出"},
      {0x000A, ""},
      {0x05FF, ""},
  };
  TFloppyImg image;
  for (const Case& c : cases) EXPECT_EQ(image.ErrorText(c.status), Gbk(c.text)) << std::hex << c.status;
}

TEST(SectorStatus, MapsFailuresOfBothPlatforms) {
  // Win32 codes 19, 27, 23 and 21 are the write-protect, sector-not-found, CRC and not-ready
  // errors. The two data errors share 0x1000.
  EXPECT_EQ(StatusFromWindowsError(19), 0x0300);
  EXPECT_EQ(StatusFromWindowsError(27), 0x1000);
  EXPECT_EQ(StatusFromWindowsError(23), 0x1000) << "a CRC error lets the read go on";
  EXPECT_EQ(StatusFromWindowsError(21), 0x8000);
  struct Case {
    int error;
    bool isRead;
    uint16_t status;
  } cases[] = {
      {EROFS, false, 0x0300}, {EPERM, false, 0x0300}, {EACCES, false, 0x0300}, {EACCES, true, 0x8000},
      {EIO, true, 0x1000},    {EILSEQ, true, 0x1000}, {EBADMSG, true, 0x1000}, {ENODATA, false, 0x1000},
      {EBUSY, true, 0x8000},  {ENXIO, true, 0x8000},  {ENODEV, false, 0x8000},
  };
  // EACCES depends on direction: a refused write reads as write protection (0x0300), a refused
  // read as no response (0x8000).
  for (const Case& c : cases) EXPECT_EQ(StatusFromErrno(c.error, c.isRead), c.status) << c.error;
#ifdef ENOMEDIUM  // Linux only: no disk in the drive
  EXPECT_EQ(StatusFromErrno(ENOMEDIUM, true), 0x8000);
#endif
}

TEST(Vwin32Registers, PacksTheRunAndReadsTheStatusFromEax) {
  // The first three arguments land in EBX, EDX and ECX as given. EAX carries the drive from the
  // letter whatever its case, so 'a' and 'A' give 0 and 'b' gives 1.
  TRegisterBlock lower = PackRegisterBlock(0x12345678, 17, 120, 'a');
  TRegisterBlock upper = PackRegisterBlock(0x12345678, 17, 120, 'A');
  EXPECT_EQ(lower.EBX, 0x12345678u);
  EXPECT_EQ(lower.EDX, 17u);
  EXPECT_EQ(lower.ECX, 120u);
  EXPECT_EQ(lower.EAX, 0u);
  EXPECT_EQ(upper.EAX, lower.EAX);
  EXPECT_EQ(PackRegisterBlock(0, 0, 1, 'b').EAX, 1u);
  TRegisterBlock answered = lower;
  // Only the low 16 bits of EAX are the status, so 0xABCD1004 yields 0x1004.
  answered.EAX = 0xABCD1004;
  EXPECT_EQ(StatusFromRegisterBlock(answered), 0x1004);
}

TEST(SectorErrorLog, WritesTheLineAndGoesOnOnlyOverDataErrors) {
  TFloppyImg image;
  // The sector is written in decimal and the status in hex without leading zeros (0x0300 prints as
  // 300), followed by the text as passed.
  EXPECT_EQ(SectorErrorLine(17, 0x1004, image.ErrorText(0x1004)),
            Gbk("Error: 扇区17  错误代码: 1004:磁盘数据校验错误\r\n数据校验错误"));
  EXPECT_EQ(SectorErrorLine(0, 0x0300, image.ErrorText(0x0300)), Gbk("Error: 扇区0  错误代码: 300:磁盘写保护\r\n"));
  EXPECT_EQ(SectorErrorLine(4294967295u, 0x0, ""), Gbk("Error: 扇区4294967295  错误代码: 0:"));
  // Data errors go on whatever their low byte. The same bits in the low byte (0x0010) stop, as do
  // no response and write protection.
  EXPECT_TRUE(GoesOnAfterSectorError(0x1000));
  EXPECT_TRUE(GoesOnAfterSectorError(0x1004));
  EXPECT_FALSE(GoesOnAfterSectorError(0x8000));
  EXPECT_FALSE(GoesOnAfterSectorError(0x0300));
  EXPECT_FALSE(GoesOnAfterSectorError(0x0010));
}

}  // namespace
}  // namespace dravik
