// The catalogue database (SQLite, one file): its versioned schema, the images already recorded,
// one image's rows written in one transaction, and the answers to "which disks hold this file?"
// and "which disks are damaged?".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "catalog/CatalogRecord.h"

struct sqlite3;

namespace dravik {

// The schema this program writes and reads; a database of another is refused, never changed.
constexpr int CatalogSchemaVersion = 1;

// What a re-run compares an image file with, by its path bytes.
struct TKnownImage {
  int64_t FileSize = 0;
  int64_t FileModified = 0;
  std::string FileSha256;
  int64_t MapModified = -1;  // the last write of the map beside it; -1 without one
};
using TKnownImages = std::unordered_map<std::string, TKnownImage>;

// A file or whole image that a search found. FilePath is empty when the image itself matched.
struct TFoundFile {
  std::string ImagePath;  // the path as text (PathText)
  std::string FilePath;
  int64_t Size = 0;
  std::string Sha256;
};

struct TDamagedImage {
  std::string ImagePath;
  uint32_t SectorsNotGood = 0;
  uint32_t DamagedFiles = 0;
};

class TCatalogDb {
 public:
  // For recording: creates the file with the schema when it is missing or empty. Refuses (null,
  // error set) a database that is locked, read-only, damaged, not a catalogue or of another
  // schema version; such a file is left as it was.
  static std::unique_ptr<TCatalogDb> OpenForWriting(const std::string& path, std::string& error);
  // For searching: the file must be a catalogue of this schema; nothing is ever written.
  static std::unique_ptr<TCatalogDb> OpenForReading(const std::string& path, std::string& error);
  ~TCatalogDb();
  TCatalogDb(const TCatalogDb&) = delete;
  TCatalogDb& operator=(const TCatalogDb&) = delete;

  // The images recorded whole (without an error), for skipping unchanged ones.
  bool LoadKnown(TKnownImages& known, std::string& error);
  // The rows of one image in one transaction, replacing those recorded before under its path;
  // on failure nothing of it is recorded and the earlier rows stay.
  bool Record(const TImageRecord& image, std::string& error);
  // Files whose long or short name is name (letters of ASCII in either case), or whose digest (or
  // whose image's) is the hexadecimal text given.
  bool Find(const std::string& nameOrDigest, std::vector<TFoundFile>& found, std::string& error);
  // Images with sectors that their map does not call good, or files on such sectors.
  bool Damaged(std::vector<TDamagedImage>& damaged, std::string& error);

 private:
  TCatalogDb(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}
  static std::unique_ptr<TCatalogDb> Open(const std::string& path, bool write, std::string& error);
  bool CheckSchema(bool create, std::string& error);
  std::string Failure(const std::string& doing) const;
  sqlite3* db_;
  std::string path_;
  bool writing_ = false;
};

}  // namespace dravik
