// The sector map window for real (offscreen): the colour of each cell, the legend and its counts,
// and the ways the main window opens it - its small control, the map beside the image and the log
// line after a transfer with failures.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QHelpEvent>
#include <QTextBlock>
#include <QTimer>
#include <QToolTip>
#include <cmath>

#include "TestSupport.h"
#include "app/SectorMapForm.h"
#include "app/Unit1.h"
#include "fixtures/Fat12Builder.h"
#include "fixtures/SampleDisk.h"
#include "fixtures/SimulatedDrive.h"
#include "platform/GbkText.h"
#include "rescue/Mapfile.h"
#include "skin/KvInfoDlg.h"

namespace dravik {
namespace {

using S = SectorState;
using testing::TScratchDir;

// Each test builds a real sector map window or main window offscreen and checks it by reading back
// what it draws: pixels at cell centres, label texts, widget positions and tooltip text. The
// helpers above the tests build the damaged 2880-sector map that most tests share, sample one
// cell's pixel, and collect the non-empty label texts. The main-window tests share a scratch
// directory through the fixture, which holds the image, its map file and the data and config
// folders. Any message dialog that a click opens is closed by a timer that CloseNextDialog
// schedules before that click, and the test reads the text it kept once the click returns.
QString T(const char* utf8) { return QString::fromUtf8(utf8); }

// 1.44 MB: sector 0 repaired, 18 (cylinder 0, head 1) and 40 bad, the last ten not tried.
SectorStates DamagedMap() {
  // 2880 is 80 cylinders x 2 heads x 18 sectors, so 2880 - 1 - 2 - 10 leaves the 2867 good sectors
  // the legend counts; sector 40 is 40 / 36 = cylinder 1 with remainder 4, which is head 0, sector
  // 5.
  SectorStates states(2880, S::Good);
  states[0] = S::Repaired;
  states[18] = S::Bad;
  states[40] = S::Bad;
  std::fill(states.end() - 10, states.end(), S::NotTried);
  return states;
}

// Sampling the cell's centre keeps any border or gap between cells out of the comparison.
QRgb CellColour(const QImage& picture, const TSectorGrid& grid, uint32_t sector) {
  return picture.pixel(grid.CellRect(sector).center().toPoint());
}

// Skipping empty labels lets the tests compare only the entries shown, whatever number of label
// widgets the form keeps.
QStringList Texts(const std::vector<QLabel*>& labels) {
  QStringList texts;
  for (QLabel* label : labels)
    if (!label->text().isEmpty()) texts << label->text();
  return texts;
}

TEST(SectorMapForm, ACellPerSectorInTheColourOfItsState) {
  TSectorMapForm form;
  form.ShowMap(DamagedMap(), {80, 2, 18});
  const QImage picture = form.Grid->grab().toImage();
  const struct {
    uint32_t sector;
    S state;
  } cells[] = {{0, S::Repaired}, {1, S::Good}, {17, S::Good}, {18, S::Bad}, {40, S::Bad}, {2869, S::Good},
               {2870, S::NotTried}, {2879, S::NotTried}};
  for (const auto& c : cells)
    EXPECT_EQ(CellColour(picture, *form.Grid, c.sector), TSectorGrid::StateColor(c.state).rgb()) << c.sector;

  // A column per cylinder; head 1's band below head 0's.
  const QRectF first = form.Grid->CellRect(0);
  EXPECT_EQ(first.topLeft(), QPointF(0, 0));
  // Sector 1 starts where sector 0 ends, so the sectors of a track run down a column.
  EXPECT_EQ(form.Grid->CellRect(1).top(), first.bottom());
  EXPECT_GT(form.Grid->CellRect(18).top(), form.Grid->CellRect(17).bottom()) << "a gap between the heads";
  // Sector 36 = 2 heads x 18 is cylinder 1's first sector, so it opens the second column.
  EXPECT_EQ(form.Grid->CellRect(36).left(), first.right());
  EXPECT_EQ(form.Grid->CellRect(2879).right(), form.Grid->width());
  // A sector past the end gets an empty rectangle rather than a cell.
  EXPECT_TRUE(form.Grid->CellRect(2880).isEmpty());

  EXPECT_EQ(Texts(form.LegendLabels), (QStringList{T("完好 2867"), T("已修复 1"), T("坏扇区 2"), T("未读取 10")}));
  EXPECT_EQ(Texts(form.HeadLabels), (QStringList{T("磁头 0"), T("磁头 1")}));
  EXPECT_EQ(form.GeometryLabel->text(), T("80 柱面 x 2 磁头 x 18 扇区，共 2880 扇区"));
  EXPECT_EQ(form.kvForm1->Caption(), T("扇区图"));
  EXPECT_TRUE(form.isVisible());
  EXPECT_LE(form.ButtonClose->geometry().right(), form.width());
  // Each text is turned into GBK and back, so it must hold only characters GBK can encode.
  for (const QString& text : Texts(form.LegendLabels) + QStringList{form.GeometryLabel->text(), form.kvForm1->Caption()})
    EXPECT_EQ(QString::fromStdString(GbkToUtf8(testing::Gbk(text.toStdString()))), text) << "GBK holds it";

  QDir().mkpath(DRAVIK_SCREENSHOTS);
  // Pending events are handled first so the saved screenshot shows the finished layout.
  QApplication::processEvents();
  form.grab().save(QString(DRAVIK_SCREENSHOTS) + "/sector-map.png");

  // A write's map, shown again in the same window.
  SectorStates written(1440, S::Verified);
  written[5] = S::Mismatch;
  form.ShowMap(written, {80, 2, 9});
  // Only the states in the new map are listed, so no count is left over from the earlier map.
  EXPECT_EQ(Texts(form.LegendLabels), (QStringList{T("已校验 1439"), T("校验不符 1")}));
  EXPECT_EQ(CellColour(form.Grid->grab().toImage(), *form.Grid, 5), TSectorGrid::StateColor(S::Mismatch).rgb());
  form.ButtonClose->click();
  EXPECT_FALSE(form.isVisible());
}

// Closes the next message dialog and keeps its text.
void CloseNextDialog(QString* text, int tries = 200) {
  // The first try runs at once and each retry waits 5 ms, which gives about a second for the
  // dialog to appear before the assert fails. The click that opens the dialog is still running
  // while this timer fires, so the timer has to be scheduled before that click.
  QTimer::singleShot(tries == 200 ? 0 : 5, [text, tries] {
    QDialog* dialog = InfoDlg().OpenDialog();
    if (dialog == nullptr && tries > 0) return CloseNextDialog(text, tries - 1);
    ASSERT_NE(dialog, nullptr);
    // The last non-empty text label without a picture wins, so an icon label is never taken for
    // the message.
    for (QLabel* l : dialog->findChildren<QLabel*>())
      if (l->pixmap().isNull() && !l->text().isEmpty()) *text = l->text();
    dialog->accept();
  });
}

class SectorMapWindowTest : public ::testing::Test {
 protected:
  // Each window gets its own data and config folders inside the scratch directory, so tests never
  // share settings.
  std::unique_ptr<TForm1> Window(const std::string& image) {
    return std::make_unique<TForm1>(QStringList{QString::fromStdString(image)}, QtFileChoosers(),
                                    TAssociationFolders{QString::fromStdString(dir / "data"),
                                                        QString::fromStdString(dir / "config")});
  }
  TScratchDir dir;
};

TEST_F(SectorMapWindowTest, TheControlShowsTheMapBesideTheImage) {
  const std::string image = dir / "disk.img";
  fixtures::SampleDisk().WriteTo(image);
  auto form = Window(image);
  QString said;
  CloseNextDialog(&said);
  form->ButtonSectorMap->click();
  // With no map file beside the image, the click only shows a message and no map window is made.
  EXPECT_EQ(said, T("没有扇区图"));
  EXPECT_EQ(form->SectorMapForm(), nullptr);

  // The second line covers 0x200 bytes, a single sector, and the message names the file and that
  // line.
  testing::WriteFile(image + ".map", {'0', ' ', '+', '\n', '0', ' ', '0', 'x', '2', '0', '0', ' ', '+', '\n'});
  CloseNextDialog(&said);
  form->ButtonSectorMap->click();
  EXPECT_TRUE(said.startsWith(T("扇区图无法读取: ") + QString::fromStdString(image + ".map:2: describes 1 sectors")))
      << said.toStdString();

  std::string error;
  ASSERT_TRUE(WriteMapfile(image + ".map", DamagedMap(), error)) << error;
  form->ButtonSectorMap->click();
  ASSERT_NE(form->SectorMapForm(), nullptr);
  EXPECT_TRUE(form->SectorMapForm()->isVisible());
  // The map's note keeps a sector repaired from the second FAT copy apart from one read.
  EXPECT_EQ(form->SectorMapForm()->Grid->States(), DamagedMap());
  // The boot sector was read, so the geometry is taken from its parameters and marked that way.
  EXPECT_EQ(form->SectorMapForm()->Grid->Geometry(), (TGridGeometry{80, 2, 18, GridBasis::BootSector}))
      << "from the boot parameters";
}

TEST(SectorMapForm, CylindersAlongTheAxisAndATipNamingEachCell) {
  TSectorMapForm form;
  form.ShowMap(DamagedMap(), {80, 2, 18, GridBasis::BootSector});
  EXPECT_EQ(form.AxisTitle->text(), T("柱面"));
  QStringList numbers;
  // Cylinders are numbered every 5, which gives 0 to 75.
  for (int c = 0; c < 80; c += 5) numbers << QString::number(c);
  EXPECT_EQ(Texts(form.AxisLabels), numbers);
  for (QLabel* label : form.AxisLabels) {
    const uint32_t cylinder = label->text().toUInt();
    // 36 sectors per cylinder puts each axis number at the left edge of its cylinder's first cell.
    EXPECT_EQ(label->x(), form.Grid->x() + static_cast<int>(form.Grid->CellRect(cylinder * 36).left())) << cylinder;
    EXPECT_GT(label->y(), form.Grid->geometry().bottom()) << "under the grid";
    EXPECT_LT(label->geometry().bottom(), form.GeometryLabel->y()) << "above the geometry";
  }

  EXPECT_EQ(form.SectorTip(40), T("扇区 40 (柱面 1, 磁头 0, 扇区 5)\n坏扇区"));
  EXPECT_EQ(form.SectorTip(18), T("扇区 18 (柱面 0, 磁头 1, 扇区 1)\n坏扇区"));
  // A non-empty owner text becomes a third line of the tip; an empty one adds nothing.
  form.OwnerOf = [](uint32_t sector) { return sector == 2879 ? T("文件: \\LAST.TXT") : QString(); };
  EXPECT_EQ(form.SectorTip(2879), T("扇区 2879 (柱面 79, 磁头 1, 扇区 18)\n未读取\n文件: \\LAST.TXT"));
  for (uint32_t s : {0u, 17u, 18u, 40u, 1000u, 2879u})
    EXPECT_EQ(form.Grid->SectorAt(form.Grid->CellRect(s).center()), s);
  // A point outside the grid gives -1, not a sector number.
  EXPECT_EQ(form.Grid->SectorAt(QPointF(-1, 0)), -1);

  // Hovering shows the tip.
  const QPoint at = form.Grid->CellRect(40).center().toPoint();
  QHelpEvent help(QEvent::ToolTip, at, form.Grid->mapToGlobal(at));
  // The help event goes straight to the grid, which must answer it with the tip for the cell under
  // the point.
  QCoreApplication::sendEvent(form.Grid, &help);
  EXPECT_EQ(QToolTip::text(), T("扇区 40 (柱面 1, 磁头 0, 扇区 5)\n坏扇区"));
  // The tip is hidden again so it cannot show up in later tests.
  QToolTip::hideText();

  // Where the tracks are not known the columns are runs of sectors, and nothing names a head.
  form.ShowMap(SectorStates(2000, S::Good), GridGeometry(2000));
  EXPECT_EQ(form.AxisTitle->text(), T("扇区"));
  EXPECT_TRUE(form.HeadLabels.empty());
  EXPECT_EQ(form.GeometryLabel->text(), T("磁道未知: 每列 18 扇区，共 2000 扇区"));
  EXPECT_EQ(form.SectorTip(40), T("扇区 40\n完好"));
  ASSERT_GE(form.AxisLabels.size(), 2u);
  EXPECT_EQ(form.AxisLabels[0]->text(), "0");
  EXPECT_EQ(form.AxisLabels[1]->text().toUInt() % 18, 0u) << "a column's first sector";
}

// Relative luminance of sRGB, for the contrast of two colours as eyes that mix red and green see it.
double Luminance(const QColor& c) {
  // Each channel is made linear first, so a mid-grey of 0.5 counts as about 0.21 before the
  // weights are applied.
  auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

TEST(SectorMapForm, EveryStateHasItsOwnColourAndAFailedWriteStandsOutFromVerified) {
  std::vector<S> states;
  for (S s : {S::NotTried, S::Good, S::Repaired, S::Bad, S::Written, S::Failed, S::NotWritten, S::Verified, S::Mismatch,
              S::NotTrimmed, S::NotScraped})
    states.push_back(s);
  // Eleven states give 55 pairs, and every pair must differ in colour.
  for (size_t i = 0; i < states.size(); ++i) {
    EXPECT_FALSE(TSectorMapForm::StateName(states[i]).isEmpty());
    for (size_t j = i + 1; j < states.size(); ++j)
      EXPECT_NE(TSectorGrid::StateColor(states[i]), TSectorGrid::StateColor(states[j])) << i << " " << j;
  }
  const double failed = Luminance(TSectorGrid::StateColor(S::Failed));
  const double verified = Luminance(TSectorGrid::StateColor(S::Verified));
  // The contrast ratio runs from 1 for equal colours to 21 for black on white; at least 3 is
  // required here.
  EXPECT_GE((std::max(failed, verified) + 0.05) / (std::min(failed, verified) + 0.05), 3.0);

  TSectorMapForm form;
  SectorStates map(2880, S::Good);
  map[5] = S::NotTrimmed;
  map[6] = S::NotScraped;
  form.ShowMap(map, {80, 2, 18});
  EXPECT_EQ(Texts(form.LegendLabels), (QStringList{T("完好 2878"), T("未修剪 1"), T("未刮削 1")}));
  const QImage picture = form.Grid->grab().toImage();
  EXPECT_EQ(CellColour(picture, *form.Grid, 5), TSectorGrid::StateColor(S::NotTrimmed).rgb());
  EXPECT_EQ(CellColour(picture, *form.Grid, 6), TSectorGrid::StateColor(S::NotScraped).rgb());
}

TEST_F(SectorMapWindowTest, TheMapOpensBesideTheWindowAndNamesTheFileOfEachSector) {
  // A folder SUB on cluster 2 (sector 33), DATA.BIN in it on clusters 3 and 4 (sectors 34, 35).
  fixtures::TFat12Builder disk;
  fixtures::TEntry sub;
  sub.shortName = "SUB        ";
  // 0x10 is the FAT directory attribute; short names are padded to 8 + 3 characters.
  sub.attr = 0x10;
  const int folder = disk.AddDir(fixtures::TFat12Builder::RootDir, sub);
  fixtures::TEntry data;
  data.shortName = "DATA    BIN";
  // 1000 bytes need two 512-byte clusters, so the file spans two sectors.
  disk.AddFile(folder, data, std::string(1000, 'd'));
  const std::string image = dir / "disk.img";
  disk.WriteTo(image);
  auto form = Window(image);
  form->move(100, 80);
  form->show();
  SectorStates states(2880, S::Good);
  states[35] = S::Bad;
  form->TransferStates = states;
  form->ButtonSectorMap->click();
  TSectorMapForm* map = form->SectorMapForm();
  ASSERT_NE(map, nullptr);
  const QRect room = form->screen()->availableGeometry();
  // Which way the window goes depends on whether the screen has room to the right of the main
  // window.
  if (form->frameGeometry().right() + map->frameGeometry().width() < room.right())
    EXPECT_GT(map->x(), form->frameGeometry().right()) << "beside the main window, not over it";
  else
    EXPECT_GT(map->x(), form->x()) << "pushed in from the screen's edge, towards the side with room";
  EXPECT_TRUE(room.contains(map->frameGeometry())) << "within the screen";
  // Its top lines up with the main window's frame, not with its client area.
  EXPECT_EQ(map->y(), form->frameGeometry().top());
  ASSERT_TRUE(map->OwnerOf);
  EXPECT_EQ(map->OwnerOf(35), T("文件: \\SUB\\DATA.BIN"));
  EXPECT_EQ(map->OwnerOf(34), T("文件: \\SUB\\DATA.BIN")) << "a good sector of the file too";
  EXPECT_EQ(map->OwnerOf(33), T("目录: \\SUB"));
  EXPECT_EQ(map->OwnerOf(0), T("引导扇区"));
  // A sector that no file, folder or system area uses is reported as free.
  EXPECT_EQ(map->OwnerOf(2000), T("空闲空间"));
  EXPECT_TRUE(map->SectorTip(35).endsWith(T("坏扇区\n文件: \\SUB\\DATA.BIN"))) << map->SectorTip(35).toStdString();

  // Moved by the user, the window stays where it was put when shown again.
  map->move(300, 300);
  form->ButtonSectorMap->click();
  // Once the window exists, showing it again does not move it back beside the main window.
  EXPECT_EQ(map->pos(), QPoint(300, 300));

  // A boot sector that was never read is not taken for the disk's: 1,440 sectors by their size.
  SectorStates unread(1440, S::Good);
  unread[0] = S::Bad;
  form->TransferStates = unread;
  form->ButtonSectorMap->click();
  // With sector 0 bad the geometry comes from the count alone, 1440 sectors giving 9 per track.
  EXPECT_EQ(map->Grid->Geometry(), (TGridGeometry{80, 2, 9})) << "the loaded image says 18 per track";
}

TEST_F(SectorMapWindowTest, ALogLineAfterAReadWithFailuresOpensTheMapOnADoubleClick) {
  const std::string image = dir / "disk.img";
  fixtures::SampleDisk().WriteTo(image);
  auto form = Window(image);
  auto disk = std::make_shared<fixtures::TSimulatedDisk>();
  disk->medium = fixtures::SampleDisk().Build();
  disk->badSectors = {40};
  // The drive is built by the factory, so the load reads the simulated disk with sector 40
  // failing.
  form->FloppyImg1.MakeDrive = fixtures::SimulatedDriveFactory(disk);
  form->ButtonLoadDiskClick();
  // A known map replaces the one from the read, so the comparison at the end is exact.
  form->TransferStates = DamagedMap();  // as the read reports them

  QTextBlock line = form->Memo1->document()->firstBlock();
  while (line.isValid() && line.text() != T("扇区图: 双击此行查看")) line = line.next();
  ASSERT_TRUE(line.isValid()) << form->Memo1->toPlainText().toStdString();
  QTextCursor at(line);
  form->Memo1->setTextCursor(at);
  // The line is scrolled into view so its cursor rectangle lies inside the viewport; the 4 px
  // shift puts the click on the text rather than on its left edge.
  form->Memo1->ensureCursorVisible();
  const QPointF point = form->Memo1->cursorRect(at).center() + QPointF(4, 0);
  QMouseEvent click(QEvent::MouseButtonDblClick, point, form->Memo1->viewport()->mapToGlobal(point), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  // The viewport is the widget that receives the text box's mouse events, so the double-click is
  // sent there.
  QCoreApplication::sendEvent(form->Memo1->viewport(), &click);
  ASSERT_NE(form->SectorMapForm(), nullptr);
  EXPECT_TRUE(form->SectorMapForm()->isVisible());
  EXPECT_EQ(form->SectorMapForm()->Grid->States(), DamagedMap());
}

}  // namespace
}  // namespace dravik
