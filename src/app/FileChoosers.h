// The file and folder choosers of the main window, behind a seam: the window asks through these
// functions, which show Qt's dialogs unless a test (or another host) answers instead.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>

namespace dravik {

struct TFileChoosers {
  // Filters as "name|pattern|name|pattern"; returns the chosen path ("" when cancelled).
  std::function<QString(QWidget* parent, const QString& filter)> OpenFile;
  // Also tells which filter entry (0-based) was selected.
  std::function<QString(QWidget* parent, const QString& filter, int& selectedFilter)> SaveFile;
  std::function<QString(QWidget* parent, const QString& title)> ChooseFolder;
};

TFileChoosers QtFileChoosers();

}  // namespace dravik
