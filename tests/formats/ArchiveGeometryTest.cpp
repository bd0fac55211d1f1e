// The PC floppy geometries that the archive readers hold their disks to.
#include <gtest/gtest.h>

#include "formats/ArchiveImage.h"

namespace dravik {
namespace {

TEST(ArchiveGeometry, EveryPcFormatAndNothingElse) {
  struct Case {
    uint32_t cylinders, heads, perTrack;
    bool pc;
  } cases[] = {
      {40, 1, 8, true},   {40, 1, 9, true},   {40, 2, 8, true},   {40, 2, 9, true},   {80, 2, 9, true},
      {80, 2, 15, true},  {80, 2, 18, true},  {80, 2, 21, true},  {80, 2, 36, true},  {80, 2, 10, false},
      {81, 2, 18, false}, {40, 1, 18, false}, {80, 1, 18, false}, {0, 0, 0, false},   {160, 1, 18, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsPcFloppyGeometry(c.cylinders, c.heads, c.perTrack), c.pc) << c.cylinders << " x " << c.heads << " x " << c.perTrack;
}

}  // namespace
}  // namespace dravik
