// The changes made to a volume in memory: add files and folders, make folders, delete, move or
// rename, change attributes and the label. Each checks everything it needs first (names, room,
// free clusters, root entries) and gives an error text without touching the volume, or makes the
// whole change. Paths inside the volume are UTF-8, parts joined by "\" or "/", "" or "\" the root;
// a part matches an entry's long name or its short name, ignoring case as Windows does.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "author/Volume.h"
#include "platform/SourceFiles.h"

namespace dravik {

// Adds the source (a file, or a folder with everything below it) into the folder at folderPath.
// An entry of the same name is an error unless replace: then a file gives way to the new one (a
// folder is never replaced; a folder added onto a folder of the same name is merged into it).
std::string AddSource(TVolume& volume, const std::string& folderPath, const TSourceEntry& source, bool replace);

// Adds several sources into one folder as one change: two of them that name the same entry are an
// error, as two names inside one source are, never one replacing the other.
std::string AddSources(TVolume& volume, const std::string& folderPath, std::span<const TSourceEntry> sources,
                       bool replace);

// Makes the folder at path (its parent must exist), stamped with writeStamp (DOS, local time).
std::string MakeFolder(TVolume& volume, const std::string& path, uint32_t writeStamp);

// Deletes the file or empty folder at path (a folder with everything below it when recursive)
// as DOS does: the entries' first byte becomes 0xE5, their clusters free.
std::string DeleteEntry(TVolume& volume, const std::string& path, bool recursive);

// Moves the entry at from to to: into the folder to when that is a folder, else under the name and
// folder that to gives (a rename when the folder is the same). A folder moved gets its ".."
// pointed to its new parent; a folder is never moved into itself or below itself. A move that
// changes nothing (onto the entry itself, into its own folder) is an error.
std::string MoveEntry(TVolume& volume, const std::string& from, const std::string& to);

// Sets and clears attribute bits (read-only, hidden, system, archive) of the entry at path.
std::string ChangeAttributes(TVolume& volume, const std::string& path, uint8_t set, uint8_t clear);

// Sets the volume label (UTF-8; empty removes it) in the root and the boot sector.
std::string SetVolumeLabel(TVolume& volume, const std::string& utf8Label);

}  // namespace dravik
