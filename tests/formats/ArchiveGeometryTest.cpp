// The PC floppy geometries that the archive readers hold their files to: every standard size's own,
// and none that is near one of them.
#include <gtest/gtest.h>

#include <string>

#include "author/DiskFormats.h"
#include "formats/ArchiveImage.h"

namespace dravik {
namespace {

TEST(ArchiveGeometryTest, EveryStandardSizeHasItsOwnGeometry) {
  for (const TDiskFormat& format : DiskFormats()) {
    SCOPED_TRACE(std::to_string(format.SizeKb) + " KB");
    const uint32_t perCylinder = static_cast<uint32_t>(format.Boot.SectorsPerTrack) * format.Boot.Heads;
    const uint32_t cylinders = format.SizeKb * 2u / perCylinder;
    EXPECT_TRUE(IsPcFloppyGeometry(cylinders, format.Boot.Heads, format.Boot.SectorsPerTrack));
    EXPECT_FALSE(IsPcFloppyGeometry(cylinders + 1, format.Boot.Heads, format.Boot.SectorsPerTrack));
  }
}

TEST(ArchiveGeometryTest, GeometriesOfNoStandardSizeAreNone) {
  struct TCase {
    uint32_t cylinders, heads, sectorsPerTrack;
  };
  const TCase cases[] = {{0, 2, 18}, {80, 0, 18}, {80, 2, 0}, {82, 2, 21}, {80, 1, 18}, {40, 2, 18}, {77, 2, 8}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.cylinders) + " x " + std::to_string(c.heads) + " x " +
                 std::to_string(c.sectorsPerTrack));
    EXPECT_FALSE(IsPcFloppyGeometry(c.cylinders, c.heads, c.sectorsPerTrack));
  }
}

}  // namespace
}  // namespace dravik
