// The file and folder choosers of the main window, behind a seam: the window asks through these
// functions, which show Qt's dialogs unless a test (or another host) answers instead.
#include "app/FileChoosers.h"

#include <QFileDialog>
#include <QStringList>

namespace dravik {

namespace {
// "软盘镜像（*.img）|*.img|所有文件|*.*" becomes Qt's "软盘镜像（*.img） (*.img);;所有文件 (*.*)".
// The dialogs show only the names (HideNameFilterDetails), as written: a name that already
// mentions its pattern must not show it twice.
QStringList QtFilters(const QString& filter) {
  const QStringList parts = filter.split('|');
  QStringList filters;
  for (int i = 0; i + 1 < parts.size(); i += 2) filters << parts[i] + " (" + parts[i + 1] + ")";
  return filters;
}
}  // namespace

TFileChoosers QtFileChoosers() {
  TFileChoosers choosers;
  choosers.OpenFile = [](QWidget* parent, const QString& filter) {
    return QFileDialog::getOpenFileName(parent, QString(), QString(), QtFilters(filter).join(";;"), nullptr,
                                        QFileDialog::HideNameFilterDetails);
  };
  choosers.SaveFile = [](QWidget* parent, const QString& filter, int& selectedFilter) {
    const QStringList filters = QtFilters(filter);
    QString selected = filters.value(0);
    // The overwrite question is the window's own, asked through its message dialog.
    const QString name = QFileDialog::getSaveFileName(parent, QString(), QString(), filters.join(";;"), &selected,
                                                      QFileDialog::DontConfirmOverwrite | QFileDialog::HideNameFilterDetails);
    selectedFilter = static_cast<int>(std::max<qsizetype>(filters.indexOf(selected), 0));
    return name;
  };
  choosers.ChooseFolder = [](QWidget* parent, const QString& title) {
    return QFileDialog::getExistingDirectory(parent, title, QString(), QFileDialog::ShowDirsOnly);
  };
  return choosers;
}

}  // namespace dravik
