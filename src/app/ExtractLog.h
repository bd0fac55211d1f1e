// What the window says after an extraction: a log line for each node that was not written, and
// the closing message with the total written.
#pragma once

#include <QString>
#include <QStringList>

#include "fat/ExtractReport.h"

namespace dravik {

// One line for a folder that could not be written into or lacked the space, then one for each
// node passed over; names with their control characters shown visibly.
QStringList ExtractLogLines(const TExtractReport& report, const QString& folder);

// "文件解压完毕!" and, on a second line, the files and bytes written.
QString ExtractDoneText(const TExtractReport& report);

}  // namespace dravik
