// The extract command of dravik-cli: the image's tree into a folder, with one error line for
// each node that could not be written and a summary with the total written.
#pragma once

#include <string>

#include "session/FloppyImg.h"

namespace dravik {

// Tells each node that the extraction of image passes over on stderr as it happens, after
// notDone ("not extracted").
void TellPassedOver(TFloppyImg& image, const std::string& notDone);

// Tells what an extraction into folder did on stderr: why nothing was written (work names it:
// "extraction"), or the summary after done ("extracted"); the exit status, 0 only when everything
// was written.
int ExtractionStatus(const TExtractReport& report, const std::string& folder, const std::string& work,
                     const std::string& done);

int CommandExtract(TFloppyImg& image, const std::string& path, const std::string& folder);

}  // namespace dravik
