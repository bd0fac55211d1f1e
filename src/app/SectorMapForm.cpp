// TSectorMapForm: the window that shows a transfer's sector map - the skinned frame, the grid of
// cells with a tip for each, a label for each head, the cylinders along the axis, the geometry, a
// legend with the count of each state, and a close button. It opens beside its owner.
#include "app/SectorMapForm.h"

#include <algorithm>

#include "app/WindowPlacement.h"
#include "skin/SkinFont.h"

namespace dravik {
namespace {
constexpr int Margin = 10;
constexpr int BarHeight = 30;
constexpr int HeadLabelWidth = 44;
constexpr int LineHeight = 18;
constexpr int SwatchSize = 11;
constexpr int AxisHeight = 14;
constexpr int AxisLabelRoom = 8;  // pixels per digit and a little more, so that labels never touch
constexpr TColor FaceColor = 0xDFDFDF;

QString T(const char* utf8) { return QString::fromUtf8(utf8); }
}  // namespace

TSectorMapForm::TSectorMapForm(QWidget* Owner) : QWidget(Owner, Qt::Window | Qt::FramelessWindowHint) {
  setWindowTitle(T("扇区图"));
  setFont(SkinFont());
  QPalette face = palette();
  face.setColor(QPalette::Window, ToQColor(FaceColor));
  setPalette(face);
  setAutoFillBackground(true);

  kvForm1 = new TkvForm(this, biSystemMenu);
  kvForm1->SetCaption(windowTitle());
  kvForm1->SetSizeable(false);
  kvForm1->OnClickSysBtn = [this](QObject*) { close(); };
  kvForm1->Loaded();

  Grid = new TSectorGrid(this);
  Grid->TipOf = [this](uint32_t sector) { return SectorTip(sector); };
  AxisTitle = new QLabel(this);
  GeometryLabel = new QLabel(this);
  ButtonClose = new TkvButton(this);
  ButtonClose->setText(T("关闭"));
  ButtonClose->resize(60, 25);
  connect(ButtonClose, &QPushButton::clicked, this, &QWidget::close);
}

QString TSectorMapForm::StateName(SectorState State) {
  switch (State) {
    case SectorState::Good: return T("完好");
    case SectorState::Repaired: return T("已修复");
    case SectorState::Bad: return T("坏扇区");
    case SectorState::NotTried: return T("未读取");
    case SectorState::Written: return T("已写入");
    case SectorState::Failed: return T("写入失败");
    case SectorState::NotWritten: return T("未写入");
    case SectorState::Verified: return T("已校验");
    case SectorState::Mismatch: return T("校验不符");
    case SectorState::NotTrimmed: return T("未修剪");
    case SectorState::NotScraped: return T("未刮削");
  }
  return {};
}

QString TSectorMapForm::SectorTip(uint32_t Sector) const {
  const TGridGeometry& g = Grid->Geometry();
  const SectorStates& states = Grid->States();
  if (Sector >= states.size()) return {};
  QString tip = T("扇区 %1").arg(Sector);
  if (g.Basis != GridBasis::Unknown && g.Heads != 0 && g.SectorsPerTrack != 0) {
    const uint32_t track = Sector / g.SectorsPerTrack;
    // Sectors within a track count from 1, as the drive names them.
    tip += T(" (柱面 %1, 磁头 %2, 扇区 %3)").arg(track / g.Heads).arg(track % g.Heads).arg(Sector % g.SectorsPerTrack + 1);
  }
  tip += "\n" + StateName(states[Sector]);
  if (OwnerOf) {
    const QString owner = OwnerOf(Sector);
    if (!owner.isEmpty()) tip += "\n" + owner;
  }
  return tip;
}

void TSectorMapForm::ShowMap(const SectorStates& States, const TGridGeometry& Geometry) {
  Grid->SetMap(States, Geometry);
  const bool tracks = Geometry.Basis != GridBasis::Unknown;
  if (tracks)
    GeometryLabel->setText(T("%1 柱面 x %2 磁头 x %3 扇区，共 %4 扇区")
                               .arg(Geometry.Cylinders)
                               .arg(Geometry.Heads)
                               .arg(Geometry.SectorsPerTrack)
                               .arg(States.size()));
  else
    GeometryLabel->setText(T("磁道未知: 每列 %1 扇区，共 %2 扇区").arg(Geometry.SectorsPerTrack).arg(States.size()));
  AxisTitle->setText(tracks ? T("柱面") : T("扇区"));
  for (QLabel* label : HeadLabels) delete label;
  for (QLabel* label : AxisLabels) delete label;
  for (QLabel* label : LegendLabels) delete label;
  HeadLabels.clear();
  AxisLabels.clear();
  LegendLabels.clear();
  // A label per head only where the bands are tall enough to carry one, and only for real heads.
  if (tracks && Geometry.Heads <= 2)
    for (uint32_t h = 0; h < Geometry.Heads; ++h) HeadLabels.push_back(new QLabel(T("磁头 %1").arg(h), this));
  for (SectorState state : LegendStates(States)) {
    auto* swatch = new QLabel(this);
    swatch->setFixedSize(SwatchSize, SwatchSize);
    swatch->setStyleSheet(QString("background: %1; border: 1px solid #606060").arg(TSectorGrid::StateColor(state).name()));
    const auto count = std::count(States.begin(), States.end(), state);
    auto* text = new QLabel(StateName(state) + " " + QString::number(count), this);
    LegendLabels.push_back(swatch);
    LegendLabels.push_back(text);
  }
  Layout();
  // Labels made while the window is up stay hidden until shown.
  for (QLabel* label : HeadLabels) label->show();
  for (QLabel* label : AxisLabels) label->show();
  for (QLabel* label : LegendLabels) label->show();
  // Where the user has put the window already, it stays.
  if (!isVisible()) PlaceBesideOwner();
  show();
  raise();
  activateWindow();
}

void TSectorMapForm::PlaceBesideOwner() {
  PlaceBeside(*this, parentWidget() != nullptr ? parentWidget()->window() : nullptr);
}

void TSectorMapForm::LayOutAxis() {
  const TGridGeometry& g = Grid->Geometry();
  if (g.Cylinders == 0) return;
  const bool tracks = g.Basis != GridBasis::Unknown;
  // A column's number: its cylinder, or where the rows are not tracks its first sector.
  auto number = [&](uint32_t column) { return tracks ? column : column * g.SectorsPerTrack; };
  const int digits = static_cast<int>(QString::number(number(g.Cylinders - 1)).size());
  const qreal columnWidth = static_cast<qreal>(Grid->width()) / g.Cylinders;
  uint32_t step = 1;
  for (const uint32_t s : {1u, 2u, 5u, 10u, 20u, 50u, 100u, 200u, 500u, 1000u}) {
    step = s;
    if (s * columnWidth >= digits * AxisLabelRoom + 4) break;
  }
  const int y = Grid->geometry().bottom() + 2;
  AxisTitle->setGeometry(Margin, y, HeadLabelWidth, AxisHeight);
  for (uint32_t c = 0; c < g.Cylinders; c += step) {
    auto* label = new QLabel(QString::number(number(c)), this);
    label->adjustSize();
    // The number starts at its column's left edge; the last ones may not run past the grid.
    const int x = Grid->x() + static_cast<int>(c * columnWidth);
    if (x + label->width() > Grid->geometry().right() + 1 + Margin) {
      delete label;
      break;
    }
    label->setGeometry(x, y, label->width(), AxisHeight);
    AxisLabels.push_back(label);
  }
}

void TSectorMapForm::Layout() {
  const QSize grid = Grid->sizeHint();
  Grid->setGeometry(Margin + HeadLabelWidth, BarHeight + Margin, grid.width(), grid.height());
  for (size_t h = 0; h < HeadLabels.size(); ++h) {
    const int bandHeight = grid.height() / static_cast<int>(HeadLabels.size());
    HeadLabels[h]->setGeometry(Margin, Grid->y() + static_cast<int>(h) * bandHeight, HeadLabelWidth, bandHeight);
  }
  LayOutAxis();
  int y = Grid->geometry().bottom() + 1 + AxisHeight + Margin;
  GeometryLabel->setGeometry(Grid->x(), y, grid.width(), LineHeight);
  y += LineHeight + 4;
  int x = Grid->x();
  for (size_t i = 0; i + 1 < LegendLabels.size(); i += 2) {
    QLabel* text = LegendLabels[i + 1];
    text->adjustSize();
    LegendLabels[i]->move(x, y + (LineHeight - SwatchSize) / 2);
    text->setGeometry(x + SwatchSize + 4, y, text->width(), LineHeight);
    x = text->geometry().right() + 14;
  }
  const int width = std::max(Grid->geometry().right() + 1 + Margin, x);
  y += LineHeight + Margin;
  ButtonClose->move(width - Margin - ButtonClose->width(), y);
  resize(width, y + ButtonClose->height() + Margin);
}

}  // namespace dravik
