// The ".img" (and archive image) association, the freedesktop way: a desktop entry that opens files with this program
// and a MIME default, compare-then-write for the type mapping, command and icon at every start.
#include "app/Association.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

namespace dravik {

namespace {
// The file's text, or an empty text when it cannot be read.
QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteIfDifferent(const QString& path, const QByteArray& text) {
  if (QFile::exists(path) && ReadAll(path) == text) return true;
  QSaveFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit();
}

// Whether the cache that a freedesktop tool builds is missing or older than the file it is built from.
bool CacheIsStale(const QString& cache, const QString& source) {
  const QFileInfo cacheInfo(cache);
  return !cacheInfo.exists() || cacheInfo.lastModified() < QFileInfo(source).lastModified();
}

// Desktops read types and handlers from caches, not from the files written here: runs the tool
// that rebuilds the cache of folder, when the system has it. Its output is of no use to the user.
void RebuildCache(const char* tool, const QString& folder) {
  const QString program = QStandardPaths::findExecutable(tool);
  if (program.isEmpty()) return;
  QProcess process;
  process.setProgram(program);
  process.setArguments({folder});
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
  process.start();
  process.waitForFinished(10000);
}

bool WriteAlways(const QString& path, const QByteArray& text) {
  QSaveFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit();
}

// A desktop entry's Exec value: the path quoted, with the characters the format reserves escaped.
// The types the program opens: the floppy image by its name, the archives by their signatures too
// (shared-mime-info has no types of its own for them).
struct TImageType {
  const char* type;
  const char* comment;
  const char* glob;
  const char* magic;  // the <match> elements, empty for none
};
constexpr TImageType ImageTypes[] = {
    {ImageMimeType, "Floppy disk image", "<glob pattern=\"*.img\" weight=\"60\"/>", ""},
    {ImageDiskMimeType, "ImageDisk floppy image", "<glob pattern=\"*.imd\"/>",
     "<match type=\"string\" value=\"IMD \" offset=\"0\"/>"},
    {TelediskMimeType, "Teledisk floppy image", "<glob pattern=\"*.td0\"/>",
     "<match type=\"string\" value=\"TD\\0\" offset=\"0\"/><match type=\"string\" value=\"td\\0\" offset=\"0\"/>"},
    {CopyQmMimeType, "CopyQM floppy image", "<glob pattern=\"*.cqm\"/>",
     "<match type=\"string\" value=\"CQ\\x14\" offset=\"0\"/>"},
};

// The desktop entry's MimeType value: every type, each ended by ";".
QString MimeTypeList() {
  QString list;
  for (const TImageType& t : ImageTypes) list += QString(t.type) + ";";
  return list;
}

QByteArray MimeInfo() {
  QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                   "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
  for (const TImageType& t : ImageTypes) {
    xml += QByteArray("  <mime-type type=\"") + t.type + "\">\n    <comment>" + t.comment + "</comment>\n";
    if (*t.magic != '\0') xml += QByteArray("    <magic priority=\"50\">") + t.magic + "</magic>\n";
    xml += QByteArray("    ") + t.glob + "\n  </mime-type>\n";
  }
  return xml + "</mime-info>\n";
}

QString QuotedExec(const QString& path) {
  QString quoted;
  for (QChar c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted.replace("%", "%%");
  return "\"" + quoted + "\" %f";
}
}  // namespace

TAssociationFolders DefaultAssociationFolders() {
  return {QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
          QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)};
}

bool WriteAssociation(const QString& programPath, const TAssociationFolders& folders) {
  // The type mapping: ".img" files are floppy images (written only when it differs), weighted above
  // the raw disk image type that also claims them; the package installs the same file system-wide.
  const QString mimeFolder = folders.dataHome + "/mime/packages";
  if (!QDir().mkpath(mimeFolder)) return false;
  const QByteArray mime = MimeInfo();
  if (!WriteIfDifferent(mimeFolder + "/dravik.xml", mime)) return false;
  const QString mimeDatabase = folders.dataHome + "/mime";
  if (CacheIsStale(mimeDatabase + "/mime.cache", mimeFolder + "/dravik.xml"))
    RebuildCache("update-mime-database", mimeDatabase);

  // The command and the icon name the program where it is now: written at every such start.
  const QString applications = folders.dataHome + "/applications";
  const QString icons = folders.dataHome + "/icons/hicolor/32x32/apps";
  if (!QDir().mkpath(applications) || !QDir().mkpath(icons)) return false;
  QImage(":/skin/floppy.bmp").save(icons + "/dravik.png", "PNG");
  const QByteArray entry = QString("[Desktop Entry]\n"
                                   "Type=Application\n"
                                   "Name=Dravik\n"
                                   "Comment=Floppy disk images at the level of tracks and sectors\n"
                                   "Exec=%1\n"
                                   "Icon=dravik\n"
                                   "MimeType=%2\n"
                                   "Terminal=false\n"
                                   "Categories=Utility;\n")
                               .arg(QuotedExec(programPath), MimeTypeList())
                               .toUtf8();
  const QString entryPath = applications + "/" + DesktopFileName;
  const bool entryChanged = ReadAll(entryPath) != entry;
  if (!WriteAlways(entryPath, entry)) return false;
  if (entryChanged || !QFile::exists(applications + "/mimeinfo.cache"))
    RebuildCache("update-desktop-database", applications);

  // The default application of the type (compare first, then write).
  if (!QDir().mkpath(folders.configHome)) return false;
  const QString mimeapps = folders.configHome + "/mimeapps.list";
  QString list = QString::fromUtf8(ReadAll(mimeapps));
  QStringList lines = list.split('\n');
  bool changed = false;
  for (const TImageType& t : ImageTypes) {
    const QString line = QString(t.type) + "=" + DesktopFileName;
    if (lines.contains(line)) continue;
    changed = true;
    lines.removeIf([&t](const QString& l) { return l.startsWith(QString(t.type) + "="); });
    const int section = lines.indexOf("[Default Applications]");
    if (section < 0) {
      if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
      lines << "[Default Applications]" << line << "";
    } else {
      lines.insert(section + 1, line);
    }
  }
  return !changed || WriteAlways(mimeapps, lines.join('\n').toUtf8());
}

}  // namespace dravik
