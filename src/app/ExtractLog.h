// What the window says during and after an extraction: a log line for each node that was not written,
// told as it is passed over, and the closing message with the total written.
#pragma once

#include <QString>
#include <QStringList>

#include "fat/ExtractReport.h"

namespace dravik {

// The line for a node passed over, told as the extraction passes over it; its name with its
// control characters shown visibly.
QString PassedOverLine(const TPassedOver& node);

// After the extraction: a line for a folder that could not be written into or lacked the space.
QStringList ExtractLogLines(const TExtractReport& report, const QString& folder);

// "文件解压完毕!" and, on a second line, the files and bytes written.
QString ExtractDoneText(const TExtractReport& report);

}  // namespace dravik
