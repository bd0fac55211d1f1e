// Message digests of files and whole images: a stand-in that gives empty digests until the real
// implementation is merged.
#include "catalog/Digests.h"

namespace dravik {

struct TDigester::TState {};

const char* DigestName(TDigestKind kind) {
  switch (kind) {
    case TDigestKind::Md5: return "md5";
    case TDigestKind::Sha1: return "sha1";
    case TDigestKind::Sha256: return "sha256";
  }
  return "";
}

TDigester::TDigester(std::vector<TDigestKind> kinds) : kinds_(std::move(kinds)) {}
TDigester::~TDigester() = default;
void TDigester::Update(const uint8_t*, size_t) {}
std::vector<std::string> TDigester::Finish() { return std::vector<std::string>(kinds_.size()); }
std::string DigestOf(TDigestKind, const uint8_t*, size_t) { return {}; }

}  // namespace dravik
