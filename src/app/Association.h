// The ".img" (and archive image) association, the freedesktop way: a desktop entry that opens files with this program
// and a MIME default, compare-then-write for the type mapping, command and icon at every start.
#pragma once

#include <QString>

namespace dravik {

struct TAssociationFolders {
  QString dataHome;    // $XDG_DATA_HOME, else ~/.local/share
  QString configHome;  // $XDG_CONFIG_HOME, else ~/.config
};

TAssociationFolders DefaultAssociationFolders();

constexpr const char* DesktopFileName = "dravik.desktop";
constexpr const char* ImageMimeType = "application/x-dravik-floppy-image";
// The archive formats, known by their signatures as well as their names.
constexpr const char* ImageDiskMimeType = "application/x-imagedisk";
constexpr const char* TelediskMimeType = "application/x-teledisk";
constexpr const char* CopyQmMimeType = "application/x-copyqm";

// Writes the association for the program at programPath, and has update-mime-database and
// update-desktop-database (where the system has them) rebuild the caches that desktops read.
// A folder that cannot be written ends the work silently at that step; returns false then.
bool WriteAssociation(const QString& programPath, const TAssociationFolders& folders);

}  // namespace dravik
