// The words and characters of sector states: short keys for JSON, English words for the command
// line, and the one character per sector of the map grid.
#include "rescue/StateText.h"

#include <algorithm>

namespace dravik {

const char* StateKey(SectorState State) {
  switch (State) {
    case SectorState::NotTried: return "not-tried";
    case SectorState::NotWritten: return "not-written";
    case SectorState::Failed: return "failed";
    case SectorState::Mismatch: return "mismatch";
    case SectorState::Written: return "written";
    case SectorState::Verified: return "verified";
    case SectorState::Good: return "good";
    case SectorState::Repaired: return "repaired";
    case SectorState::NotTrimmed: return "non-trimmed";
    case SectorState::NotScraped: return "non-scraped";
    case SectorState::Bad: break;
  }
  return "bad";
}

std::string StateWord(SectorState State) {
  std::string word = StateKey(State);
  std::replace(word.begin(), word.end(), '-', ' ');
  return word;
}

char GridChar(SectorState State) {
  switch (State) {
    case SectorState::Good: return '+';
    case SectorState::Repaired: return 'r';
    case SectorState::NotTried: return '?';
    case SectorState::Written: return 'w';
    case SectorState::Failed: return 'x';
    case SectorState::NotWritten: return '.';
    case SectorState::Verified: return 'v';
    case SectorState::Mismatch: return '!';
    case SectorState::NotTrimmed: return '*';
    case SectorState::NotScraped: return '/';
    case SectorState::Bad: break;
  }
  return '-';
}

}  // namespace dravik
