// Where the window's documentation link points: the README installed with the program, found from
// the program's own folder, else the README of the source tree the program was built from.
#pragma once

#include <QString>

namespace dravik {

// The file URL of README.md in programDir/docFromProgram when that file exists, else of sourceReadme.
QString DocumentationUrl(const QString& programDir, const QString& docFromProgram, const QString& sourceReadme);

// The same for the running program, with the folders its build names.
QString DocumentationUrl();

}  // namespace dravik
