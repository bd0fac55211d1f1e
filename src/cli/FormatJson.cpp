// The JSON form of an image's format for `info --json`: the format's name and, for an archive
// file, what it states of itself and the counts of its bad, deleted and missing sectors.
#include "cli/FormatJson.h"

#include "platform/GbkText.h"
#include "session/FloppyImg.h"

namespace dravik {

const char* LoadedFormatName(int loadResult, const TArchiveFacts& facts) {
  switch (loadResult) {
    case LoadedTrackImage: return "compressed track image";
    case LoadedHeaderImage: return "header image";
    case LoadedArchiveImage: return ArchiveFormatName(facts.Format);
    default: return "raw";
  }
}

nlohmann::json ArchiveJson(const TArchiveFacts& facts) {
  if (facts.Format == TArchiveFormat::None) return nullptr;
  // The texts are the file's bytes: whatever does not decode is shown, never lets the JSON break.
  return {
      {"version", GbkToUtf8(facts.Version)},
      {"date", facts.Date.empty() ? nlohmann::json(nullptr) : nlohmann::json(GbkToUtf8(facts.Date))},
      {"comment", GbkToUtf8(facts.Comment)},
      {"compression", facts.Compression},
      {"cylinders", facts.Cylinders},
      {"heads", facts.Heads},
      {"sectors_per_track", facts.SectorsPerTrack},
      {"bad_sectors", facts.BadSectors},
      {"deleted_sectors", facts.DeletedSectors},
      {"missing_sectors", facts.MissingSectors},
  };
}

}  // namespace dravik
