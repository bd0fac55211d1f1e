// TSectorGrid: the sector map as a picture - one coloured cell per sector, a column per cylinder
// and, for each head, a band of rows, one per sector of the track - and a tip naming a cell.
#pragma once

#include <QColor>
#include <QRectF>
#include <QWidget>
#include <functional>

#include "rescue/MapGrid.h"

namespace dravik {

class TSectorGrid : public QWidget {
  Q_OBJECT

 public:
  explicit TSectorGrid(QWidget* Parent = nullptr);

  void SetMap(const SectorStates& States, const TGridGeometry& Geometry);
  const SectorStates& States() const { return states_; }
  const TGridGeometry& Geometry() const { return geometry_; }

  // Where the sector's cell lies in the widget; empty for a sector outside the map.
  QRectF CellRect(uint32_t Sector) const;
  // The sector whose cell holds the point, or -1.
  int64_t SectorAt(const QPointF& At) const;
  static QColor StateColor(SectorState State);

  // The tool tip of a sector's cell; none when not set.
  std::function<QString(uint32_t Sector)> TipOf;

  QSize sizeHint() const override;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  SectorStates states_;
  TGridGeometry geometry_;
};

}  // namespace dravik
