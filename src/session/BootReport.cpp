// The boot-parameter report: thirteen GBK lines between two rules of 58 hyphens.
#include <string_view>

#include "session/BootParams.h"

namespace dravik {

namespace {
// Text up to its first zero byte, at most size bytes, blanks kept.
std::string FieldText(const char* field, size_t size) {
  std::string_view text(field, size);
  return std::string(text.substr(0, text.find('\0')));
}
}  // namespace

std::vector<std::string> BootReportLines(const TBootParams& boot) {
  const std::string rule(58, '-');
  const std::string lead = "-----     ";
  // Tracks per side has no value without sectors per track or heads; 0 says so and keeps the block whole.
  const unsigned tracksPerSide = (boot.SectorsPerTrack == 0 || boot.Heads == 0)
                                     ? 0u
                                     : static_cast<unsigned>(boot.TotalSectors) / boot.SectorsPerTrack / boot.Heads;
  return {
      rule,
      lead + "\xC3\xBF\xC9\xC8\xC7\xF8\xD7\xD6\xBD\xDA\xCA\xFD:" + std::to_string(boot.BytesPerSector),  // 每扇区字节数
      lead + "\xC3\xBF\xB4\xD8\xC9\xC8\xC7\xF8\xCA\xFD:" + std::to_string(boot.SectorsPerCluster),        // 每簇扇区数
      lead + "\xB4\xC5\xCD\xB7(\xC3\xE6)\xCA\xFD:" + std::to_string(boot.Heads),                          // 磁头(面)数
      lead + "\xB5\xA5\xC3\xE6\xB4\xC5\xB5\xC0\xCA\xFD:" + std::to_string(tracksPerSide),                  // 单面磁道数
      lead + "\xC3\xBF\xB4\xC5\xB5\xC0\xC9\xC8\xC7\xF8\xCA\xFD:" + std::to_string(boot.SectorsPerTrack),  // 每磁道扇区数
      lead + "\xD7\xDC\xC9\xC8\xC7\xF8\xCA\xFD:" + std::to_string(boot.TotalSectors),                      // 总扇区数
      lead + "FAT\xCA\xFD:" + std::to_string(boot.FatCount),                                                // FAT数
      lead + "\xC3\xBF" "FAT\xC9\xC8\xC7\xF8\xCA\xFD:" + std::to_string(boot.SectorsPerFat),               // 每FAT扇区数
      lead + "\xC3\xE8\xCA\xF6\xBD\xE9\xD6\xCA:" + std::to_string(boot.MediaDescriptor),                   // 描述介质
      lead + "\xB4\xC5\xC5\xCC\xBE\xED\xB1\xEA:" + FieldText(boot.VolumeLabel, sizeof boot.VolumeLabel),   // 磁盘卷标
      lead + "\xCE\xC4\xBC\xFE\xCF\xB5\xCD\xB3\xC0\xE0\xD0\xCD:" +
          FieldText(boot.FileSystemType, sizeof boot.FileSystemType),  // 文件系统类型
      rule,
  };
}

}  // namespace dravik
