// The working folder "~DiskImage~" in the user's temporary folder on Windows (GetTempPathW).
// A junction or link planted under that name would send our files elsewhere: it is refused.
#include <string>

#include "platform/WidePath.h"
#include "platform/WorkFolder.h"

namespace dravik {

namespace {
constexpr const wchar_t* WorkFolderName = L"~DiskImage~";
}  // namespace

TWorkFolder PrepareWorkFolder() {
  TWorkFolder folder;
  wchar_t temp[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
  if (length == 0 || length > MAX_PATH) {
    folder.Error = "cannot find the temporary folder (GetTempPathW)";
    return folder;
  }
  const std::wstring wide = std::wstring(temp, length) + WorkFolderName;  // the path ends in "\"
  folder.Path = WideToUtf8(wide);
  if (!CreateDirectoryW(wide.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
    folder.Error = folder.Path + ": cannot create the working folder: " + WinErrorText(GetLastError());
    return folder;
  }
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    folder.Error = folder.Path + ": " + WinErrorText(GetLastError());
  } else if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    folder.Error = folder.Path + ": refusing a working folder that is a junction or a symbolic link";
  } else if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    folder.Error = folder.Path + ": the working folder is not a folder";
  }
  return folder;
}

std::string InWorkFolder(const std::string& workFolder, const std::string& name) { return workFolder + "\\" + name; }

}  // namespace dravik
