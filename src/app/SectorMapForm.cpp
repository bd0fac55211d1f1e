// TSectorMapForm: the window that shows a transfer's sector map - the skinned frame, the grid of
// cells, a label for each head, the geometry, a legend with the count of each state, and a close button.
#include "app/SectorMapForm.h"

#include <algorithm>

#include "skin/SkinFont.h"

namespace dravik {
namespace {
constexpr int Margin = 10;
constexpr int BarHeight = 30;
constexpr int HeadLabelWidth = 44;
constexpr int LineHeight = 18;
constexpr int SwatchSize = 11;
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
  }
  return {};
}

void TSectorMapForm::ShowMap(const SectorStates& States, const TGridGeometry& Geometry) {
  Grid->SetMap(States, Geometry);
  GeometryLabel->setText(T("%1 柱面 x %2 磁头 x %3 扇区，共 %4 扇区")
                             .arg(Geometry.Cylinders)
                             .arg(Geometry.Heads)
                             .arg(Geometry.SectorsPerTrack)
                             .arg(States.size()));
  for (QLabel* label : HeadLabels) delete label;
  for (QLabel* label : LegendLabels) delete label;
  HeadLabels.clear();
  LegendLabels.clear();
  // A label per head only where the bands are tall enough to carry one.
  if (Geometry.Heads <= 2)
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
  for (QLabel* label : LegendLabels) label->show();
  show();
  raise();
  activateWindow();
}

void TSectorMapForm::Layout() {
  const QSize grid = Grid->sizeHint();
  Grid->setGeometry(Margin + HeadLabelWidth, BarHeight + Margin, grid.width(), grid.height());
  for (size_t h = 0; h < HeadLabels.size(); ++h) {
    const int bandHeight = grid.height() / static_cast<int>(HeadLabels.size());
    HeadLabels[h]->setGeometry(Margin, Grid->y() + static_cast<int>(h) * bandHeight, HeadLabelWidth, bandHeight);
  }
  int y = Grid->geometry().bottom() + 1 + Margin;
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
