// The damage report as text: English lines for the command line, the window's GBK log lines, and
// the keys of its JSON form's areas.
#include <string_view>

#include "platform/VisibleText.h"
#include "rescue/DamageReport.h"
#include "rescue/StateText.h"

namespace dravik {
namespace {

// Gives the English label that begins each group's line in DamageReportLines. Files and folders
// carry their path, and a BelowDamagedFolder group words its path three ways: empty when no single
// folder is known, "\" for the root, otherwise the folder's path.
std::string AreaLabel(const TDamageGroup& group) {
  switch (group.Area) {
    case DamageArea::BootSector: return "boot sector";
    case DamageArea::Reserved: return "reserved sectors";
    case DamageArea::FirstFat: return "first FAT";
    case DamageArea::SecondFat: return "second FAT";
    case DamageArea::OtherFat: return "further FAT copy";
    case DamageArea::RootDirectory: return "root directory";
    // A name must neither drive the terminal nor forge a line of the report.
    case DamageArea::Folder: return "folder " + VisibleControls(group.Path);
    case DamageArea::File: return "file " + VisibleControls(group.Path);
    case DamageArea::BelowDamagedFolder:
      if (group.Path.empty()) return "in use below a damaged folder";
      if (group.Path == "\\") return "in use below the damaged root directory";
      return "in use below the damaged folder " + VisibleControls(group.Path);
    case DamageArea::LostChain: return "in use by an unknown file";
    case DamageArea::MarkedBad: return "marked bad by the file system";
    case DamageArea::FreeSpace: return "free space";
    case DamageArea::Unknown: return "not known";
    case DamageArea::PastVolume: return "beyond the volume";
  }
  // Reached only for a value outside the enumeration, which then gets an empty label.
  return "";
}

// Formats a byte as two upper-case hex digits, high nibble first, so 0xF9 gives "F9" and 0x05
// gives "05".
std::string Hex2(uint8_t byte) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  return {Digits[byte >> 4], Digits[byte & 0x0F]};
}

}  // namespace

// Returns at most two lines, the layout line and the FAT line; a layout told by the boot sector
// adds none.
std::vector<std::string> DamageNoteLines(const TDamageReport& report) {
  std::vector<std::string> lines;
  const TVolumeLayout& layout = report.Layout;
  if (layout.Source == LayoutSource::Unknown)
    lines.push_back("sector 0 is not good: the layout of the volume is not known, nor what any sector holds");
  if (layout.Source == LayoutSource::MediaByte)
    lines.push_back("sector 0 is not good: the layout is that of a " + std::to_string(layout.VolumeBytes / 1024) +
                    " KB disk, told by the FAT's media byte " + Hex2(layout.Media));
  const std::vector<uint32_t>& copied = report.FatFromSecondCopy;
  if (!copied.empty()) {
    std::string list;
    // Joins the sector numbers with ", " in the order FindDamage stored them, e.g. "1, 3"; only
    // the singular and plural wording depends on the count.
    for (uint32_t s : copied) list += (list.empty() ? "" : ", ") + std::to_string(s);
    lines.push_back(std::string(copied.size() == 1 ? "first FAT sector " : "first FAT sectors ") + list +
                    (copied.size() == 1 ? " is" : " are") + " not good: the second FAT's copy is followed");
  }
  return lines;
}

namespace {

// One run as "First" or "First-Last", with Last = First + Count - 1; a run of First 40 and Count 2
// gives "40-41".
std::string RunText(const TSectorRun& run) {
  std::string text = std::to_string(run.First);
  if (run.Count > 1) text += "-" + std::to_string(run.First + run.Count - 1);
  return text;
}

// "40-41, 50", the sectors of the runs; a run that continues the one before it joins it.
std::string SectorList(const std::vector<TSectorRun>& runs) {
  // Runs are joined across states, so {40,2,bad}, {42,1,not tried} and {50,1,bad} give "40-42,
  // 50". The states are lost, which suits the log lines that show no state.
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
  // Only bad and not-tried sectors count as damage; any other state a report holds is not counted
  // here.
  const uint32_t damaged = Report.Bad + Report.NotTried;
  // With no damage, the note lines and the groups are left out.
  if (damaged == 0) {
    lines.push_back("all " + std::to_string(Report.SectorCount) + " sectors are good");
    return lines;
  }
  lines.push_back(std::to_string(damaged) + " of " + std::to_string(Report.SectorCount) +
                  " sectors are not good: " + std::to_string(Report.Bad) + " bad, " + std::to_string(Report.NotTried) +
                  " not tried");
  // Note lines come after the summary so that they are read before the groups they name.
  for (std::string& line : DamageNoteLines(Report)) lines.push_back(std::move(line));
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
      // Paths pass through VisibleControls here as in AreaLabel, so a name cannot break the log
      // line.
      case DamageArea::File: line = std::string(DamagedFile) + VisibleControls(group.Path); break;
      case DamageArea::Folder: line = std::string(DamagedFolder) + VisibleControls(group.Path); break;
      case DamageArea::BootSector: line = std::string(DamagedArea) + "\xD2\xFD\xB5\xBC\xC9\xC8\xC7\xF8"; break;  // 引导扇区
      case DamageArea::Reserved: line = std::string(DamagedArea) + "\xB1\xA3\xC1\xF4\xC9\xC8\xC7\xF8"; break;    // 保留扇区
      case DamageArea::FirstFat: line = std::string(DamagedArea) + "\xB5\xDA\xD2\xBB" "FAT" "\xB1\xED"; break;   // 第一FAT表
      case DamageArea::SecondFat: line = std::string(DamagedArea) + "\xB5\xDA\xB6\xFE" "FAT" "\xB1\xED"; break;  // 第二FAT表
      case DamageArea::OtherFat: line = std::string(DamagedArea) + "\xC6\xE4\xCB\xFB" "FAT" "\xB1\xED"; break;   // 其他FAT表
      case DamageArea::RootDirectory: line = std::string(DamagedArea) + "\xB8\xF9\xC4\xBF\xC2\xBC"; break;         // 根目录
      case DamageArea::BelowDamagedFolder: line = std::string(DamagedArea) + "\xCA\xDC\xCB\xF0\xC4\xBF\xC2\xBC\xCF\xC2\xB5\xC4\xCE\xC4\xBC\xFE"; break;  // 受损目录下的文件
      case DamageArea::LostChain: line = std::string(DamagedArea) + "\xCE\xB4\xD6\xAA\xCE\xC4\xBC\xFE"; break;  // 未知文件
      case DamageArea::Unknown: line = std::string(DamagedArea) + "\xD3\xC3\xCD\xBE\xB2\xBB\xC3\xF7"; break;    // 用途不明
      case DamageArea::MarkedBad:
      case DamageArea::FreeSpace:
      case DamageArea::PastVolume: continue;  // no data of the user's lies there
    }
    // Every line that reaches this point ends in the same sector list, with runs joined across
    // states.
    lines.push_back(line + std::string(Sectors) + SectorList(group.Runs));
  }
  return lines;
}

// Each area has its own key, so a reader of the JSON can tell every area apart; renaming a key
// changes that output.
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
    case DamageArea::BelowDamagedFolder: return "below-damaged-folder";
    case DamageArea::LostChain: return "lost-chain";
    case DamageArea::MarkedBad: return "marked-bad";
    case DamageArea::FreeSpace: return "free";
    case DamageArea::Unknown: return "unknown";
    case DamageArea::PastVolume: return "beyond";
  }
  // Reached only for a value outside the enumeration.
  return "";
}

}  // namespace dravik
