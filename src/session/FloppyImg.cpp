// TFloppyImg: construction, destruction, report lines and closing of the open image.
// The other operations live with the subsystem they belong to (formats/, fat/, drive/).
#include "session/FloppyImg.h"

#include "platform/HostPlatform.h"
#include "platform/WorkFolder.h"

namespace dravik {

namespace {
const char* PlatformText(uint32_t platformId) {
  switch (platformId) {
    case PlatformWin32s: return "Win3.1 System";
    case PlatformWin9x: return "9X system";
    case PlatformNT: return "NT system";
    default: return "unkown system";
  }
}
}  // namespace

TFloppyImg::TFloppyImg(void* /*AOwner*/) {
  PlatformId = HostPlatformId();
  Report(PlatformText(PlatformId));
  TWorkFolder folder = PrepareWorkFolder();
  WorkDir = folder.Path;
  WorkDirError = folder.Error;
}

TFloppyImg::~TFloppyImg() { CloseImage(); }

void TFloppyImg::Report(const std::string& Text) {
  if (TestInfo) TestInfo(this, Text);
}

void TFloppyImg::CloseImage() {
  Root.reset();
  Fat.clear();
  Fat.shrink_to_fit();
  CloseHandle(ImageHandle);
}

}  // namespace dravik
