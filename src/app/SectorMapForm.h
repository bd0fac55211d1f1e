// TSectorMapForm: the window that shows a transfer's sector map - the skinned frame, the grid of
// cells, a label for each head, the geometry, a legend with the count of each state, and a close button.
#pragma once

#include <QLabel>
#include <QWidget>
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

  TkvForm* kvForm1;
  TSectorGrid* Grid;
  QLabel* GeometryLabel;
  std::vector<QLabel*> HeadLabels;
  std::vector<QLabel*> LegendLabels;  // swatch and text, a pair per state of the map
  TkvButton* ButtonClose;

 private:
  void Layout();
};

}  // namespace dravik
