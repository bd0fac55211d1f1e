// Shared helpers of the test suites: scratch folders, files, GBK literals, captured reports.
#include "TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/GbkText.h"

namespace dravik::testing {

TScratchDir::~TScratchDir() {
  std::error_code ec;
  // Read-only folders (and on Windows read-only files) left by a test must not stop the clean-up.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (!it->is_symlink(ec))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

namespace {
// Paths are UTF-8 on every system; a narrow path would be read in the ANSI code page on Windows.
std::filesystem::path Utf8Path(const std::string& path) {
  return std::filesystem::path(std::u8string(path.begin(), path.end()));
}
}  // namespace

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(Utf8Path(path), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(Utf8Path(path), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int LoadBuilt(TFloppyImg& image, const fixtures::TFat12Builder& disk, const TScratchDir& dir) {
  disk.WriteTo(dir / "built.img");
  return image.LoadImage(dir / "built.img");
}

std::vector<std::string> ChildNames(const TDirTreeNode& folder) {
  std::vector<std::string> names;
  for (const TDirTreeNode* n = folder.FirstChild.get(); n != nullptr; n = n->NextSibling.get()) names.push_back(n->Name);
  return names;
}

std::string Gbk(const std::string& utf8) { return Utf8ToGbk(utf8); }

TTemporaryFolderOverride::TTemporaryFolderOverride(const std::string& folder) {
  for (const char* name : {"TMPDIR", "TMP"}) {
    const char* old = std::getenv(name);
    saved_.push_back({name, old != nullptr, old != nullptr ? old : ""});
    SetEnvironment(name, folder);
  }
}

TTemporaryFolderOverride::~TTemporaryFolderOverride() {
  for (const TSaved& saved : saved_) {
    if (saved.was)
      SetEnvironment(saved.name, saved.value);
    else
      UnsetEnvironment(saved.name);
  }
}

TCapture::TCapture(TFloppyImg& image) {
  image.TestInfo = [this](TFloppyImg*, const std::string& line) { lines.push_back(line); };
}

}  // namespace dravik::testing
