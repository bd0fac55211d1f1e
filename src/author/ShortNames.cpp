// Names as Windows writes them on a FAT volume: the 8.3 short name in code page 936 (GBK) made
// from a long name, with numeric tails and the hashed form, and the long-name run's checksum.
#include "author/ShortNames.h"

#include <span>
#include <string_view>
#include <vector>

#include "author/NameMatch.h"
#include "fat/DirEntry.h"
#include "platform/GbkText.h"
#include "platform/Utf16Text.h"
#include "platform/VisibleText.h"

namespace dravik {

namespace {

constexpr size_t MostLongNameUnits = 255;
constexpr size_t BaseBytes = 8;
constexpr size_t ExtensionBytes = 3;
constexpr size_t LabelBytes = 11;
// "~1" to "~4" on the basis come first; then the hashed form, whose tail may grow this far.
constexpr uint32_t PlainTails = 4;
constexpr uint32_t MostTail = 999999;

constexpr std::string_view ForbiddenInLongNames = "\"*/:<>?\\|";
constexpr std::string_view ForbiddenInShortNames = "+,;=[]";
constexpr std::string_view ForbiddenInLabels = "\"*+,./:;<=>?[\\]|";

// One character of a name: its UTF-8 bytes and its code point.
struct TChar {
  std::string_view Utf8;
  char32_t Code;
};

bool SplitCharacters(std::string_view utf8, std::vector<TChar>& chars) {
  for (size_t at = 0, length = 0; at < utf8.size(); at += length) {
    char32_t code;
    if (!DecodeUtf8(utf8, at, code, length)) return false;
    chars.push_back({utf8.substr(at, length), code});
  }
  return true;
}

bool IsIn(char32_t code, std::string_view set) {
  return code != 0 && code < 0x80 && set.find(static_cast<char>(code)) != std::string_view::npos;
}

bool IsControl(char32_t code) { return code < 0x20 || code == 0x7F; }

// The GBK bytes of a character beyond ASCII; empty when GBK cannot hold it. The converter gives
// "?" for those, and "?" itself is ASCII, so never asked for here.
std::string GbkCharacter(const TChar& c) {
  std::string gbk = Utf8ToGbk(c.Utf8);
  return gbk == "?" ? std::string() : gbk;
}

// The character as the error text shows it: control characters as escapes.
std::string Shown(const TChar& c) { return "\"" + VisibleControls(c.Utf8) + "\""; }

// The basis name: the GBK characters of the name part and of the extension.
struct TBasis {
  std::vector<std::string> Base;
  std::vector<std::string> Extension;
  bool Lossless = true;  // it holds the long name whole, but for the case of letters
  bool SameCase = true;  // and no letter had to be made upper case
};

// The characters of one part of the basis, as many whole characters as fit in limit bytes:
// blanks and dots dropped, letters upper case as Windows makes them, characters a short name
// cannot hold (also as upper case) as "_".
std::vector<std::string> BasisPart(std::span<const TChar> chars, size_t limit, TBasis& basis) {
  std::vector<std::string> part;
  size_t bytes = 0;
  for (const TChar& c : chars) {
    std::string gbk;
    if (c.Code == ' ' || c.Code == '.') {
      basis.Lossless = false;
      continue;
    }
    TChar upper = c;
    std::string upperUtf8;
    if (c.Code <= 0xFFFF && FoldNameUnit(static_cast<char16_t>(c.Code)) != c.Code) {
      upper.Code = FoldNameUnit(static_cast<char16_t>(c.Code));
      upperUtf8 = Utf16ToUtf8(std::u16string(1, static_cast<char16_t>(upper.Code)));
      upper.Utf8 = upperUtf8;
      basis.SameCase = false;
    }
    if (IsIn(upper.Code, ForbiddenInShortNames)) {
      gbk = "_";
      basis.Lossless = false;
    } else if (upper.Code < 0x80) {
      gbk = static_cast<char>(upper.Code);
    } else if ((gbk = GbkCharacter(upper)).empty()) {
      gbk = "_";
      basis.Lossless = false;
    }
    if (bytes + gbk.size() > limit) {  // a double-byte character is never split
      basis.Lossless = false;
      break;
    }
    bytes += gbk.size();
    part.push_back(std::move(gbk));
  }
  return part;
}

// Leading dots dropped, the extension what follows the last dot that is left, the other dots and
// every blank dropped.
TBasis MakeBasis(std::span<const TChar> chars) {
  TBasis basis;
  size_t start = 0;
  while (start < chars.size() && chars[start].Code == '.') ++start;
  if (start > 0) basis.Lossless = false;
  size_t dot = chars.size();
  for (size_t i = start; i < chars.size(); ++i)
    if (chars[i].Code == '.') dot = i;
  basis.Base = BasisPart(chars.subspan(start, dot - start), BaseBytes, basis);
  if (dot < chars.size()) basis.Extension = BasisPart(chars.subspan(dot + 1), ExtensionBytes, basis);
  if (basis.Base.empty()) {  // a name of blanks before its extension
    basis.Base.push_back("_");
    basis.Lossless = false;
  }
  return basis;
}

// The 11 stored bytes: as much of stem as leaves room for tail in 8 bytes, the tail, the
// extension; blank-padded, a first byte 0xE5 as EntryKanjiE5.
TShortName Pack(const std::vector<std::string>& stem, std::string_view tail,
                const std::vector<std::string>& extension) {
  TShortName name;
  for (const std::string& c : stem) {
    if (name.size() + c.size() + tail.size() > BaseBytes) break;
    name += c;
  }
  name += tail;
  name.resize(BaseBytes, ' ');
  for (const std::string& c : extension) name += c;
  name.resize(ShortNameBytes, ' ');
  if (static_cast<uint8_t>(name[0]) == EntryDeleted) name[0] = static_cast<char>(EntryKanjiE5);
  return name;
}

// The hash of the long name in the hashed form: a running sum of its UTF-16 units, spread by a
// multiplication taken as a signed 32-bit number made positive, reduced modulo a prime, and shown
// as four hex digits lowest first.
std::string LongNameHash(const std::u16string& units) {
  uint16_t sum = 0;
  for (char16_t unit : units) sum = static_cast<uint16_t>(sum * 0x25 + unit);
  uint32_t spread = static_cast<uint32_t>(sum) * 314159269u;
  if (spread > 0x7FFFFFFFu) spread = 0u - spread;
  const auto hash = static_cast<uint16_t>(spread % 1000000007u);
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string digits;
  for (int shift = 0; shift < 16; shift += 4) digits += Hex[(hash >> shift) & 0x0F];
  return digits;
}

}  // namespace

TNaming NameEntry(const std::string& utf8Name, const std::function<bool(const TShortName&)>& taken) {
  TNaming naming;
  std::vector<TChar> chars;
  if (!SplitCharacters(utf8Name, chars)) {
    naming.Error = "the name is not valid UTF-8";
    return naming;
  }
  for (const TChar& c : chars) {
    if (c.Code < 0x20) {
      naming.Error = "a FAT name cannot hold the control character " + Shown(c);
      return naming;
    }
    if (IsIn(c.Code, ForbiddenInLongNames)) {
      naming.Error = "a FAT name cannot hold " + Shown(c);
      return naming;
    }
  }
  // Windows drops trailing dots and blanks from every name it is given.
  while (!chars.empty() && (chars.back().Code == '.' || chars.back().Code == ' ')) chars.pop_back();
  if (chars.empty()) {
    naming.Error = utf8Name.empty() ? "the name is empty" : "the name is nothing but dots and blanks";
    return naming;
  }
  const size_t kept = static_cast<size_t>(chars.back().Utf8.data() + chars.back().Utf8.size() - utf8Name.data());
  Utf8ToUtf16(std::string_view(utf8Name).substr(0, kept), naming.LongName);
  if (naming.LongName.size() > MostLongNameUnits) {
    naming.Error = "the name is longer than 255 UTF-16 units";
    return naming;
  }

  const TBasis basis = MakeBasis(chars);
  if (basis.Lossless) {
    naming.ShortName = Pack(basis.Base, "", basis.Extension);
    naming.NeedsLongName = !basis.SameCase;
    if (!taken(naming.ShortName)) return naming;
    if (!naming.NeedsLongName) {
      naming.Error = "the name is in use in the folder";
      naming.ShortName.clear();
      return naming;
    }
  }
  naming.NeedsLongName = true;
  for (uint32_t tail = 1; tail <= PlainTails; ++tail) {
    naming.ShortName = Pack(basis.Base, "~" + std::to_string(tail), basis.Extension);
    if (!taken(naming.ShortName)) return naming;
  }
  // The hashed form: the first two bytes of the basis (whole characters), four hex digits of the
  // long name's hash, and a tail from "~1", the stem shortened as the tail grows.
  std::vector<std::string> stem;
  size_t stemBytes = 0;
  for (const std::string& c : basis.Base) {
    if (stemBytes + c.size() > 2) break;
    stemBytes += c.size();
    stem.push_back(c);
  }
  for (char digit : LongNameHash(naming.LongName)) stem.emplace_back(1, digit);
  for (uint32_t tail = 1; tail <= MostTail; ++tail) {
    naming.ShortName = Pack(stem, "~" + std::to_string(tail), basis.Extension);
    if (!taken(naming.ShortName)) return naming;
  }
  naming.ShortName.clear();
  naming.Error = "no short name is left for it in the folder";
  return naming;
}

std::string KeptName(const std::string& utf8Name) {
  const TNaming naming = NameEntry(utf8Name, [](const TShortName&) { return false; });
  return naming.LongName.empty() ? utf8Name : Utf16ToUtf8(naming.LongName);
}

uint8_t LongNameChecksum(const TShortName& shortName) {
  uint8_t sum = 0;
  for (size_t i = 0; i < ShortNameBytes; ++i) {
    const auto c = i < shortName.size() ? static_cast<uint8_t>(shortName[i]) : uint8_t{' '};
    sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + c);
  }
  return sum;
}

std::string CheckVolumeLabel(const std::string& utf8Label, std::string& labelBytes) {
  labelBytes.clear();
  std::vector<TChar> chars;
  if (!SplitCharacters(utf8Label, chars)) return "the volume label is not valid UTF-8";
  while (!chars.empty() && chars.back().Code == ' ') chars.pop_back();
  size_t start = 0;
  while (start < chars.size() && chars[start].Code == ' ') ++start;
  std::string label;
  for (size_t i = start; i < chars.size(); ++i) {
    const TChar& c = chars[i];
    if (IsControl(c.Code)) return "a volume label cannot hold the control character " + Shown(c);
    if (IsIn(c.Code, ForbiddenInLabels)) return "a volume label cannot hold " + Shown(c);
    if (c.Code >= 'a' && c.Code <= 'z') {
      label += static_cast<char>(c.Code - 'a' + 'A');
    } else if (c.Code < 0x80) {
      label += static_cast<char>(c.Code);
    } else {
      const std::string gbk = GbkCharacter(c);
      if (gbk.empty()) return "a volume label cannot hold " + Shown(c) + ": it has no GBK code";
      label += gbk;
    }
  }
  if (label.size() > LabelBytes) return "the volume label is longer than 11 bytes in GBK";
  if (!label.empty()) label.resize(LabelBytes, ' ');
  labelBytes = std::move(label);
  return {};
}

}  // namespace dravik
