// The words and characters of sector states: short keys for JSON, English words for the command
// line, and the one character per sector of the map grid.
#pragma once

#include <string>

#include "rescue/SectorState.h"

namespace dravik {

// "good", "repaired", "bad", "not-tried", "written", "failed", "not-written", "verified",
// "mismatch", "non-trimmed", "non-scraped" (GNU ddrescue's words).
const char* StateKey(SectorState State);

// The key as words: "not tried".
std::string StateWord(SectorState State);

// The grid's character: '+' good, 'r' repaired, '-' bad, '?' not tried, 'w' written, 'x' failed,
// '.' not written, 'v' verified, '!' mismatch, and a mapfile's own '*' non-trimmed, '/' non-scraped.
// A map read from a mapfile uses only '+', '-', '?', '*' and '/'.
char GridChar(SectorState State);

}  // namespace dravik
