// TSectorMapForm: the window that shows a transfer's sector map - the skinned frame, the grid of
// cells with a tip for each, a label for each head, the cylinders along the axis, the geometry, a
// legend with the count of each state, and a close button. It opens beside its owner.
#pragma once

#include <QLabel>
#include <QWidget>
#include <functional>
#include <vector>

#include "app/SectorGrid.h"
#include "skin/KvButton.h"
#include "skin/KvForm.h"

namespace dravik {

class TSectorMapForm : public QWidget {
  Q_OBJECT

 public:
  explicit TSectorMapForm(QWidget* Owner = nullptr);

  // Shows States on the grid of Geometry, lays the window out for it and brings it up.
  void ShowMap(const SectorStates& States, const TGridGeometry& Geometry);

  // The window's name for a state: "完好", "坏扇区", "未读取" ...
  static QString StateName(SectorState State);

  // The tip of a sector's cell: "扇区 40 (柱面 1, 磁头 0, 扇区 5)", its state, and what OwnerOf says.
  QString SectorTip(uint32_t Sector) const;
  // What the sector holds ("文件: \SUB\DATA.BIN"); empty when not known. Set by the host.
  std::function<QString(uint32_t Sector)> OwnerOf;

  TkvForm* kvForm1;
  TSectorGrid* Grid;
  QLabel* GeometryLabel;
  std::vector<QLabel*> HeadLabels;
  QLabel* AxisTitle;                  // "柱面" (or "扇区" where the rows are not tracks)
  std::vector<QLabel*> AxisLabels;    // a number under every few columns
  std::vector<QLabel*> LegendLabels;  // swatch and text, a pair per state of the map
  TkvButton* ButtonClose;

 private:
  void Layout();
  void LayOutAxis();
  // Beside the owner window, on its screen; where there is no room, left of it or within it.
  void PlaceBesideOwner();
};

}  // namespace dravik
