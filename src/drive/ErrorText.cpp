// ErrorText: the message of a sector status word, the controller status text (ending in a line
// break) followed by the DOS error text, in GBK.
#include "session/FloppyImg.h"

namespace dravik {

namespace {
struct TStatusText {
  uint8_t code;
  const char* text;
};

constexpr TStatusText ControllerTexts[] = {
    {0x01, "\xD6\xB8\xC1\xEE\xB4\xED\xCE\xF3\r\n"},                                   // 指令错误
    {0x02, "\xB5\xD8\xD6\xB7\xB4\xED\xCE\xF3\r\n"},                                   // 地址错误
    {0x03, "\xB4\xC5\xC5\xCC\xD0\xB4\xB1\xA3\xBB\xA4\r\n"},                           // 磁盘写保护
    {0x04, "\xCE\xDE\xB7\xA8\xD5\xD2\xB5\xBD\xD6\xB8\xB6\xA8\xC9\xC8\xC7\xF8\r\n"},   // 无法找到指定扇区
    {0x08, "\xD6\xB1\xBD\xD3\xB4\xE6\xB4\xA2\xC6\xF7(DMA)\xB7\xC3\xCE\xCA\xCA\xA7\xB0\xDC\r\n"},  // 直接存储器(DMA)访问失败
    {0x10, "\xB4\xC5\xC5\xCC\xCA\xFD\xBE\xDD\xD0\xA3\xD1\xE9\xB4\xED\xCE\xF3\r\n"},   // 磁盘数据校验错误
    {0x20, "\xCE\xDE\xD0\xA7\xB5\xC4\xB4\xC5\xC5\xCC\xC7\xFD\xB6\xAF\xC6\xF7\r\n"},   // 无效的磁盘驱动器
    {0x40, "\xB4\xC5\xC5\xCC\xC9\xC8\xC7\xF8\xCE\xDE\xB7\xA8\xB6\xA8\xCE\xBB\r\n"},   // 磁盘扇区无法定位
    {0x80, "\xC9\xE8\xB1\xB8\xCE\xDE\xCF\xEC\xD3\xA6\r\n"},                           // 设备无响应
};

constexpr const char* DosErrorTexts[] = {
    "",
    "\xCE\xDE\xD0\xA7\xB5\xC4\xB5\xA5\xD4\xAA",                    // 无效的单元
    "\xC7\xFD\xB6\xAF\xC6\xF7\xC9\xD0\xCE\xB4\xD7\xBC\xB1\xB8\xBA\xC3",  // 驱动器尚未准备好
    "\xD6\xB8\xC1\xEE\xCE\xDE\xB7\xA8\xBD\xE2\xCE\xF6",            // 指令无法解析
    "\xCA\xFD\xBE\xDD\xD0\xA3\xD1\xE9\xB4\xED\xCE\xF3",            // 数据校验错误
    "\xCE\xDE\xD0\xA7\xB5\xC4\xCA\xFD\xBE\xDD\xB3\xA4\xB6\xC8",    // 无效的数据长度
    "\xC9\xC8\xC7\xF8\xB6\xA8\xCE\xBB\xB4\xED\xCE\xF3",            // 扇区定位错误
    "\xCE\xDE\xD0\xA7\xB5\xC4\xB4\xC5\xC5\xCC\xBD\xE9\xD6\xCA",    // 无效的磁盘介质
    "\xD5\xD2\xB2\xBB\xB5\xBD\xC9\xC8\xC7\xF8",                    // 找不到扇区
    "\xB1\xDF\xBD\xE7\xD2\xE7\xB3\xF6",                            // 边界溢出
};
}  // namespace

std::string TFloppyImg::ErrorText(uint16_t Status) const {
  std::string text;
  const uint8_t controller = static_cast<uint8_t>(Status >> 8);
  for (const TStatusText& entry : ControllerTexts)
    if (entry.code == controller) text = entry.text;
  const uint8_t dosError = static_cast<uint8_t>(Status & 0xFF);
  if (dosError < std::size(DosErrorTexts)) text += DosErrorTexts[dosError];
  return text;
}

}  // namespace dravik
