// What the image fuzz targets share: the input as an image file kept in memory, a working folder
// on a memory file system, and one run of the session as the command-line program makes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace dravik::fuzz {

// Makes this process's working folder (TMPDIR) a folder of its own on a memory file system, once:
// what the session writes there never reaches a disk.
void UseScratchFolder();

// Puts bytes into this process's in-memory image file and returns a path that opens it.
std::string MemoryImage(const uint8_t* data, size_t size);

// The input made into a raw image in memory: whole sectors of 512 bytes, as many as the input
// fills or its 16-bit count asks for (at most those of a 2.88 MB disk; the rest reads as zeros),
// with that count and 512 bytes per sector in its boot fields, so that every input reaches the
// FAT and directory reader. Returns the path that opens it.
std::string MemoryRawImage(const uint8_t* data, size_t size);

// Where a run extracts the tree: into a real folder on the tmpfs, exactly as `dravik-cli extract`
// does, or into memory (TMemoryTarget: the same walk, names and contents, without creating and
// removing files, which would cost most of a run), or both.
enum class TExtraction { Folder, Memory, Both };

// One input in RealFolderShare goes through a real folder, chosen by a digest of the input so that
// a failing input fails again when it is run alone. Replay programs run both for every input, and
// so does a fuzz target run with DRAVIK_FUZZ_EXTRACTION=both (run-all.sh's pass over the seeds).
constexpr size_t RealFolderShare = 64;
TExtraction ExtractionFor(const uint8_t* data, size_t size);

// Loads the image at path, lists it and extracts it, as `dravik-cli list` and `dravik-cli extract`
// do; stops the process when an extraction writes more than the total it checked beforehand.
void RunSession(const std::string& path, TExtraction extraction);

}  // namespace dravik::fuzz
