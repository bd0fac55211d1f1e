// The main window's way to the sector map: a small control beside the help button, a log line
// after a transfer with failures that opens it on a double click, and the map it shows, each
// cell telling what of the open image it holds.
#include <QFile>
#include <QFileInfo>

#include "app/LogDoubleClick.h"
#include "app/SectorMapForm.h"
#include "app/Unit1.h"
#include "platform/GbkText.h"
#include "platform/VisibleText.h"
#include "rescue/DamageReport.h"
#include "rescue/Mapfile.h"
#include "skin/KvInfoDlg.h"

namespace dravik {
namespace {

const char* const SectorMapLogLine = "扇区图: 双击此行查看";

QString T(const char* utf8) { return QString::fromUtf8(utf8); }

QString AreaName(const TDamageGroup& group) {
  const QString path = QString::fromUtf8(GbkToUtf8(VisibleControls(group.Path)));
  switch (group.Area) {
    case DamageArea::BootSector: return T("引导扇区");
    case DamageArea::Reserved: return T("保留扇区");
    case DamageArea::FirstFat: return T("第一个 FAT");
    case DamageArea::SecondFat: return T("第二个 FAT");
    case DamageArea::OtherFat: return T("其他 FAT 副本");
    case DamageArea::RootDirectory: return T("根目录");
    case DamageArea::Folder: return T("目录: ") + path;
    case DamageArea::File: return T("文件: ") + path;
    case DamageArea::FreeSpace: return T("空闲空间");
    case DamageArea::PastVolume: return T("卷之外");
    case DamageArea::BelowDamagedFolder:
      return T("受损目录下的文件") + (path.isEmpty() ? QString() : T(": ") + path);
    case DamageArea::LostChain: return T("未知文件");
    case DamageArea::MarkedBad: return T("文件系统标记的坏簇");
    case DamageArea::Unknown: return T("用途不明");
  }
  return {};
}

// What the damage report would say the sector holds, were it damaged: the report follows the
// same FAT copy and layout that it uses for the sectors that really are.
QString OwnerOf(const TFloppyImg& image, const SectorStates& states, uint32_t sector) {
  if (image.Root == nullptr || sector >= states.size()) return {};
  // Sector 0 is the boot sector on any disk; taken for bad, it would leave the layout unknown.
  if (sector == 0) return AreaName(TDamageGroup{DamageArea::BootSector, {}, nullptr, {}});
  SectorStates probe = states;
  if (IsSoundState(probe[sector])) probe[sector] = SectorState::Bad;
  for (const TDamageGroup& group : FindDamage(image, probe).Groups)
    for (const TSectorRun& run : group.Runs)
      if (sector >= run.First && sector - run.First < run.Count) return AreaName(group);
  return {};
}

}  // namespace

void TForm1::SetUpSectorMap() {
  ButtonSectorMap = new QToolButton(this);
  ButtonSectorMap->setGeometry(416, 7, 17, 17);
  ButtonSectorMap->setText("#");
  ButtonSectorMap->setToolTip(T("扇区图..."));
  ButtonSectorMap->setAutoRaise(true);
  connect(ButtonSectorMap, &QToolButton::clicked, this, [this] { ShowSectorMap(); });
  new TLogDoubleClick(Memo1, [this](const QString& line) {
    if (line == T(SectorMapLogLine)) ShowSectorMap();
  });
}

void TForm1::OfferSectorMap() { AddLine(T(SectorMapLogLine)); }

void TForm1::TakeArchiveStates(const QString& Path) {
  if (statesOfArchive_) TransferStates.clear();
  statesOfArchive_ = LoadResult == LoadedArchiveImage;
  if (!statesOfArchive_) return;
  TransferStates = FloppyImg1.ArchiveStates;
  // A map beside the archive, from a later rescue, says more than the archive did.
  const std::string map = MapPathFor(QFile::encodeName(Path).toStdString());
  SectorStates beside;
  std::string error;
  if (QFileInfo::exists(QFile::decodeName(QByteArray::fromStdString(map))) &&
      ReadMapfile(map, static_cast<uint32_t>(TransferStates.size()), beside, error))
    TransferStates = std::move(beside);
}

void TForm1::ShowSectorMap() {
  if (transfer_.Running()) return;
  SectorStates states = TransferStates;
  if (states.empty()) {
    if (ImagePath.size() <= 1) {
      InfoDlg().ShowInfo(T("请先读取磁盘或者文件"));
      return;
    }
    const std::string map = MapPathFor(QFile::encodeName(ImagePath).toStdString());
    if (!QFileInfo::exists(QFile::decodeName(QByteArray::fromStdString(map)))) {
      InfoDlg().ShowInfo(T("没有扇区图"));
      return;
    }
    std::string error;
    const auto sectors = static_cast<uint32_t>(QFileInfo(ImagePath).size() / 512);
    if (sectors == 0 || !ReadMapfile(map, sectors, states, error)) {
      InfoDlg().ShowInfo(T("扇区图无法读取: ") + QString::fromUtf8(error));
      return;
    }
  }
  if (sectorMap_ == nullptr) sectorMap_ = new TSectorMapForm(this);
  // A boot sector that was not read is zeros or the default parameters: it tells nothing of the tracks.
  const TGridGeometry geometry =
      GridGeometry(static_cast<uint32_t>(states.size()), BootSectorSound(states) ? &FloppyImg1.Boot : nullptr);
  sectorMap_->OwnerOf = [this, states](uint32_t sector) { return OwnerOf(FloppyImg1, states, sector); };
  sectorMap_->ShowMap(states, geometry);
}

}  // namespace dravik
