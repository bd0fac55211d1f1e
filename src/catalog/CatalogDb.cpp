// The catalogue database (SQLite, one file): its versioned schema, the images already recorded,
// one image's rows written in one transaction, and the answers to "which disks hold this file?"
// and "which disks are damaged?".
#include "catalog/CatalogDb.h"

#include <sqlite3.h>

#include <cctype>

#include "catalog/PathText.h"

namespace dravik {

namespace {

// Schema version 1. Texts are UTF-8; an image's path is kept as its exact bytes (path_bytes, the
// key) and as text (path, with bytes that are not UTF-8 as \xHH). Times are ISO 8601 local
// date-times as FAT stores them, NULL where a stamp is not a real date; digests lower-case hex,
// NULL where not known.
constexpr const char* SchemaSql = R"sql(
CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE images (
  id INTEGER PRIMARY KEY,
  path TEXT NOT NULL,
  path_bytes BLOB NOT NULL UNIQUE,
  file_size INTEGER NOT NULL,
  file_mtime_ns INTEGER NOT NULL,
  file_sha256 TEXT,
  error TEXT,
  format TEXT,
  raw_size INTEGER,
  md5 TEXT,
  sha1 TEXT,
  sha256 TEXT,
  label TEXT,
  serial INTEGER,
  bytes_per_sector INTEGER,
  sectors_per_cluster INTEGER,
  reserved_sectors INTEGER,
  fat_count INTEGER,
  root_entries INTEGER,
  total_sectors INTEGER,
  sector_count INTEGER,
  media_descriptor INTEGER,
  sectors_per_fat INTEGER,
  sectors_per_track INTEGER,
  heads INTEGER,
  hidden_sectors INTEGER,
  file_system_type TEXT,
  files INTEGER,
  folders INTEGER,
  deleted_entries INTEGER,
  sectors_not_good INTEGER,
  map_error TEXT,
  map_mtime_ns INTEGER
);
CREATE TABLE files (
  id INTEGER PRIMARY KEY,
  image_id INTEGER NOT NULL REFERENCES images(id) ON DELETE CASCADE,
  path TEXT NOT NULL,
  long_name TEXT NOT NULL,
  short_name TEXT,
  dir INTEGER NOT NULL,
  size INTEGER NOT NULL,
  attr INTEGER NOT NULL,
  write_time TEXT,
  create_time TEXT,
  access_time TEXT,
  md5 TEXT,
  sha1 TEXT,
  sha256 TEXT,
  deleted INTEGER NOT NULL,
  recoverability TEXT,
  damaged_sectors INTEGER NOT NULL
);
CREATE INDEX files_image ON files(image_id);
CREATE INDEX files_long_name ON files(long_name COLLATE NOCASE);
CREATE INDEX files_sha256 ON files(sha256);
)sql";

// One prepared statement, finalized when it goes.
class TStatement {
 public:
  // Prepares the statement and sets ok_ only when preparation succeeds; on failure stmt_ stays
  // null and Ok() is false, so every caller checks Ok() before binding, and the destructor's
  // finalize of a null statement does nothing.
  TStatement(sqlite3* db, const char* sql) { ok_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) == SQLITE_OK; }
  ~TStatement() { sqlite3_finalize(stmt_); }
  TStatement(const TStatement&) = delete;
  TStatement& operator=(const TStatement&) = delete;
  bool Ok() const { return ok_; }
  // Gives the raw handle for the calls this wrapper does not cover, such as sqlite3_column_blob in
  // LoadKnown.
  sqlite3_stmt* operator*() const { return stmt_; }

  // The length is given in bytes, so the whole string is bound, embedded NUL bytes included.
  // SQLITE_TRANSIENT makes SQLite copy the text, so a temporary string such as PathText's result
  // may end right after the bind. Indexes are the 1-based ?N numbers of the SQL.
  void Text(int at, const std::string& text) {
    sqlite3_bind_text(stmt_, at, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }
  // Empty text is not known: NULL.
  void TextOrNull(int at, const std::string& text) {
    if (text.empty())
      sqlite3_bind_null(stmt_, at);
    else
      Text(at, text);
  }
  // Bound as a BLOB, so path_bytes is stored and compared byte for byte, whatever the encoding of
  // the path.
  void Blob(int at, const std::string& bytes) {
    sqlite3_bind_blob(stmt_, at, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
  }
  void Int(int at, int64_t value) { sqlite3_bind_int64(stmt_, at, value); }
  void Null(int at) { sqlite3_bind_null(stmt_, at); }
  // SQLITE_ROW, SQLITE_DONE or the error.
  int Step() { return sqlite3_step(stmt_); }
  // Steps once, then resets the statement so it can be bound and run again, as the files loop in
  // Record does with one statement for every entry. A returned row counts as success as well as
  // DONE.
  bool Run() {
    const int code = Step();
    sqlite3_reset(stmt_);
    return code == SQLITE_DONE || code == SQLITE_ROW;
  }
  // A NULL column reads as an empty string. The length comes from sqlite3_column_bytes after the
  // text call, so the whole value is kept.
  std::string ColumnText(int at) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, at));
    return text == nullptr ? std::string() : std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt_, at)));
  }
  // A NULL column reads as 0.
  int64_t ColumnInt(int at) const { return sqlite3_column_int64(stmt_, at); }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  bool ok_ = false;
};

// sqlite3_exec runs every statement of the text in turn, which is how all of SchemaSql is created
// in one call. Its error message is dropped; Failure reads it back from the connection instead.
bool Execute(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// The three accepted lengths are the hex lengths of MD5, SHA-1 and SHA-256. Any other text, or one
// with a non-hex character, is searched as a name. So "readme.txt" is a name, while a 32-character
// name made only of hex digits is taken as a digest.
bool IsDigestText(const std::string& text) {
  if (text.size() != 32 && text.size() != 40 && text.size() != 64) return false;
  for (const char c : text)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// Digests are stored in lower-case hex and compared with plain equality, so an upper-case query
// such as "D41D…" must be lowered to match.
std::string LowerAscii(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

std::unique_ptr<TCatalogDb> TCatalogDb::OpenForWriting(const std::string& path, std::string& error) {
  return Open(path, true, error);
}

std::unique_ptr<TCatalogDb> TCatalogDb::OpenForReading(const std::string& path, std::string& error) {
  return Open(path, false, error);
}

// The object is made even when opening fails, because Failure needs the connection's error message
// and the destructor closes the handle. writing_ is still false then, so a failed open never
// changes the journal mode.
std::unique_ptr<TCatalogDb> TCatalogDb::Open(const std::string& path, bool write, std::string& error) {
  sqlite3* db = nullptr;
  // Only writing may create the file; reading a path that does not exist fails with CANTOPEN.
  const int flags = write ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY;
  const int code = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  std::unique_ptr<TCatalogDb> catalog(new TCatalogDb(db, path));
  if (code != SQLITE_OK) {
    error = catalog->Failure("cannot open the catalogue");
    return nullptr;
  }
  // Extended codes give Failure more detail; it masks them back to the primary code.
  sqlite3_extended_result_codes(db, 1);
  // Another program's write transaction is waited for a little, then reported: never for ever.
  sqlite3_busy_timeout(db, 2000);
  // A read-write open of a file that cannot be written still succeeds, only read-only, so this is
  // checked here and the open is refused.
  if (write && sqlite3_db_readonly(db, "main") == 1) {
    error = path + ": the catalogue is read-only; nothing was recorded";
    return nullptr;
  }
  if (!catalog->CheckSchema(write, error)) return nullptr;
  // While a run writes, commits go into a write-ahead log that is put on the disk at checkpoints:
  // each image stays one transaction, whole or absent after any crash, without a flush to the
  // disk for every image (which made the run wait on the disk most of its time).
  if (write && (!Execute(db, "PRAGMA journal_mode = WAL") || !Execute(db, "PRAGMA synchronous = NORMAL") ||
                !Execute(db, "PRAGMA cache_size = -32768") || !Execute(db, "PRAGMA wal_autocheckpoint = 8192"))) {
    error = catalog->Failure("cannot write the catalogue");
    return nullptr;
  }
  // Set only after every step succeeded, so the destructor switches the journal back only on
  // connections that were set up for writing.
  catalog->writing_ = write;
  return catalog;
}

TCatalogDb::~TCatalogDb() {
  // Back to one file that any SQL tool reads, also from a read-only medium; a log that cannot be
  // folded in (a full disk) stays beside it and is read with it.
  if (writing_) Execute(db_, "PRAGMA journal_mode = DELETE");
  sqlite3_close(db_);
}

// Builds "path: doing: reason (message)". The mask takes the primary code out of an extended one:
// SQLITE_BUSY_SNAPSHOT, 517, gives 517 & 0xFF = 5, SQLITE_BUSY. For a code not listed, only
// SQLite's own message follows "doing".
std::string TCatalogDb::Failure(const std::string& doing) const {
  const int code = db_ == nullptr ? SQLITE_NOMEM : sqlite3_extended_errcode(db_);
  std::string reason;
  switch (code & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: reason = "the catalogue is locked by another program (it holds a write transaction)"; break;
    case SQLITE_READONLY: reason = "the catalogue is read-only"; break;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT: reason = "not an SQLite database, or a damaged one"; break;
    case SQLITE_FULL: reason = "the disk is full"; break;
    case SQLITE_CANTOPEN: reason = "cannot be opened"; break;
    default: break;
  }
  const std::string message = db_ == nullptr ? "out of memory" : sqlite3_errmsg(db_);
  return path_ + ": " + doing + ": " + (reason.empty() ? message : reason + " (" + message + ")");
}

// With create, BEGIN IMMEDIATE takes the write lock at once. The schema and its meta rows are then
// written in the same transaction, so a crash leaves either no tables or the whole schema.
bool TCatalogDb::CheckSchema(bool create, std::string& error) {
  // A write lock first: a catalogue that another program is writing is reported before any work.
  if (!Execute(db_, create ? "BEGIN IMMEDIATE" : "BEGIN")) {
    error = Failure("cannot read the catalogue");
    return false;
  }
  // Every refusal ends the open transaction before it returns the message.
  auto refuse = [&](const std::string& message) {
    error = message;
    Execute(db_, "ROLLBACK");
    return false;
  };
  int64_t tables = 0;
  {
    // Counts every schema object (tables and indexes alike); zero means an empty or new file.
    TStatement count(db_, "SELECT count(*) FROM sqlite_master");
    if (!count.Ok() || count.Step() != SQLITE_ROW) return refuse(Failure("cannot read the catalogue"));
    tables = count.ColumnInt(0);
  }
  // Only a writing open creates the schema. A reading open of an empty file goes on to the meta
  // lookup and is refused as not a catalogue.
  if (tables == 0 && create) {
    if (!Execute(db_, SchemaSql)) return refuse(Failure("cannot create the catalogue"));
    TStatement insert(db_, "INSERT INTO meta (key, value) VALUES ('schema_version', ?1), ('program', 'dravik')");
    if (!insert.Ok()) return refuse(Failure("cannot create the catalogue"));
    insert.Text(1, std::to_string(CatalogSchemaVersion));
    if (!insert.Run() || !Execute(db_, "COMMIT")) return refuse(Failure("cannot create the catalogue"));
    return Execute(db_, "PRAGMA foreign_keys = ON");
  }
  TStatement meta(db_, "SELECT value FROM meta WHERE key = 'schema_version'");
  // When there is no meta table the prepare fails, and the connection's code, SQLITE_ERROR, is
  // used instead of a step result.
  const int found = meta.Ok() ? meta.Step() : sqlite3_errcode(db_);
  // No such table, or no version in it: another program's database. Any other failure is damage.
  if (found != SQLITE_ROW && found != SQLITE_DONE && (found & 0xFF) != SQLITE_ERROR)
    return refuse(Failure("cannot read the catalogue"));
  // DONE here means a meta table with no schema_version row, which is also refused.
  if (found != SQLITE_ROW)
    return refuse(path_ + ": not a Dravik catalogue (it has no schema version); it was left as it is");
  const std::string version = meta.ColumnText(0);
  // The version is compared as text, for example "1" against std::to_string(1).
  if (version != std::to_string(CatalogSchemaVersion))
    return refuse(path_ + ": a catalogue of schema version " + version + "; this dravik-cli knows version " +
                  std::to_string(CatalogSchemaVersion) + " only; it was left as it is");
  Execute(db_, "COMMIT");
  return Execute(db_, "PRAGMA foreign_keys = ON");
}

// Only rows with no error are loaded, so an image recorded with an error is described again on
// every run. ifnull maps a missing map time to -1, the same value TKnownImage uses for "no map"; a
// NULL file_sha256 becomes empty text.
bool TCatalogDb::LoadKnown(TKnownImages& known, std::string& error) {
  TStatement select(db_, "SELECT path_bytes, file_size, file_mtime_ns, file_sha256, ifnull(map_mtime_ns, -1) FROM images "
                         "WHERE error IS NULL");
  if (!select.Ok()) {
    error = Failure("cannot read the catalogue");
    return false;
  }
  int code;
  while ((code = select.Step()) == SQLITE_ROW) {
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(*select, 0));
    // A zero-length blob comes back as a null pointer; the guard builds an empty string from it
    // instead.
    std::string path(bytes == nullptr ? "" : bytes, static_cast<size_t>(sqlite3_column_bytes(*select, 0)));
    known[path] = {select.ColumnInt(1), select.ColumnInt(2), select.ColumnText(3), select.ColumnInt(4)};
  }
  if (code != SQLITE_DONE) {
    error = Failure("cannot read the catalogue");
    return false;
  }
  return true;
}

// Runs in one write transaction. It looks the image up by its path bytes, removes that image's old
// file rows, updates the image row or inserts a new one, then inserts every entry. Any failed step
// rolls the whole image back.
bool TCatalogDb::Record(const TImageRecord& image, std::string& error) {
  const std::string doing = "cannot record " + PathText(image.Path);
  auto fail = [&] {
    error = Failure(doing);
    Execute(db_, "ROLLBACK");
    return false;
  };
  // There is no transaction yet, so there is nothing to roll back.
  if (!Execute(db_, "BEGIN IMMEDIATE")) {
    error = Failure(doing);
    return false;
  }
  int64_t id = 0;
  {
    TStatement find(db_, "SELECT id FROM images WHERE path_bytes = ?1");
    if (!find.Ok()) return fail();
    find.Blob(1, image.Path);
    const int code = find.Step();
    // id 0 stands for "not recorded yet"; the INSERT path then lets SQLite choose the id.
    if (code == SQLITE_ROW) id = find.ColumnInt(0);
    else if (code != SQLITE_DONE) return fail();
  }
  if (id != 0) {
    // The image row is updated in place rather than deleted, so the cascade does not fire, and its
    // old files must be removed here.
    TStatement drop(db_, "DELETE FROM files WHERE image_id = ?1");
    if (!drop.Ok()) return fail();
    drop.Int(1, id);
    if (!drop.Run()) return fail();
  }
  // The image row keeps its id when it is replaced, so that a catalogue made again in the same
  // order is the same database.
  TStatement row(db_, id != 0 ? R"sql(UPDATE images SET path = ?1, path_bytes = ?2, file_size = ?3, file_mtime_ns = ?4,
      file_sha256 = ?5, error = ?6, format = ?7, raw_size = ?8, md5 = ?9, sha1 = ?10, sha256 = ?11, label = ?12,
      serial = ?13, bytes_per_sector = ?14, sectors_per_cluster = ?15, reserved_sectors = ?16, fat_count = ?17,
      root_entries = ?18, total_sectors = ?19, sector_count = ?20, media_descriptor = ?21, sectors_per_fat = ?22,
      sectors_per_track = ?23, heads = ?24, hidden_sectors = ?25, file_system_type = ?26, files = ?27, folders = ?28,
      deleted_entries = ?29, sectors_not_good = ?30, map_error = ?31, map_mtime_ns = ?32 WHERE id = ?33)sql"
                                  : R"sql(INSERT INTO images (path, path_bytes, file_size, file_mtime_ns, file_sha256,
      error, format, raw_size, md5, sha1, sha256, label, serial, bytes_per_sector, sectors_per_cluster,
      reserved_sectors, fat_count, root_entries, total_sectors, sector_count, media_descriptor, sectors_per_fat,
      sectors_per_track, heads, hidden_sectors, file_system_type, files, folders, deleted_entries, sectors_not_good,
      map_error, map_mtime_ns)
      VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22,
      ?23, ?24, ?25, ?26, ?27, ?28, ?29, ?30, ?31, ?32))sql");
  if (!row.Ok()) return fail();
  row.Text(1, PathText(image.Path));
  row.Blob(2, image.Path);
  row.Int(3, image.FileSize);
  row.Int(4, image.FileModified);
  row.TextOrNull(5, image.FileSha256);
  row.TextOrNull(6, image.Error);
  // Volume details are bound only for an image that opened; otherwise parameters 7 to 29 stay NULL
  // whatever the record holds.
  if (image.Error.empty()) {
    const TBootRecord& boot = image.Boot;
    row.Text(7, image.Format);
    row.Int(8, image.RawSize);
    row.TextOrNull(9, image.Md5);
    row.TextOrNull(10, image.Sha1);
    row.TextOrNull(11, image.Sha256);
    row.TextOrNull(12, image.Label);
    row.Int(13, image.Serial);
    // The twelve boot fields fill parameters 14 to 25, in the column order of both statements,
    // from bytes_per_sector to hidden_sectors.
    const int64_t fields[] = {boot.BytesPerSector, boot.SectorsPerCluster, boot.ReservedSectors, boot.FatCount,
                              boot.RootEntries,    boot.TotalSectors,      boot.SectorCount,     boot.MediaDescriptor,
                              boot.SectorsPerFat,  boot.SectorsPerTrack,   boot.Heads,           boot.HiddenSectors};
    int at = 14;
    for (const int64_t field : fields) row.Int(at++, field);
    row.Text(26, boot.FileSystemType);
    row.Int(27, image.Files);
    row.Int(28, image.Folders);
    row.Int(29, image.DeletedEntries);
  } else {
    for (int at = 7; at <= 29; ++at) row.Null(at);
  }
  // Bound whether or not the image opened. Without a map it is NULL, which Damaged's "> 0" test
  // leaves out.
  if (image.SectorsNotGood)
    row.Int(30, *image.SectorsNotGood);
  else
    row.Null(30);
  row.TextOrNull(31, image.MapError);
  // -1, meaning no map, is stored as NULL; LoadKnown turns it back into -1.
  if (image.MapModified >= 0)
    row.Int(32, image.MapModified);
  else
    row.Null(32);
  // ?33 exists only in the UPDATE text.
  if (id != 0) row.Int(33, id);
  if (!row.Run()) return fail();
  // A new image's id is needed as image_id for its file rows below.
  if (id == 0) id = sqlite3_last_insert_rowid(db_);

  // One prepared insert serves every entry; Run resets it, and all 16 parameters are bound again
  // for each entry.
  TStatement file(db_, R"sql(INSERT INTO files (image_id, path, long_name, short_name, dir, size, attr, write_time,
      create_time, access_time, md5, sha1, sha256, deleted, recoverability, damaged_sectors)
      VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16))sql");
  if (!file.Ok()) return fail();
  for (const TFileRecord& entry : image.Entries) {
    file.Int(1, id);
    file.Text(2, entry.Path);
    file.Text(3, entry.LongName);
    file.TextOrNull(4, entry.ShortName);
    file.Int(5, entry.Folder ? 1 : 0);
    file.Int(6, entry.Size);
    file.Int(7, entry.Attr);
    file.TextOrNull(8, entry.WriteTime);
    file.TextOrNull(9, entry.CreateTime);
    file.TextOrNull(10, entry.AccessTime);
    file.TextOrNull(11, entry.Md5);
    file.TextOrNull(12, entry.Sha1);
    file.TextOrNull(13, entry.Sha256);
    file.Int(14, entry.Deleted ? 1 : 0);
    file.TextOrNull(15, entry.Recoverability);
    file.Int(16, entry.DamagedSectors);
    if (!file.Run()) return fail();
  }
  if (!Execute(db_, "COMMIT")) return fail();
  return true;
}

bool TCatalogDb::Find(const std::string& nameOrDigest, std::vector<TFoundFile>& found, std::string& error) {
  // The shape of the text chooses the search, as IsDigestText shows. Matches are appended to
  // found, which is not cleared first.
  const bool digest = IsDigestText(nameOrDigest);
  // A digest search matches files and whole images; an image row carries an empty file path and
  // its raw_size and raw-dump sha256. ORDER BY 1, 2 sorts by image path, then file path, so an
  // image's own match comes before its files. NOCASE folds only ASCII letters.
  TStatement select(db_, digest ? R"sql(
      SELECT i.path, f.path, f.size, f.sha256 FROM files f JOIN images i ON i.id = f.image_id
        WHERE f.md5 = ?1 OR f.sha1 = ?1 OR f.sha256 = ?1
      UNION ALL
      SELECT path, '', raw_size, sha256 FROM images WHERE md5 = ?1 OR sha1 = ?1 OR sha256 = ?1
      ORDER BY 1, 2)sql"
                                : R"sql(
      SELECT i.path, f.path, f.size, f.sha256 FROM files f JOIN images i ON i.id = f.image_id
        WHERE f.long_name = ?1 COLLATE NOCASE OR f.short_name = ?1 COLLATE NOCASE
      ORDER BY 1, 2)sql");
  if (!select.Ok()) {
    error = Failure("cannot search the catalogue");
    return false;
  }
  select.Text(1, digest ? LowerAscii(nameOrDigest) : nameOrDigest);
  int code;
  while ((code = select.Step()) == SQLITE_ROW)
    found.push_back({select.ColumnText(0), select.ColumnText(1), select.ColumnInt(2), select.ColumnText(3)});
  if (code != SQLITE_DONE) {
    error = Failure("cannot search the catalogue");
    return false;
  }
  return true;
}

// Lists only images whose sectors_not_good is above 0 (NULL is left out), each with the number of
// its files that lie on at least one such sector. For example, an image with 3 bad sectors under 2
// files gives {path, 3, 2}. The casts are safe because both values were written from uint32_t
// fields.
bool TCatalogDb::Damaged(std::vector<TDamagedImage>& damaged, std::string& error) {
  TStatement select(db_, R"sql(
      SELECT i.path, i.sectors_not_good,
             (SELECT count(*) FROM files f WHERE f.image_id = i.id AND f.damaged_sectors > 0)
        FROM images i WHERE i.sectors_not_good > 0 ORDER BY i.path)sql");
  if (!select.Ok()) {
    error = Failure("cannot search the catalogue");
    return false;
  }
  int code;
  while ((code = select.Step()) == SQLITE_ROW)
    damaged.push_back({select.ColumnText(0), static_cast<uint32_t>(select.ColumnInt(1)),
                       static_cast<uint32_t>(select.ColumnInt(2))});
  if (code != SQLITE_DONE) {
    error = Failure("cannot search the catalogue");
    return false;
  }
  return true;
}

}  // namespace dravik
