// Message digests of files and whole images (MD5, SHA-1, SHA-256), computed in one pass over the
// bytes, for listings, the read's hash log, DFXML and the catalogue.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dravik {

enum class TDigestKind : uint8_t { Md5, Sha1, Sha256 };

// The lower-case names used on the command line, in JSON and in DFXML ("md5", "sha1", "sha256").
const char* DigestName(TDigestKind kind);
// The kind of such a name; false for any other text.
bool DigestKindNamed(const std::string& name, TDigestKind& kind);
// Every kind, in the order above.
std::vector<TDigestKind> AllDigestKinds();

// Takes bytes in pieces and gives the lower-case hexadecimal digest of all of them, for each kind
// asked for at construction.
class TDigester {
 public:
  explicit TDigester(std::vector<TDigestKind> kinds);
  ~TDigester();
  TDigester(const TDigester&) = delete;
  TDigester& operator=(const TDigester&) = delete;

  void Update(const uint8_t* data, size_t size);
  // The digests, in the order of the kinds given; the digester is spent afterwards.
  std::vector<std::string> Finish();

 private:
  struct TState;
  std::vector<TDigestKind> kinds_;
  std::vector<std::unique_ptr<TState>> states_;
};

// Whether SHA-256 may use the processor's SHA instructions where it has them (the default); the
// tests turn them off to check the portable rounds too. Digesters made afterwards follow it.
void AllowDigestInstructions(bool allowed);

// One kind's digest of a whole buffer.
std::string DigestOf(TDigestKind kind, const uint8_t* data, size_t size);

}  // namespace dravik
