// The lock that a change of an image holds from reading it to putting the new file in its place,
// on Windows: a mutex named after the file's identity, so that no handle of the lock keeps the
// image from being opened or replaced; taken again when the name meanwhile got a new file.
#include <cstdio>

#include "platform/ImageLock.h"
#include "platform/SameFile.h"
#include "platform/WidePath.h"

namespace dravik {

namespace {
constexpr int Attempts = 1000;
}  // namespace

TImageLock::TImageLock(const std::string& path) {
  for (int attempt = 0; attempt < Attempts; ++attempt) {
    const TFileId id = FileIdOf(path);
    if (!id.known) return;
    wchar_t name[80];
    std::swprintf(name, sizeof name / sizeof name[0], L"Local\\DravikImageChange-%llx-%llx",
                  static_cast<unsigned long long>(id.device), static_cast<unsigned long long>(id.inode));
    HANDLE mutex = CreateMutexW(nullptr, FALSE, name);
    if (mutex == nullptr) return;
    // An abandoned mutex (a change that ended without letting go) is taken over as it is.
    const DWORD waited = WaitForSingleObject(mutex, INFINITE);
    if ((waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) && id.Matches(FileIdOf(path))) {
      held_ = reinterpret_cast<intptr_t>(mutex);
      return;
    }
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) ReleaseMutex(mutex);
    ::CloseHandle(mutex);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) return;
  }
}

TImageLock::~TImageLock() {
  if (held_ == -1) return;
  HANDLE mutex = reinterpret_cast<HANDLE>(held_);
  ReleaseMutex(mutex);
  ::CloseHandle(mutex);
}

}  // namespace dravik
