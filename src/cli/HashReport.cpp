// The digests that dravik-cli shows: each file's in the listing (columns after the line, fields of
// the JSON nodes) and the whole image's in info --json.
#include "cli/HashReport.h"

#include "catalog/ContentDigests.h"
#include "cli/ImageLoad.h"
#include "cli/JsonReport.h"

namespace dravik {

// Splits on commas, and each word must name a digest kind, so "md5,sha1" gives two kinds. An empty
// word, from two commas in a row or a trailing comma, is looked up like any other word. On
// failure, wrong holds that word and kinds keeps the kinds parsed before it.
bool ParseDigestList(const std::string& text, std::vector<TDigestKind>& kinds, std::string& wrong) {
  kinds.clear();
  size_t start = 0;
  while (true) {
    const size_t comma = text.find(',', start);
    const std::string word = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    TDigestKind kind{};
    if (!DigestKindNamed(word, kind)) {
      wrong = word;
      return false;
    }
    kinds.push_back(kind);
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

// Pairs kinds and digests by index up to the shorter list, with each digest's name as the key.
nlohmann::json DigestsJson(const std::vector<TDigestKind>& kinds, const std::vector<std::string>& digests) {
  nlohmann::json fields = nlohmann::json::object();
  for (size_t i = 0; i < kinds.size() && i < digests.size(); ++i) fields[DigestName(kinds[i])] = digests[i];
  return fields;
}

// The digests are indexed by node in tree order. Both branches depend on TreeJson and ListTree
// visiting the nodes in that same order. The image handle is closed once the digests are computed.
int CommandListHashed(TFloppyImg& image, const TCliOutput& out, const std::string& path, bool json,
                      const std::vector<TDigestKind>& kinds) {
  if (LoadForReading(image, path) == LoadNothing) return 1;
  const std::vector<std::vector<std::string>> digests = TreeDigests(image, image.ImageHandle, kinds);
  CloseHandle(image.ImageHandle);
  image.ImageHandle = NoHandle;
  if (json) {
    nlohmann::json nodes = TreeJson(image.Root.get());
    for (size_t i = 0; i < nodes.size() && i < digests.size(); ++i)
      if (!digests[i].empty()) nodes[i].update(DigestsJson(kinds, digests[i]));
    TCliOutput::Utf8(nodes.dump(2));
    return 0;
  }
  size_t next = 0;
  // Each line that ListTree emits takes the next node's digests as trailing columns. next counts
  // the lines, so the lines stay aligned only if ListTree emits one line per node.
  image.TestInfo = [&](TFloppyImg*, const std::string& line) {
    std::string columns;
    if (next < digests.size())
      for (const std::string& digest : digests[next]) columns += "  " + digest;
    ++next;
    out.Line(line + columns);
  };
  image.ListTree(image.Root.get());
  return 0;
}

}  // namespace dravik
