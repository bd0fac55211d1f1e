// The texts the main window carries from the start: the initial log and the help text.
#pragma once

#include <QString>

namespace dravik {

QString InitialLogText();
QString HelpText();
QString AboutText();

}  // namespace dravik
