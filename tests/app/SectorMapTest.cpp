// The sector map window for real (offscreen): the colour of each cell, the legend and its counts,
// and the ways the main window opens it - its small control, the map beside the image and the log
// line after a transfer with failures.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTimer>

#include "TestSupport.h"
#include "app/SectorMapForm.h"
#include "app/Unit1.h"
#include "fixtures/SampleDisk.h"
#include "fixtures/SimulatedDrive.h"
#include "platform/GbkText.h"
#include "rescue/Mapfile.h"
#include "skin/KvInfoDlg.h"

namespace dravik {
namespace {

using S = SectorState;
using testing::TScratchDir;

QString T(const char* utf8) { return QString::fromUtf8(utf8); }

// 1.44 MB: sector 0 repaired, 18 (cylinder 0, head 1) and 40 bad, the last ten not tried.
SectorStates DamagedMap() {
  SectorStates states(2880, S::Good);
  states[0] = S::Repaired;
  states[18] = S::Bad;
  states[40] = S::Bad;
  std::fill(states.end() - 10, states.end(), S::NotTried);
  return states;
}

QRgb CellColour(const QImage& picture, const TSectorGrid& grid, uint32_t sector) {
  return picture.pixel(grid.CellRect(sector).center().toPoint());
}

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
  EXPECT_EQ(form.Grid->CellRect(1).top(), first.bottom());
  EXPECT_GT(form.Grid->CellRect(18).top(), form.Grid->CellRect(17).bottom()) << "a gap between the heads";
  EXPECT_EQ(form.Grid->CellRect(36).left(), first.right());
  EXPECT_EQ(form.Grid->CellRect(2879).right(), form.Grid->width());
  EXPECT_TRUE(form.Grid->CellRect(2880).isEmpty());

  EXPECT_EQ(Texts(form.LegendLabels), (QStringList{T("完好 2867"), T("已修复 1"), T("坏扇区 2"), T("未读取 10")}));
  EXPECT_EQ(Texts(form.HeadLabels), (QStringList{T("磁头 0"), T("磁头 1")}));
  EXPECT_EQ(form.GeometryLabel->text(), T("80 柱面 x 2 磁头 x 18 扇区，共 2880 扇区"));
  EXPECT_EQ(form.kvForm1->Caption(), T("扇区图"));
  EXPECT_TRUE(form.isVisible());
  EXPECT_LE(form.ButtonClose->geometry().right(), form.width());
  for (const QString& text : Texts(form.LegendLabels) + QStringList{form.GeometryLabel->text(), form.kvForm1->Caption()})
    EXPECT_EQ(QString::fromStdString(GbkToUtf8(testing::Gbk(text.toStdString()))), text) << "GBK holds it";

  QDir().mkpath(DRAVIK_SCREENSHOTS);
  QApplication::processEvents();
  form.grab().save(QString(DRAVIK_SCREENSHOTS) + "/sector-map.png");

  // A write's map, shown again in the same window.
  SectorStates written(1440, S::Verified);
  written[5] = S::Mismatch;
  form.ShowMap(written, {80, 2, 9});
  EXPECT_EQ(Texts(form.LegendLabels), (QStringList{T("已校验 1439"), T("校验不符 1")}));
  EXPECT_EQ(CellColour(form.Grid->grab().toImage(), *form.Grid, 5), TSectorGrid::StateColor(S::Mismatch).rgb());
  form.ButtonClose->click();
  EXPECT_FALSE(form.isVisible());
}

// Closes the next message dialog and keeps its text.
void CloseNextDialog(QString* text, int tries = 200) {
  QTimer::singleShot(tries == 200 ? 0 : 5, [text, tries] {
    QDialog* dialog = InfoDlg().OpenDialog();
    if (dialog == nullptr && tries > 0) return CloseNextDialog(text, tries - 1);
    ASSERT_NE(dialog, nullptr);
    for (QLabel* l : dialog->findChildren<QLabel*>())
      if (l->pixmap().isNull() && !l->text().isEmpty()) *text = l->text();
    dialog->accept();
  });
}

class SectorMapWindowTest : public ::testing::Test {
 protected:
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
  EXPECT_EQ(said, T("没有扇区图"));
  EXPECT_EQ(form->SectorMapForm(), nullptr);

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
  EXPECT_EQ(form->SectorMapForm()->Grid->Geometry(), (TGridGeometry{80, 2, 18})) << "from the boot parameters";
}

TEST_F(SectorMapWindowTest, ALogLineAfterAReadWithFailuresOpensTheMapOnADoubleClick) {
  const std::string image = dir / "disk.img";
  fixtures::SampleDisk().WriteTo(image);
  auto form = Window(image);
  auto disk = std::make_shared<fixtures::TSimulatedDisk>();
  disk->medium = fixtures::SampleDisk().Build();
  disk->badSectors = {40};
  form->FloppyImg1.MakeDrive = fixtures::SimulatedDriveFactory(disk);
  form->ButtonLoadDiskClick();
  form->TransferStates = DamagedMap();  // as the read reports them

  QTextBlock line = form->Memo1->document()->firstBlock();
  while (line.isValid() && line.text() != T("扇区图: 双击此行查看")) line = line.next();
  ASSERT_TRUE(line.isValid()) << form->Memo1->toPlainText().toStdString();
  QTextCursor at(line);
  form->Memo1->setTextCursor(at);
  form->Memo1->ensureCursorVisible();
  const QPointF point = form->Memo1->cursorRect(at).center() + QPointF(4, 0);
  QMouseEvent click(QEvent::MouseButtonDblClick, point, form->Memo1->viewport()->mapToGlobal(point), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(form->Memo1->viewport(), &click);
  ASSERT_NE(form->SectorMapForm(), nullptr);
  EXPECT_TRUE(form->SectorMapForm()->isVisible());
  EXPECT_EQ(form->SectorMapForm()->Grid->States(), DamagedMap());
}

}  // namespace
}  // namespace dravik
