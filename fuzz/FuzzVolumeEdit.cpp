// Fuzz target: any bytes as a volume changed in memory - folders made, files and a tree added and
// replaced, entries of the root moved, given attributes and deleted, the label set. A change that
// fails must leave every byte as it was, and a change to a volume without damage must leave none.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "author/VolumeEdit.h"
#include "fat/DirEntry.h"
#include "platform/GbkText.h"
#include "session/BootParams.h"

namespace {

using dravik::TSourceEntry;
using dravik::TVolume;

constexpr size_t MaxSectors = 5760;  // a 2.88 MB disk
constexpr uint32_t Stamp = 0x5A8B6000;  // 2025-04-11 12:00:00

// The input in whole sectors, as many as it fills or its boot fields ask for (the rest zeros),
// written into bytes (whose memory a previous input may have left).
void FillImageBytes(const uint8_t* data, size_t size, std::vector<uint8_t>& bytes) {
  size_t sectors = (size + dravik::SectorBytes - 1) / dravik::SectorBytes;
  if (size >= 64) {
    const uint16_t small = dravik::LoadLe16(data + 19);
    const uint32_t big = dravik::LoadLe32(data + 32);
    sectors = std::max<size_t>(sectors, small != 0 ? small : std::min<uint32_t>(big, MaxSectors));
  }
  bytes.assign(std::min(sectors, MaxSectors) * dravik::SectorBytes, 0);
  if (!bytes.empty()) std::memcpy(bytes.data(), data, std::min(size, bytes.size()));
}

TSourceEntry File(const std::string& name, size_t bytes) {
  TSourceEntry file;
  file.Name = name;
  file.Data.assign(bytes, 0x5A);
  file.WriteStamp = Stamp;
  file.AccessDate = static_cast<uint16_t>(Stamp >> 16);
  file.Attr = 0x20;
  return file;
}

TSourceEntry Tree() {
  TSourceEntry tree;
  tree.Name = "Tree \xE4\xB8\xAD\xE6\x96\x87";  // "Tree 中文"
  tree.IsFolder = true;
  tree.WriteStamp = Stamp;
  tree.Children.push_back(File("a.txt", 10));
  tree.Children.push_back(File("A long name that needs a run of entries.bin", 1500));
  TSourceEntry inner;
  inner.Name = "inner";
  inner.IsFolder = true;
  inner.Children.push_back(File("deep.dat", 700));
  tree.Children.push_back(std::move(inner));
  return tree;
}

// Paths of the first entries of the root as the volume names them, whatever they hold.
std::vector<std::string> RootNames(const TVolume& volume) {
  std::vector<std::string> names;
  for (size_t slot = 0; slot < 8; ++slot) {
    const size_t at = volume.RootOffset + slot * dravik::DirEntrySize;
    if (at + dravik::DirEntrySize > volume.Bytes.size()) break;
    const uint8_t* entry = volume.Bytes.data() + at;
    if (entry[0] == dravik::EntryEnd) break;
    names.push_back("\\" + dravik::GbkToUtf8(dravik::ShortName(entry)));
  }
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Kept from input to input, as a host keeps its buffers: a volume's megabytes and their copy
  // were taken from the sanitizers' allocator and faulted in for every input, most of its time.
  static TVolume volume;
  static std::vector<uint8_t> before;
  std::vector<uint8_t> bytes = std::move(volume.Bytes);
  FillImageBytes(data, size, bytes);
  volume = TVolume{};
  if (!dravik::OpenVolume(std::move(bytes), volume).empty()) return 0;
  const bool sound = dravik::FindVolumeDamage(volume).empty();
  before = volume.Bytes;
  auto check = [&](const std::string& error) {
    if (volume.Bytes.size() != before.size()) std::abort();
    if (!error.empty()) {
      if (volume.Bytes != before) std::abort();
      return;
    }
    if (sound && !dravik::FindVolumeDamage(volume).empty()) std::abort();
    before = volume.Bytes;
  };

  const std::vector<std::string> existing = RootNames(volume);
  check(dravik::MakeFolder(volume, "\\New folder", Stamp));
  check(dravik::AddSource(volume, "\\New folder", File("\xE4\xB8\xAD\xE6\x96\x87.TXT", 3000), false));
  check(dravik::AddSource(volume, "", Tree(), false));
  check(dravik::AddSource(volume, "\\New folder", File("\xE4\xB8\xAD\xE6\x96\x87.TXT", 40), true));
  check(dravik::ChangeAttributes(volume, "\\New folder\\\xE4\xB8\xAD\xE6\x96\x87.TXT", 0x01, 0x20));
  check(dravik::MoveEntry(volume, "\\New folder", "\\Tree \xE4\xB8\xAD\xE6\x96\x87"));
  check(dravik::SetVolumeLabel(volume, "FUZZ"));
  for (const std::string& name : existing) {
    check(dravik::ChangeAttributes(volume, name, 0x02, 0x01));
    check(dravik::MoveEntry(volume, name, name + "-moved"));
    check(dravik::DeleteEntry(volume, name + "-moved", true));
  }
  check(dravik::DeleteEntry(volume, "\\Tree \xE4\xB8\xAD\xE6\x96\x87", true));
  return 0;
}
