// The hash log of an image read from a disk: its digests in the tagged layout of the coreutils,
// "SHA256 (a.img) = ...", which md5sum -c, sha256sum -c and cksum -c check beside the image.
#include "catalog/HashLog.h"

#include <cerrno>
#include <cstring>

#include "platform/FileReplace.h"
#include "platform/HostPlatform.h"

namespace dravik {

namespace {
// The tags the coreutils write and read for each kind.
const char* DigestTag(TDigestKind kind) {
  switch (kind) {
    case TDigestKind::Md5: return "MD5";
    case TDigestKind::Sha1: return "SHA1";
    case TDigestKind::Sha256: break;
  }
  return "SHA256";
}

// The part after the last separator; where names follow Windows rules "\\" and ":" end a folder too.
std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of(HostHasWindowsNames() ? "/\\:" : "/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}
}  // namespace

std::string HashLogPathFor(const std::string& imagePath) { return imagePath + ".hashes"; }

std::string HashLogText(const std::string& fileName, const std::vector<TDigestKind>& kinds,
                        const std::vector<std::string>& digests) {
  std::string name;
  bool escaped = false;
  for (char c : fileName) {
    if (c == '\\' || c == '\n' || c == '\r') {
      escaped = true;
      name += '\\';
      name += c == '\\' ? '\\' : (c == '\n' ? 'n' : 'r');
    } else {
      name += c;
    }
  }
  std::string text;
  for (size_t i = 0; i < kinds.size() && i < digests.size(); ++i)
    text += std::string(escaped ? "\\" : "") + DigestTag(kinds[i]) + " (" + name + ") = " + digests[i] + "\n";
  return text;
}

std::string WriteHashLog(const std::string& imagePath, const std::vector<TDigestKind>& kinds,
                         const std::vector<std::string>& digests) {
  const std::string logPath = HashLogPathFor(imagePath);
  const std::string text = HashLogText(BaseName(imagePath), kinds, digests);
  std::string tempPath;
  int error = 0;
  THandle file = CreateBeside(logPath, tempPath, error, TNewFileAccess::Usual);
  if (file <= 0) return logPath + ": cannot create the hash log: " + std::strerror(error);
  if (WriteAt(file, 0, text.data(), text.size()) != text.size()) {
    error = errno;
    DiscardNew(file, tempPath);
    return logPath + ": cannot write the hash log: " + std::strerror(error != 0 ? error : EIO);
  }
  if (!ReplaceWithNew(file, tempPath, logPath, error))
    return logPath + ": cannot put the hash log in place: " + std::strerror(error);
  return {};
}

}  // namespace dravik
