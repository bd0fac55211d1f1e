// TSectorGrid: the sector map as a picture - one coloured cell per sector, a column per cylinder
// and, for each head, a band of rows, one per sector of the track - and a tip naming a cell.
#include "app/SectorGrid.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>
#include <cmath>

namespace dravik {
namespace {
constexpr int PreferredCell = 6;
constexpr int HeadGap = 4;  // between the bands of two heads
constexpr QSize SmallestGrid(240, 54);
constexpr QSize LargestGrid(640, 400);
const QColor LineColour(96, 96, 96);
}  // namespace

TSectorGrid::TSectorGrid(QWidget* Parent) : QWidget(Parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

QColor TSectorGrid::StateColor(SectorState State) {
  switch (State) {
    case SectorState::Good: return {0, 168, 0};
    case SectorState::Repaired: return {0, 160, 224};
    case SectorState::Bad: return {224, 0, 0};
    case SectorState::NotTried: return {200, 200, 200};
    case SectorState::Written: return {144, 208, 144};
    // Bright against the dark green of verified sectors, for eyes that tell red from green poorly too.
    case SectorState::Failed: return {255, 160, 0};
    case SectorState::NotWritten: return {160, 160, 160};
    case SectorState::Verified: return {0, 112, 0};
    case SectorState::Mismatch: return {208, 0, 208};
    case SectorState::NotTrimmed: return {240, 220, 0};
    case SectorState::NotScraped: return {128, 64, 255};
  }
  return {};
}

void TSectorGrid::SetMap(const SectorStates& States, const TGridGeometry& Geometry) {
  if (States == states_ && Geometry == geometry_) return;
  states_ = States;
  geometry_ = Geometry;
  updateGeometry();
  update();
}

QSize TSectorGrid::sizeHint() const {
  const int heads = static_cast<int>(std::max<uint32_t>(geometry_.Heads, 1));
  const int width = static_cast<int>(std::min<uint32_t>(geometry_.Cylinders, 1000)) * PreferredCell;
  const int height = static_cast<int>(std::min<uint32_t>(geometry_.Heads * geometry_.SectorsPerTrack, 1000)) *
                         PreferredCell + (heads - 1) * HeadGap;
  return {std::clamp(width, SmallestGrid.width(), LargestGrid.width()),
          std::clamp(height, SmallestGrid.height(), LargestGrid.height())};
}

QRectF TSectorGrid::CellRect(uint32_t Sector) const {
  const TGridGeometry& g = geometry_;
  if (Sector >= states_.size() || g.Cylinders == 0 || g.Heads == 0 || g.SectorsPerTrack == 0) return {};
  const uint32_t track = Sector / g.SectorsPerTrack;
  const uint32_t cylinder = track / g.Heads;
  const uint32_t head = track % g.Heads;
  const uint32_t row = head * g.SectorsPerTrack + Sector % g.SectorsPerTrack;
  const qreal cellWidth = static_cast<qreal>(width()) / g.Cylinders;
  const qreal cellHeight = static_cast<qreal>(height() - HeadGap * static_cast<int>(g.Heads - 1)) /
                           (static_cast<qreal>(g.Heads) * g.SectorsPerTrack);
  return {cylinder * cellWidth, row * cellHeight + head * HeadGap, cellWidth, cellHeight};
}

int64_t TSectorGrid::SectorAt(const QPointF& At) const {
  const TGridGeometry& g = geometry_;
  if (g.Cylinders == 0 || g.Heads == 0 || g.SectorsPerTrack == 0 || width() <= 0 || !rect().contains(At.toPoint()))
    return -1;
  // The inverse of CellRect: the column gives the cylinder, the band the head, the row the sector.
  const qreal cellWidth = static_cast<qreal>(width()) / g.Cylinders;
  const qreal bandHeight = static_cast<qreal>(height() - HeadGap * static_cast<int>(g.Heads - 1)) / g.Heads;
  const qreal cellHeight = bandHeight / g.SectorsPerTrack;
  const auto cylinder = static_cast<uint32_t>(std::clamp<qreal>(std::floor(At.x() / cellWidth), 0, g.Cylinders - 1));
  const auto head = static_cast<uint32_t>(std::clamp<qreal>(std::floor(At.y() / (bandHeight + HeadGap)), 0, g.Heads - 1));
  const qreal inBand = At.y() - head * (bandHeight + HeadGap);
  if (inBand >= bandHeight) return -1;  // the gap between two heads
  const auto sector = static_cast<uint32_t>(std::clamp<qreal>(std::floor(inBand / cellHeight), 0, g.SectorsPerTrack - 1));
  const uint64_t s = (static_cast<uint64_t>(cylinder) * g.Heads + head) * g.SectorsPerTrack + sector;
  return s < states_.size() ? static_cast<int64_t>(s) : -1;
}

bool TSectorGrid::event(QEvent* event) {
  if (event->type() != QEvent::ToolTip) return QWidget::event(event);
  const auto* help = static_cast<QHelpEvent*>(event);
  const int64_t sector = SectorAt(help->pos());
  if (sector < 0 || !TipOf) {
    QToolTip::hideText();
    event->ignore();
    return true;
  }
  // The tip stays while the pointer is within the same cell.
  QToolTip::showText(help->globalPos(), TipOf(static_cast<uint32_t>(sector)), this,
                     CellRect(static_cast<uint32_t>(sector)).toAlignedRect());
  return true;
}

void TSectorGrid::paintEvent(QPaintEvent*) {
  QPainter canvas(this);
  canvas.fillRect(rect(), LineColour);
  for (uint32_t s = 0; s < states_.size(); ++s) {
    QRectF cell = CellRect(s);
    // Cells big enough keep a line of the background between them.
    if (cell.width() >= 3) cell.setRight(cell.right() - 1);
    if (cell.height() >= 3) cell.setBottom(cell.bottom() - 1);
    canvas.fillRect(cell, StateColor(states_[s]));
  }
}

}  // namespace dravik
