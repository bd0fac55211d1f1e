// Where the window's documentation link points: the README installed with the program, found from
// the program's own folder, else the README of the source tree the program was built from.
#include "app/DocumentationUrl.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace dravik {

QString DocumentationUrl(const QString& programDir, const QString& docFromProgram, const QString& sourceReadme) {
  // Relative to the program, as a package installs under another prefix than the build was told.
  const QString installed = QDir::cleanPath(programDir + "/" + docFromProgram + "/README.md");
  return QUrl::fromLocalFile(QFileInfo(installed).isFile() ? installed : sourceReadme).toString();
}

QString DocumentationUrl() {
  return DocumentationUrl(QCoreApplication::applicationDirPath(), QStringLiteral(DRAVIK_DOC_FROM_BINDIR),
                          QStringLiteral(DRAVIK_SOURCE_README));
}

}  // namespace dravik
