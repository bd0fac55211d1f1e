// The damage report as text: English lines for the command line, the window's GBK log lines, and
// the keys of its JSON form's areas.
#include <string_view>

#include "rescue/DamageReport.h"
#include "rescue/StateText.h"

namespace dravik {
namespace {

std::string AreaLabel(const TDamageGroup& group) {
  switch (group.Area) {
    case DamageArea::BootSector: return "boot sector";
    case DamageArea::Reserved: return "reserved sectors";
    case DamageArea::FirstFat: return "first FAT";
    case DamageArea::SecondFat: return "second FAT";
    case DamageArea::OtherFat: return "further FAT copy";
    case DamageArea::RootDirectory: return "root directory";
    case DamageArea::Folder: return "folder " + group.Path;
    case DamageArea::File: return "file " + group.Path;
    case DamageArea::FreeSpace: return "free space";
    case DamageArea::PastVolume: return "beyond the volume";
  }
  return "";
}

std::string RunText(const TSectorRun& run) {
  std::string text = std::to_string(run.First);
  if (run.Count > 1) text += "-" + std::to_string(run.First + run.Count - 1);
  return text;
}

// "40-41, 50", the sectors of the runs; a run that continues the one before it joins it.
std::string SectorList(const std::vector<TSectorRun>& runs) {
  std::string text;
  for (size_t i = 0; i < runs.size(); ++i) {
    TSectorRun run = runs[i];
    while (i + 1 < runs.size() && runs[i + 1].First == run.First + run.Count) run.Count += runs[++i].Count;
    text += (text.empty() ? "" : ", ") + RunText(run);
  }
  return text;
}

}  // namespace

std::vector<std::string> DamageReportLines(const TDamageReport& Report) {
  std::vector<std::string> lines;
  const uint32_t damaged = Report.Bad + Report.NotTried;
  if (damaged == 0) {
    lines.push_back("all " + std::to_string(Report.SectorCount) + " sectors are good");
    return lines;
  }
  lines.push_back(std::to_string(damaged) + " of " + std::to_string(Report.SectorCount) +
                  " sectors are not good: " + std::to_string(Report.Bad) + " bad, " + std::to_string(Report.NotTried) +
                  " not tried");
  for (const TDamageGroup& group : Report.Groups) {
    std::string line = AreaLabel(group) + ": ";
    for (size_t i = 0; i < group.Runs.size(); ++i)
      line += (i == 0 ? "" : ", ") + RunText(group.Runs[i]) + " " + StateWord(group.Runs[i].State);
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> DamagedFileLines(const TDamageReport& Report) {
  constexpr std::string_view DamagedFile = "\xCA\xDC\xCB\xF0\xCE\xC4\xBC\xFE: ";      // 受损文件:
  constexpr std::string_view DamagedFolder = "\xCA\xDC\xCB\xF0\xC4\xBF\xC2\xBC: ";    // 受损目录:
  constexpr std::string_view DamagedArea = "\xCA\xDC\xCB\xF0\xC7\xF8\xD3\xF2: ";      // 受损区域:
  constexpr std::string_view Sectors = "  \xC9\xC8\xC7\xF8 ";                          // 扇区
  std::vector<std::string> lines;
  for (const TDamageGroup& group : Report.Groups) {
    std::string line;
    switch (group.Area) {
      case DamageArea::File: line = std::string(DamagedFile) + group.Path; break;
      case DamageArea::Folder: line = std::string(DamagedFolder) + group.Path; break;
      case DamageArea::BootSector: line = std::string(DamagedArea) + "\xD2\xFD\xB5\xBC\xC9\xC8\xC7\xF8"; break;  // 引导扇区
      case DamageArea::Reserved: line = std::string(DamagedArea) + "\xB1\xA3\xC1\xF4\xC9\xC8\xC7\xF8"; break;    // 保留扇区
      case DamageArea::FirstFat: line = std::string(DamagedArea) + "\xB5\xDA\xD2\xBB" "FAT" "\xB1\xED"; break;   // 第一FAT表
      case DamageArea::SecondFat: line = std::string(DamagedArea) + "\xB5\xDA\xB6\xFE" "FAT" "\xB1\xED"; break;  // 第二FAT表
      case DamageArea::OtherFat: line = std::string(DamagedArea) + "\xC6\xE4\xCB\xFB" "FAT" "\xB1\xED"; break;   // 其他FAT表
      case DamageArea::RootDirectory: line = std::string(DamagedArea) + "\xB8\xF9\xC4\xBF\xC2\xBC"; break;         // 根目录
      case DamageArea::FreeSpace:
      case DamageArea::PastVolume: continue;  // no data of the user's lies there
    }
    lines.push_back(line + std::string(Sectors) + SectorList(group.Runs));
  }
  return lines;
}

const char* AreaKey(DamageArea Area) {
  switch (Area) {
    case DamageArea::BootSector: return "boot";
    case DamageArea::Reserved: return "reserved";
    case DamageArea::FirstFat: return "fat1";
    case DamageArea::SecondFat: return "fat2";
    case DamageArea::OtherFat: return "fat";
    case DamageArea::RootDirectory: return "root";
    case DamageArea::Folder: return "folder";
    case DamageArea::File: return "file";
    case DamageArea::FreeSpace: return "free";
    case DamageArea::PastVolume: return "beyond";
  }
  return "";
}

}  // namespace dravik
